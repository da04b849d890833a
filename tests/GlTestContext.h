// A real OpenGL context for tests: a hidden GLFW window on the X display the tests run under
// (Xvfb with Mesa's llvmpipe in CI). No GL call in these tests is mocked.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

#include "anim/Animation.h"
#include "render/Camera.h"
#include "render/ShaderProgram.h"

// Puts every global of the demo back to its start-up value, so that tests sharing a process
// cannot leak state into each other.
inline void resetDemoGlobals()
{
    sceneProgram = 0;
    projectionLoc = 0;
    modelviewLoc = 0;
    cameraView = MatrixR4();
    cameraProjection = MatrixR4();
    animationRunning = true;
    stepOnce = false;
    useElapsedTime = false;
    cullingOn = false;
    hoursPerStep = initialHoursPerStep;
    planetHour = 0.0;
    planetDay = 0.0;
    outerPlanetDay = 0.0;
    lastTimerValue = 0.0;
}

class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDemoGlobals();
        glfwSetErrorCallback(
            [](int, const char* description) { ADD_FAILURE() << "GLFW error: " << description; });
        ASSERT_TRUE(glfwInit()) << "these tests need an X display, for example Xvfb";
        // Hidden: the tests read the back buffer, nothing needs to be seen. One sample per
        // pixel, so every line pixel has exactly its body's colour.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(width, height, "kelvora test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
        drainGlErrors();
    }

    void TearDown() override
    {
        if (window != nullptr) {
            glfwDestroyWindow(window);
        }
        glfwTerminate();
    }

    static void drainGlErrors()
    {
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    static constexpr int width = 800;
    static constexpr int height = 600;
    GLFWwindow* window = nullptr;
};

// Runs f with standard output captured and returns what it printed.
template <typename F>
std::string captureStdout(F f)
{
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
