# The browser build, with Emscripten's toolchain (the web preset). GLEW and OpenGL come with
# Emscripten itself, as JavaScript libraries, so they are link options here instead of
# packages to find: WebGL 2 for the context (OpenGL ES 3.0 with its mapped buffers), and a stub
# GLEW that has nothing to load. GLFW's header is Emscripten's too, but the calls the program
# makes are the page's own (web/WebWindow.cpp), over its canvas.
#
# The program's main stays as on the desktop: web/WebGlue.cpp makes its wait for events
# sleep (Asyncify), fills in glMapBuffer and passes the page's canvas size on; web/WebLines.cpp
# draws glPolygonMode's lines. The page is ours (web/index.html), not Emscripten's: it shows
# the console and the buttons beside the canvas, and the status the program ends with.

add_library(glfw INTERFACE IMPORTED)

# The program throws and catches nothing, and asks no object its type: without exceptions the
# C++ library ends the program where it would have thrown (as an exception nobody catches
# does), and neither the unwinding support nor the type descriptions are shipped.
add_compile_options(-fno-exceptions -fno-rtti)
add_library(GLEW::GLEW INTERFACE IMPORTED)
add_library(OpenGL::GL INTERFACE IMPORTED)
target_link_options(OpenGL::GL INTERFACE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1)

# Linked into every web program as objects, so that its functions win over Emscripten's
# JavaScript ones of the same names.
add_library(kelvora_web OBJECT web/WebGlue.cpp web/WebLines.cpp web/WebWindow.cpp)
target_link_libraries(kelvora_web PRIVATE glfw GLEW::GLEW OpenGL::GL kelvora_warnings)
target_include_directories(kelvora_web PRIVATE ${PROJECT_SOURCE_DIR})

# kelvora_find_minifier(VARIABLE PROGRAM WHAT DEBIAN NPM): the command that runs a minifier
# (Debian's package DEBIAN, or npm's NPM), in VARIABLE. Debian's, run by a node from
# elsewhere, finds its modules only in Debian's own module folder.
function(kelvora_find_minifier variable program what debian npm)
    find_program(KELVORA_${variable} ${program})
    if(NOT KELVORA_${variable})
        message(FATAL_ERROR "${program} (${what}) was not found: script/bootstrap --web-build "
            "installs it (Debian: apt-get install ${debian}; elsewhere: npm install -g ${npm})")
    endif()
    set(command ${KELVORA_${variable}})
    if(KELVORA_${variable} MATCHES "^/usr/bin/" AND EXISTS /usr/share/nodejs)
        set(command env NODE_PATH=/usr/share/nodejs ${command})
    endif()
    set(${variable} ${command} PARENT_SCOPE)
endfunction()

# The page's JavaScript, the runtime's and the page's own, is served minified: terser drops
# comments and dead code and shortens names, but never one that another file uses: the page's
# names stay, and of the runtime's the one the page shares (Module). The WebAssembly finds its
# imports by quoted keys, which are never renamed. The page's styles are minified by
# clean-css, at its safe level: comments, white space and redundant notation.
kelvora_find_minifier(TERSER terser "a JavaScript minifier" terser terser)
kelvora_find_minifier(CLEANCSS cleancss "a CSS minifier" cleancss clean-css-cli)

# kelvora_web_program(TARGET): a program the page can run: main's return value reaches the
# page (EXIT_RUNTIME), its waits can sleep (ASYNCIFY), and none of Emscripten's runtime
# helpers is exported, since the page only sets the Module's hooks. Built for size:
# - no file system: the program reads and writes no files, and prints through the page;
# - emmalloc, Emscripten's small allocator: the program allocates once, at set-up;
# - Asyncify only for direct calls. The one sleep is in glfwWaitEventsTimeout, which main's
#   frame loop calls directly, so no call through a pointer (a callback from the windowing
#   library, a key or a resize) is ever on the stack when the program sleeps;
# - only the Module hooks the page sets, and the browser's own text decoder.
function(kelvora_web_program target)
    target_link_libraries(${target} PRIVATE kelvora_web)
    target_link_options(${target} PRIVATE -sEXIT_RUNTIME=1 -sASYNCIFY
        "-sEXPORTED_RUNTIME_METHODS=[]" -sENVIRONMENT=web
        -Oz -sFILESYSTEM=0 -sMALLOC=emmalloc -sASYNCIFY_IGNORE_INDIRECT=1
        "-sINCOMING_MODULE_JS_API=[canvas,print,printErr,onExit,onAbort,instantiateWasm]"
        -sTEXTDECODER=2)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${TERSER} $<TARGET_FILE:${target}> --toplevel --compress
            --mangle reserved=[Module] -o $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()

# kelvora_web_page(TARGET PAGE): the page (web/index.html) that runs that program, with its
# script (web/page.js) and styles (web/page.css) beside it, each served without its comments
# or needless space (the sources keep them).
function(kelvora_web_page target page)
    set(KELVORA_WEB_PROGRAM ${target})
    get_filename_component(folder ${page} DIRECTORY)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}-page)
    configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${sources}/index.html @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/web/page.js ${sources}/page.js @ONLY)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${sources}/index.html -DOUTPUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/MinifyHtml.cmake
        DEPENDS ${sources}/index.html ${PROJECT_SOURCE_DIR}/cmake/MinifyHtml.cmake VERBATIM)
    add_custom_command(OUTPUT ${folder}/page.js
        COMMAND ${TERSER} ${sources}/page.js --compress --mangle -o ${folder}/page.js
        DEPENDS ${sources}/page.js VERBATIM)
    add_custom_command(OUTPUT ${folder}/page.css
        COMMAND ${CLEANCSS} -O1 -o ${folder}/page.css ${PROJECT_SOURCE_DIR}/web/page.css
        DEPENDS ${PROJECT_SOURCE_DIR}/web/page.css VERBATIM)
    add_custom_target(${target}_page ALL DEPENDS ${page} ${folder}/page.js ${folder}/page.css)
endfunction()
