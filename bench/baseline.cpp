// The least a program of the demo's shape can do, as the floor the demo is measured against:
// the same window, hints, GL state and frame pacing, but each frame only clears and swaps.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

#include "app/Platform.h"

int main()
{
    glfwSetErrorCallback([](int, const char* description) { fputs(description, stderr); });
    glfwInit();
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* window = glfwCreateWindow(800, 600, "Kelvora baseline", nullptr, nullptr);
    if (window == nullptr) {
        return -1;
    }
    glfwMakeContextCurrent(window);
    enableMultisampling();
    if (glewInit() != GLEW_OK) {
        return -1;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glCullFace(GL_BACK);
    glViewport(0, 0, 800, 600);

    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float farthest = 1.0f;
    while (!glfwWindowShouldClose(window)) {
        glClearBufferfv(GL_COLOR, 0, black);
        glClearBufferfv(GL_DEPTH, 0, &farthest);
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(1.0 / 60.0);
    }
    glfwTerminate();
    return 0;
}
