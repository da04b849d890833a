# Build options shared by every target of the project, as two INTERFACE targets:
#   kelvora_warnings  the compiler warnings (linked PRIVATE, so they never leak to users)
#   kelvora_options   assertions, sanitizers: what must hold for everything linked together

option(KELVORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(KELVORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

add_library(kelvora_warnings INTERFACE)
if(MSVC)
    target_compile_options(kelvora_warnings INTERFACE /W4 $<$<BOOL:${KELVORA_WARNINGS_AS_ERRORS}>:/WX>)
else()
    target_compile_options(kelvora_warnings INTERFACE -Wall -Wextra -Wpedantic
        $<$<BOOL:${KELVORA_WARNINGS_AS_ERRORS}>:-Werror>)
endif()

# The folders the build happens in stay out of what it builds (an assertion's file name, debug
# information): the same sources give the same bytes wherever they are checked out. Files are
# named as from the top of the checkout, or of the build folder for what the build makes.
if(NOT MSVC)
    add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
                        "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()

add_library(kelvora_options INTERFACE)
# The assertions guard programming errors and stay on in every build type: Release and
# RelWithDebInfo define NDEBUG, and a later -U wins over the earlier -D.
if(MSVC)
    target_compile_options(kelvora_options INTERFACE /UNDEBUG)
else()
    target_compile_options(kelvora_options INTERFACE -UNDEBUG)
endif()

if(KELVORA_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "KELVORA_SANITIZE needs GCC or Clang")
    endif()
    set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_compile_options(kelvora_options INTERFACE ${sanitizer_flags})
    target_link_options(kelvora_options INTERFACE ${sanitizer_flags})
endif()

# Release builds get the usual hardening, where the toolchain has it: checked library calls,
# stack protection, position-independent executables, and a read-only relocation table
# resolved at start-up. Sanitized builds leave it out (the sanitizers do the checking there).
option(KELVORA_HARDEN "Harden optimised builds (fortify, stack protector, PIE, full RELRO)" ON)
set(KELVORA_HARDENED OFF)
if(KELVORA_HARDEN AND NOT KELVORA_SANITIZE AND NOT MSVC)
    include(CheckCXXSourceCompiles)
    include(CheckPIESupported)
    set(optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")

    # Some toolchains define _FORTIFY_SOURCE already; undefine it first so ours is no
    # redefinition (which -Werror would refuse).
    target_compile_options(kelvora_options INTERFACE
        "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    # The flag goes on the link line too: MinGW's GCC links its stack-protector library only
    # when it sees the flag there. The check compiles a function with a local array, so the
    # protector really is called and a toolchain that cannot link it is found out here.
    set(CMAKE_REQUIRED_FLAGS -fstack-protector-strong)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
    check_cxx_source_compiles([[
        #include <cstdio>
        int main(int argc, char** argv) {
            char line[64];
            std::snprintf(line, sizeof line, "%s", argc > 0 ? argv[0] : "");
            return line[0];
        }]] KELVORA_HAS_STACK_PROTECTOR)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(KELVORA_HAS_STACK_PROTECTOR)
        target_compile_options(kelvora_options INTERFACE "$<${optimised}:-fstack-protector-strong>")
        target_link_options(kelvora_options INTERFACE "$<${optimised}:-fstack-protector-strong>")
    endif()

    check_pie_supported(LANGUAGES CXX)

    if(NOT APPLE AND NOT WIN32)
        set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:-z,relro,-z,now")
        check_cxx_source_compiles("int main() { return 0; }" KELVORA_HAS_FULL_RELRO)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(KELVORA_HAS_FULL_RELRO)
            target_link_options(kelvora_options INTERFACE "$<${optimised}:LINKER:-z,relro,-z,now>")
        endif()
    endif()
    set(KELVORA_HARDENED ON)
endif()

# Release builds are linked with link-time optimisation where the toolchain supports it: the
# matrix operations live in their own file, and inlining them across files is what makes a
# frame's transforms cost next to nothing.
option(KELVORA_LTO "Link-time optimisation for Release builds" ON)
if(KELVORA_LTO)
    include(CheckIPOSupported)
    check_ipo_supported(RESULT KELVORA_IPO_SUPPORTED LANGUAGES CXX)
    if(KELVORA_IPO_SUPPORTED)
        set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    endif()
endif()
