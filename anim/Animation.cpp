// Animation: the clock state, advanceClocks and onKey.
#include "Animation.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cmath>

bool animationRunning = true;
bool stepOnce = false;
bool useElapsedTime = false;
bool cullingOn = false;
double hoursPerStep = initialHoursPerStep;
double planetHour = 0.0;
double planetDay = 0.0;
double outerPlanetDay = 0.0;
double lastTimerValue = 0.0;

namespace {

// Real-time mode measures the step in frames of a 60 Hz display.
constexpr double referenceFramesPerSecond = 60.0;

// The remainder of a clock value after whole periods. fmod is exact, so the result stays in
// [0, period) however large the step grows; clocks only move forwards, but a timer placed
// back in time would make the value negative, and that too is folded back into range.
double wrap(double value, double period)
{
    const double r = std::fmod(value, period);
    if (r >= 0.0) {
        return r;
    }
    const double up = r + period;
    return up < period ? up : 0.0;
}

}  // namespace

void advanceClocks()
{
    if (!animationRunning) {
        return;
    }
    double inc = hoursPerStep;
    // A single step is always exactly one step, however long the pause before it was.
    if (useElapsedTime && !stepOnce) {
        const double now = glfwGetTime();
        inc = hoursPerStep * ((now - lastTimerValue) * referenceFramesPerSecond);
        lastTimerValue = now;
    }
    planetHour = wrap(planetHour + inc, hoursPerDay);
    const double dayInc = inc / hoursPerDay;
    planetDay = wrap(planetDay + dayInc, daysPerPlanetYear);
    outerPlanetDay = wrap(outerPlanetDay + dayInc, daysPerOuterPlanetYear);
    if (stepOnce) {
        animationRunning = false;
    }
}

void onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (action == GLFW_RELEASE) {
        return;
    }
    switch (key) {
    case GLFW_KEY_R:
        if (stepOnce) {
            stepOnce = false;
            animationRunning = true;
        } else {
            animationRunning = !animationRunning;
        }
        // Restart the real-time measurement so the pause itself is not counted.
        if (animationRunning && useElapsedTime) {
            lastTimerValue = glfwGetTime();
        }
        break;
    case GLFW_KEY_S:
        stepOnce = true;
        animationRunning = true;
        break;
    case GLFW_KEY_T:
        useElapsedTime = !useElapsedTime;
        if (useElapsedTime) {
            glfwSetTime(0.0);
            lastTimerValue = 0.0;
        }
        break;
    case GLFW_KEY_C:
        cullingOn = !cullingOn;
        if (cullingOn) {
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case GLFW_KEY_UP:
        if (hoursPerStep * 2.0 <= maxHoursPerStep) {
            hoursPerStep *= 2.0;
        }
        break;
    case GLFW_KEY_DOWN:
        if (hoursPerStep * 0.5 >= minHoursPerStep) {
            hoursPerStep *= 0.5;
        }
        break;
    case GLFW_KEY_ESCAPE:
        glfwSetWindowShouldClose(window, GLFW_TRUE);
        break;
    default:
        break;
    }
}
