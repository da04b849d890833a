// AppShell: the pieces of start-up that main runs in order: the windowing library's error
// callback, the console report and key help, the fixed GL state and the scene set-up.
#pragma once

// The window the demo opens.
constexpr int initialWindowWidth = 800;   // screen coordinates
constexpr int initialWindowHeight = 600;  // screen coordinates
constexpr int windowSamples = 4;          // multisample anti-aliasing, samples per pixel
extern const char* const windowTitle;

// GLFW error callback: passes the library's own text to standard error, unchanged.
void onWindowLibraryError(int error, const char* description);

// Whether the driver gave us every entry point beyond OpenGL 2.x that the demo calls. GLEW
// leaves the pointers of a missing version null, and calling one would crash.
bool hasRequiredGlEntryPoints();

// Prints the renderer, the OpenGL, GLSL and GLEW versions.
void printGlReport();

// Prints the key help.
void printKeyHelp();

// Depth test, wireframe, back faces chosen for culling (culling itself starts off).
void setFixedGlState();

// One-time GL set-up: the spheres' buffers, the view, the shader program, the timer.
void prepareScene();
