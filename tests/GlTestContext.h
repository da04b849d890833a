// A real OpenGL context for tests: a hidden GLFW window on the X display the tests run under
// (Xvfb with Mesa's llvmpipe in CI). No GL call in these tests is mocked.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anim/Animation.h"
#include "app/ContextHints.h"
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
        // KELVORA_TEST_CORE_PROFILE=1 runs the tests in the context macOS gives the demo.
        requestContext(testsCoreProfile());
        window = glfwCreateWindow(width, height, "kelvora test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
        drainGlErrors();
        expectReportedContext();
    }

    // A run for a particular driver or kind of context (KELVORA_EXPECT_REPORT, parts of the
    // start-up report separated by "|") must really have it, never quietly another.
    static void expectReportedContext()
    {
        const char* expected = std::getenv("KELVORA_EXPECT_REPORT");
        if (expected == nullptr) {
            return;
        }
        const std::string report = std::string("Renderer: ") +
                                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
                                   "\nOpenGL version supported " +
                                   reinterpret_cast<const char*>(glGetString(GL_VERSION)) + "\n";
        std::string parts = expected;
        for (size_t start = 0; start <= parts.size();) {
            const size_t end = std::min(parts.find('|', start), parts.size());
            const std::string part = parts.substr(start, end - start);
            EXPECT_NE(report.find(part), std::string::npos)
                << "no \"" << part << "\" in " << report;
            start = end + 1;
        }
    }

    void TearDown() override
    {
        if (window != nullptr) {
            glfwDestroyWindow(window);
        }
        glfwTerminate();
    }

    static bool testsCoreProfile()
    {
        const char* wanted = std::getenv("KELVORA_TEST_CORE_PROFILE");
        return wanted != nullptr && std::strcmp(wanted, "1") == 0;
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
