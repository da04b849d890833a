// GlErrors: the error-name table and reportGlErrors.
#include "GlErrors.h"

#include <cstdio>

// Turns OpenGL error codes into console text: reportGlErrors asks GL for errors until none is
// left, and glErrorIndex picks the row of this table to print for each one, so the rows and the
// case numbers must change together.
const char glErrorNames[9][glErrorNameWidth] = {
    "Unknown OpenGL error",
    "GL_INVALID_ENUM",
    "GL_INVALID_VALUE",
    "GL_INVALID_OPERATION",
    "GL_INVALID_FRAMEBUFFER_OPERATION",
    "GL_OUT_OF_MEMORY",
    "GL_STACK_UNDERFLOW",
    "GL_STACK_OVERFLOW",
    "GL_CONTEXT_LOST",
};

int glErrorIndex(GLenum errorCode)
{
    switch (errorCode) {
    case GL_INVALID_ENUM:
        return 1;
    case GL_INVALID_VALUE:
        return 2;
    case GL_INVALID_OPERATION:
        return 3;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return 4;
    case GL_OUT_OF_MEMORY:
        return 5;
    case GL_STACK_UNDERFLOW:
        return 6;
    case GL_STACK_OVERFLOW:
        return 7;
    case GL_CONTEXT_LOST:
        return 8;
    default:
        return 0;
    }
}

bool reportGlErrors()
{
    int numErrors = 0;
    // GL may hold several errors at once, and glGetError clears just the one it returns.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        ++numErrors;
        printf("OpenGL ERROR: %s.\n", glErrorNames[glErrorIndex(error)]);
    }
    return numErrors != 0;
}
