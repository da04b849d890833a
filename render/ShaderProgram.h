// ShaderProgram: the scene's one GLSL program (a position transformed by two matrices and a
// constant colour passed through) and the checks that print the driver's compile and link logs.
#pragma once

#include <GL/glew.h>

extern GLuint sceneProgram;
extern GLint projectionLoc;
extern GLint modelviewLoc;

// The attribute locations the vertex shader declares.
constexpr GLuint vertPosLocation = 0;
constexpr GLuint vertColorLocation = 1;

extern const char* const vertexShaderSource;
extern const char* const fragmentShaderSource;

// Compiles and links the scene program and looks up its two matrix uniforms. A failure is
// printed with the driver's log and set-up carries on with the program as it is.
void setupShaderProgram();

// Returns the shader if it compiled, 0 (after printing the log) if not.
GLuint verifyShaderCompiled(GLuint shader);

// Prints the link log if the program failed to link.
void verifyProgramLinked(GLuint program);
