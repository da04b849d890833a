// Test helper: prints what the demo's start-up report must say on this display and driver,
// by asking the driver the same questions from a context created the same way.
// Usage: print_gl_strings [--core-profile]   (the context of a core-profile build)
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstring>

#include "app/ContextHints.h"

int main(int argc, char** argv)
{
    const bool coreProfile = argc == 2 && std::strcmp(argv[1], "--core-profile") == 0;
    if (argc > 2 || (argc == 2 && !coreProfile)) {
        fprintf(stderr, "usage: %s [--core-profile]\n", argv[0]);
        return 2;
    }
    if (!glfwInit()) {
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    requestContext(coreProfile);
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* window = glfwCreateWindow(800, 600, "gl strings", nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK) {
        return 1;
    }
    printf("Renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    printf("OpenGL version supported %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    printf("Supported GLSL version is %s.\n",
           reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    printf("Using GLEW version %s.\n", reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));
    glfwTerminate();
    return 0;
}
