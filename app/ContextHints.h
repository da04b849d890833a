// ContextHints: the OpenGL context the demo asks GLFW for, in one place for the program and
// for the tests and helpers that must make their contexts the same way.
//
// By default the demo asks for nothing in particular and takes what the driver offers first:
// on Linux and Windows a compatibility context of the driver's highest version. macOS hands
// out OpenGL 2.1 unless asked for a core profile, which cannot compile the GLSL 3.30
// shaders, and its core profiles must be forward-compatible: there the demo asks for an
// OpenGL 3.3 core, forward-compatible context. The build option KELVORA_CORE_PROFILE makes
// that request on any platform (Mesa gives the same kind of context on Linux), so that the
// macOS path is checked where there is no Mac.
#pragma once

#include <GLFW/glfw3.h>

#ifndef KELVORA_CORE_PROFILE
#ifdef __APPLE__
#define KELVORA_CORE_PROFILE 1
#else
#define KELVORA_CORE_PROFILE 0
#endif
#endif

// What this build of the program asks for.
constexpr bool coreProfileContext = KELVORA_CORE_PROFILE != 0;

// Sets the window hints for the next window's context: an OpenGL 3.3 core,
// forward-compatible context if asked, else none, leaving the library's defaults.
inline void requestContext(bool coreProfile)
{
    if (!coreProfile) {
        return;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
}
