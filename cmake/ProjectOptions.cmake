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
