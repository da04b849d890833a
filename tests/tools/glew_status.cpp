// Test helper: reports what glewInit returns in a context made the way the demo makes its own,
// and which windowing back end the loaded GLFW library was built for.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

namespace {

const char* glewStatusName(GLenum status)
{
    switch (status) {
    case GLEW_OK:
        return "GLEW_OK";
    case GLEW_ERROR_NO_GL_VERSION:
        return "GLEW_ERROR_NO_GL_VERSION";
    case GLEW_ERROR_GL_VERSION_10_ONLY:
        return "GLEW_ERROR_GL_VERSION_10_ONLY";
    case GLEW_ERROR_GLX_VERSION_11_ONLY:
        return "GLEW_ERROR_GLX_VERSION_11_ONLY";
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    case GLEW_ERROR_NO_GLX_DISPLAY:
        return "GLEW_ERROR_NO_GLX_DISPLAY";
#endif
    default:
        return "unknown";
    }
}

}  // namespace

int main()
{
    if (!glfwInit()) {
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* window = glfwCreateWindow(800, 600, "glew status", nullptr, nullptr);
    if (window == nullptr) {
        return 1;
    }
    glfwMakeContextCurrent(window);
    const GLenum status = glewInit();
    printf("GLFW %s\n", glfwGetVersionString());
    printf("glewInit: %u %s\n", status, glewStatusName(status));
    glfwTerminate();
    return 0;
}
