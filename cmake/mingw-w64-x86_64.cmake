# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-win32):
#   cmake --preset windows   (after script/bootstrap --windows has built GLFW and GLEW)
#
# The result is one kelvora.exe that needs only DLLs every Windows has: the C++ runtime,
# libgcc and the stack-protector library are linked in.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
# The -win32 compilers use Windows' own threads and need no winpthread DLL.
find_program(CMAKE_C_COMPILER NAMES ${mingw_triple}-gcc-win32 ${mingw_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triple}-g++-win32 ${mingw_triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triple}-windres)

# GLFW and GLEW for Windows live in a tree of their own, built by script/bootstrap --windows.
set(KELVORA_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix"
    CACHE PATH "Where GLFW and GLEW for Windows are installed")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} "${KELVORA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
