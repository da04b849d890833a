// The animation clocks and the keys that steer them: sequences of key events and frames,
// checked against the clock values they must produce. Real time comes from GLFW's own timer,
// placed with glfwSetTime; the window is real, so Escape and C act on real state.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "GlTestContext.h"
#include "anim/Animation.h"

namespace {

struct Event {
    enum Kind : std::uint8_t { Key, Frame, SetTimer } kind;
    int key = 0;
    int action = GLFW_PRESS;
    int mods = 0;
    double seconds = 0.0;
};

Event press(int key, int mods = 0)
{
    return {Event::Key, key, GLFW_PRESS, mods};
}
Event repeat(int key)
{
    return {Event::Key, key, GLFW_REPEAT};
}
Event release(int key)
{
    return {Event::Key, key, GLFW_RELEASE};
}
Event frame()
{
    return {Event::Frame};
}
Event timer(double seconds)
{
    return {Event::SetTimer, 0, 0, 0, seconds};
}

std::vector<Event> times(int n, const Event& e)
{
    return std::vector<Event>(size_t(n), e);
}
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Expected {
    double planetHour = 0.0, planetDay = 0.0;
    std::optional<double> hoursPerStep = std::nullopt;
    std::optional<bool> running = std::nullopt, stepping = std::nullopt, elapsed = std::nullopt;
    // Unless given, the outer planet's clock equals the planet's (they move together until
    // the shorter year wraps).
    std::optional<double> outerPlanetDay = std::nullopt;
};

struct ClockCase {
    const char* name;
    std::vector<Event> events;
    Expected expected;
    // Real-time advances count the microseconds between placing the timer and reading it.
    double tolerance = 1e-9;
};

class ClockKeyTest : public GlTest, public ::testing::WithParamInterface<ClockCase> {};

void run(GLFWwindow* window, const std::vector<Event>& events)
{
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Key:
            onKey(window, e.key, 0, e.action, e.mods);
            break;
        case Event::Frame:
            advanceClocks();
            break;
        case Event::SetTimer:
            glfwSetTime(e.seconds);
            break;
        }
    }
}

TEST_P(ClockKeyTest, ProducesTheExpectedClocks)
{
    const ClockCase& c = GetParam();
    glfwSetTime(0.0);
    run(window, c.events);
    const Expected& want = c.expected;
    EXPECT_NEAR(planetHour, want.planetHour, c.tolerance * 24);
    EXPECT_NEAR(planetDay, want.planetDay, c.tolerance);
    EXPECT_NEAR(outerPlanetDay, want.outerPlanetDay.value_or(want.planetDay), c.tolerance);
    if (want.hoursPerStep) {
        EXPECT_EQ(hoursPerStep, *want.hoursPerStep);
    }
    if (want.running) {
        EXPECT_EQ(animationRunning, *want.running);
    }
    if (want.stepping) {
        EXPECT_EQ(stepOnce, *want.stepping);
    }
    if (want.elapsed) {
        EXPECT_EQ(useElapsedTime, *want.elapsed);
    }
}

using K = std::vector<Event>;
constexpr int R = GLFW_KEY_R, S = GLFW_KEY_S, T = GLFW_KEY_T, UP = GLFW_KEY_UP,
              DOWN = GLFW_KEY_DOWN;

