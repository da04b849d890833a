# The browser build, with Emscripten's toolchain (the web preset). GLFW, GLEW and OpenGL come
# with Emscripten itself, as JavaScript libraries, so they are link options here instead of
# packages to find: GLFW 3 over the page's canvas, WebGL 2 for the context (OpenGL ES 3.0
# with its mapped buffers), and a stub GLEW that has nothing to load.
#
# The program's main stays as on the desktop: web/WebGlue.cpp makes its wait for events
# sleep (Asyncify), fills in glMapBuffer and passes the page's canvas size on; web/WebLines.cpp
# draws glPolygonMode's lines. The page is ours (web/index.html), not Emscripten's: it shows
# the console and the buttons beside the canvas, and the status the program ends with.

add_library(glfw INTERFACE IMPORTED)
target_link_options(glfw INTERFACE -sUSE_GLFW=3)
add_library(GLEW::GLEW INTERFACE IMPORTED)
add_library(OpenGL::GL INTERFACE IMPORTED)
target_link_options(OpenGL::GL INTERFACE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1)

# Linked into every web program as objects, so that its functions win over Emscripten's
# JavaScript ones of the same names.
add_library(kelvora_web OBJECT web/WebGlue.cpp web/WebLines.cpp)
target_link_libraries(kelvora_web PRIVATE glfw GLEW::GLEW OpenGL::GL kelvora_warnings)

# kelvora_web_program(TARGET): a program the page can run: main's return value reaches the
# page (EXIT_RUNTIME), its waits can sleep (ASYNCIFY), and none of Emscripten's runtime
# helpers is exported, since the page only sets the Module's hooks.
function(kelvora_web_program target)
    target_link_libraries(${target} PRIVATE kelvora_web)
    target_link_options(${target} PRIVATE -sEXIT_RUNTIME=1 -sASYNCIFY
        "-sEXPORTED_RUNTIME_METHODS=[]" -sENVIRONMENT=web)
endfunction()

# kelvora_web_page(TARGET PAGE): the page (web/index.html) that runs that program, with its
# script (web/page.js) and styles (web/page.css) beside it.
function(kelvora_web_page target page)
    set(KELVORA_WEB_PROGRAM ${target})
    configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${page} @ONLY)
    get_filename_component(folder ${page} DIRECTORY)
    configure_file(${PROJECT_SOURCE_DIR}/web/page.js ${folder}/page.js @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/web/page.css ${folder}/page.css COPYONLY)
endfunction()
