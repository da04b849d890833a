# Toolchain file for the web preset: Emscripten's own, wherever Emscripten is installed
# (Debian's package, or emsdk with its environment set), with one fix for Debian's.
if(DEFINED ENV{EMSDK} AND EXISTS "$ENV{EMSDK}/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake")
    set(kelvora_emscripten_root "$ENV{EMSDK}/upstream/emscripten")
else()
    find_program(kelvora_emcc emcc)
    if(NOT kelvora_emcc)
        message(FATAL_ERROR "Emscripten (emcc) was not found: script/bootstrap --web installs it")
    endif()
    get_filename_component(kelvora_emcc "${kelvora_emcc}" REALPATH)
    get_filename_component(kelvora_emscripten_root "${kelvora_emcc}" DIRECTORY)
endif()
include("${kelvora_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# Debian's Emscripten runs its JavaScript tools with the node on PATH, which does not look in
# Debian's own module folder, where those tools' modules (acorn and others) are.
if(EXISTS /usr/share/nodejs/acorn)
    set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
