// GlErrors: draining OpenGL's error queue onto the console.
#pragma once

#include <GL/glew.h>

// Width of each glErrorNames entry, terminator included.
constexpr int glErrorNameWidth = 36;

// The printable names of OpenGL's error codes; entry 0 stands for any code not listed.
extern const char glErrorNames[9][glErrorNameWidth];

// The index into glErrorNames for an error code (0 for a code the table does not know).
int glErrorIndex(GLenum errorCode);

// Prints "OpenGL ERROR: <name>." for every queued GL error, emptying the queue. Returns
// whether there was any. Needs a current GL context.
bool reportGlErrors();
