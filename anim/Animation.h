// Animation: the three model clocks, how they advance each frame, and the keys that steer them.
#pragma once

struct GLFWwindow;

extern bool animationRunning;
extern bool stepOnce;
extern bool useElapsedTime;
extern bool cullingOn;
extern double hoursPerStep;    // model hours per frame, or per 1/60 s of real time
extern double planetHour;      // model hours, in [0, 24)
extern double planetDay;       // model days, in [0, 365)
extern double outerPlanetDay;  // model days, in [0, 500)
extern double lastTimerValue;  // seconds on GLFW's timer at the last real-time advance

// The step starts at one model day per frame. Up and Down double and halve it, within
// maxStepDoublings of the start either way: far past any useful rate, yet always finite,
// positive and able to move the clocks.
constexpr double initialHoursPerStep = 24.0;
constexpr int maxStepDoublings = 30;
constexpr double maxHoursPerStep =
    initialHoursPerStep * static_cast<double>(1UL << maxStepDoublings);
constexpr double minHoursPerStep =
    initialHoursPerStep / static_cast<double>(1UL << maxStepDoublings);

// The clocks' periods.
constexpr double hoursPerDay = 24.0;
constexpr double daysPerPlanetYear = 365.0;
constexpr double daysPerOuterPlanetYear = 500.0;

// Moves the clocks on by one step: hoursPerStep, or in real-time mode hoursPerStep for every
// 1/60 s since the last advance. Called once per frame, before anything is drawn.
void advanceClocks();

// Key callback: acts on presses and repeats, ignores releases, scancodes and modifiers.
void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