INSTANTIATE_TEST_SUITE_P(
    Sequences, ClockKeyTest,
    ::testing::Values(
        // One model day per frame; 24 hours wrap to 0, so the planet shows no spin.
        ClockCase{
            "defaultStepIsOneDayPerFrame", times(3, frame()), {0.0, 3.0, 24.0, true, false, false}},
        // Half a day per frame: the planet turns half a revolution each frame.
        ClockCase{"halvedStepTurnsThePlanetHalfway", K{press(DOWN), frame()}, {12.0, 0.5, 12.0}},
        ClockCase{"halvedStepTwoFrames", K{press(DOWN), frame(), frame()}, {0.0, 1.0, 12.0}},
        ClockCase{"doubledStep", K{press(UP), frame()}, {0.0, 2.0, 48.0}},
        ClockCase{
            "pauseStopsTheClocks", K{frame(), press(R), frame(), frame()}, {0.0, 1.0, {}, false}},
        ClockCase{"resumeRunsAgain", K{press(R), frame(), press(R), frame()}, {0.0, 1.0, {}, true}},
        ClockCase{
            "threeStepsWhilePaused",
            K{press(R), press(S), frame(), frame(), press(S), frame(), press(S), frame(), frame()},
            {0.0, 3.0, {}, false, true}},
        // Single steps ignore real time entirely, however long the pause between them.
        ClockCase{"threeStepsWhilePausedInRealTime",
                  K{press(T), press(R), timer(5.0), press(S), frame(), timer(60.0), press(S),
                    frame(), timer(61.0), press(S), frame(), frame()},
                  {0.0, 3.0, {}, false, true, true}},
        ClockCase{"resumeFromSteppingRuns",
                  K{press(S), frame(), press(R), frame(), frame()},
                  {0.0, 3.0, {}, true, false}},
        // 0.25 s of real time at 24 hours per 1/60 s is 360 hours: 15 days.
        ClockCase{"realTimeScalesTheStep",
                  K{press(T), timer(0.25), frame()},
                  {0.0, 15.0, {}, true, false, true},
                  0.05},
        // Ten seconds of pause in real-time mode are not counted when R resumes.
        ClockCase{"resumeAfterPauseInRealTimeDoesNotJump",
                  K{press(T), timer(0.25), frame(), press(R), timer(10.25), press(R), timer(10.5),
                    frame()},
                  {0.0, 30.0, {}, true, false, true},
                  0.05},
        ClockCase{"realTimeAgainStopsScaling",
                  K{press(T), press(T), timer(9.0), frame()},
                  {0.0, 1.0, {}, true, false, false}},
        // T while paused changes nothing until the animation runs again.
        ClockCase{"togglingTimeWhilePausedChangesNothing",
                  K{press(R), press(T), frame(), frame(), press(T), frame()},
                  {0.0, 0.0, {}, false, false, false}},
        ClockCase{"shiftIsIgnored",
                  K{press(DOWN, GLFW_MOD_SHIFT), press(R, GLFW_MOD_SHIFT), frame()},
                  {0.0, 0.0, 12.0, false}},
        ClockCase{"repeatsActLikePresses",
                  K{repeat(UP), repeat(UP), repeat(DOWN), repeat(R), repeat(S), frame()},
                  {0.0, 2.0, 48.0, false, true}},
        ClockCase{"releasesAreIgnored",
                  K{release(R), release(UP), release(S), frame()},
                  {0.0, 1.0, 24.0, true, false}},
        ClockCase{"unknownKeysAreIgnored",
                  K{press(GLFW_KEY_A), press(GLFW_KEY_SPACE), press(GLFW_KEY_LEFT),
                    press(GLFW_KEY_UNKNOWN), frame()},
                  {0.0, 1.0, 24.0, true, false, false}},
        ClockCase{"oppositePressesUndoEachOther",
                  times(7, press(UP)) + times(7, press(DOWN)) + K{frame()},
                  {0.0, 1.0, 24.0}},
        ClockCase{
            "clocksWrapIntoTheirYears", times(501, frame()), {0.0, 136.0, 24.0, {}, {}, {}, 1.0}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

using KeyTest = GlTest;

TEST_F(KeyTest, TStartsTheTimerAtZero)
{
    glfwSetTime(42.0);
    lastTimerValue = 17.0;
    onKey(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(useElapsedTime);
    EXPECT_EQ(lastTimerValue, 0.0);
    EXPECT_LT(glfwGetTime(), 1.0);
    // Back to fixed steps: the timer is left alone.
    glfwSetTime(42.0);
    onKey(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    EXPECT_FALSE(useElapsedTime);
    EXPECT_GE(glfwGetTime(), 42.0);
}

TEST_F(KeyTest, CSwitchesBackFaceCulling)
{
    ASSERT_FALSE(glIsEnabled(GL_CULL_FACE));
    onKey(window, GLFW_KEY_C, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(cullingOn);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    onKey(window, GLFW_KEY_C, 0, GLFW_REPEAT, 0);
    EXPECT_FALSE(cullingOn);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    onKey(window, GLFW_KEY_C, 0, GLFW_RELEASE, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(KeyTest, EscapeAsksTheWindowToClose)
{
    onKey(window, GLFW_KEY_R, 0, GLFW_PRESS, 0);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    onKey(window, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    onKey(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(glfwWindowShouldClose(window));
}

void expectClocksInRange()
{
    ASSERT_TRUE(std::isfinite(planetHour) && std::isfinite(planetDay) &&
                std::isfinite(outerPlanetDay));
    EXPECT_GE(planetHour, 0.0);
    EXPECT_LT(planetHour, 24.0);
    EXPECT_GE(planetDay, 0.0);
    EXPECT_LT(planetDay, 365.0);
    EXPECT_GE(outerPlanetDay, 0.0);
    EXPECT_LT(outerPlanetDay, 500.0);
}

// Holding Up for a minute of key repeat must not overflow the step, and holding Down must not
// freeze the animation: the step stays finite and positive, the clocks in range, and the
// animation recovers as soon as the user presses the other key.
TEST_F(KeyTest, HoldingUpOrDownKeepsTheStepBoundedAndTheClocksInRange)
{
    for (int i = 0; i < 1100; ++i) {
        onKey(window, GLFW_KEY_UP, 0, i == 0 ? GLFW_PRESS : GLFW_REPEAT, 0);
        advanceClocks();
        expectClocksInRange();
    }
    EXPECT_TRUE(std::isfinite(hoursPerStep));
    EXPECT_EQ(hoursPerStep, maxHoursPerStep);
    // The same in real time, with a long gap between frames.
    onKey(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);
    glfwSetTime(3600.0);
    advanceClocks();
    expectClocksInRange();
    onKey(window, GLFW_KEY_T, 0, GLFW_PRESS, 0);

    for (int i = 0; i < 2300; ++i) {
        onKey(window, GLFW_KEY_DOWN, 0, GLFW_REPEAT, 0);
        advanceClocks();
        expectClocksInRange();
    }
    EXPECT_GT(hoursPerStep, 0.0);
    EXPECT_EQ(hoursPerStep, minHoursPerStep);
    // Even the smallest step still moves the clocks.
    const double before = planetHour;
    advanceClocks();
    EXPECT_NE(planetHour, before);

    // Inside the range every press acts as before, and the default comes back exactly.
    for (int i = 0; i < maxStepDoublings; ++i) {
        onKey(window, GLFW_KEY_UP, 0, GLFW_PRESS, 0);
    }
    EXPECT_EQ(hoursPerStep, 24.0);
    planetHour = planetDay = outerPlanetDay = 0.0;
    advanceClocks();
    EXPECT_EQ(planetDay, 1.0);
    EXPECT_EQ(planetHour, 0.0);
}

}  // namespace
