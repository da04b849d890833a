# cmake -DINPUT=FILE -DOUTPUT=FILE -P MinifyHtml.cmake: the page as served, without its
# comments and indentation. Each run of white space becomes one space, or one line break where
# it held one: the browser collapses such a run to one space anyway, so the page shows and
# reads the same. (The page has no pre, textarea, script or style text for this to change.)
file(READ "${INPUT}" html)
string(REGEX REPLACE "<!--([^-]|-[^-]|--[^>])*-->" "" html "${html}")
string(REGEX REPLACE "[ \t\r]*\n[ \t\r\n]*" "\n" html "${html}")
string(REGEX REPLACE "[ \t]+" " " html "${html}")
file(WRITE "${OUTPUT}" "${html}")
