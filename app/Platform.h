// Platform: the two things the program's own code does differently in the browser, where
// the context is WebGL 2 (OpenGL ES 3.0) instead of desktop OpenGL 3.3. Everything else the
// browser needs lives in web/, outside the program's code.
#pragma once

#include <GL/glew.h>

#ifdef __EMSCRIPTEN__

// GLSL ES 3.00 has no core profile, and its fragment shaders have no default precision.
#define KELVORA_GLSL_VERSION "#version 300 es\nprecision highp float;\n"

// WebGL has no switch for multisampling: a canvas made with antialias (GLFW_SAMPLES) is
// always multisampled, and glEnable(GL_MULTISAMPLE) is an error there.
inline void enableMultisampling() {}

#else

#define KELVORA_GLSL_VERSION "#version 330 core\n"

inline void enableMultisampling()
{
    glEnable(GL_MULTISAMPLE);
}

#endif
