// Test helper: prints what the demo's start-up report must say on this display and driver,
// by asking the driver the same questions from a context created the same way.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

int main()
{
    if (!glfwInit()) {
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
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
