// WebState: the program's state, handed to the page whenever it changes, so that the page can
// show and announce it without a copy of the program's key logic. Linked into the demo's web
// program only: the glue calls it after each frame where the program has it.
//
// Handed over: whether the animation runs, the step (model hours a frame, or a 1/60 s of real
// time), which clock drives it, whether back faces are culled, and while paused the model time
// (the planet's day of its year): what a single step changes. Once a frame at most, and only
// when one of them changed since the last time: the page's side costs nothing a frame, and a
// running demo's clocks, which change every frame, are not handed over.
#include <emscripten.h>

#include "anim/Animation.h"

// clang-format off
EM_JS(void, webStateChanged,
      (int running, double hoursPerStep, int realTime, int culled, double day), {
    if (Module['onState']) {
        Module['onState']({
            running: running !== 0,
            hoursPerStep: hoursPerStep,
            realTime: realTime !== 0,
            culled: culled !== 0,
            day: day,
        });
    }
});
// clang-format on

namespace {

struct State {
    bool running = false;
    double hoursPerStep = 0.0;
    bool realTime = false;
    bool culled = false;
    double day = 0.0;  // planetDay while paused; 0 while running

    bool operator==(const State& other) const
    {
        return running == other.running && hoursPerStep == other.hoursPerStep &&
               realTime == other.realTime && culled == other.culled && day == other.day;
    }
};

bool handedOver = false;
State lastHanded;

}  // namespace

extern "C" void kelvoraHandOverState()
{
    // A single step runs the animation for one frame; by the end of that frame it is paused.
    const State now{animationRunning, hoursPerStep, useElapsedTime, cullingOn,
                    animationRunning ? 0.0 : planetDay};
    if (handedOver && now == lastHanded) {
        return;
    }
    handedOver = true;
    lastHanded = now;
    webStateChanged(now.running ? 1 : 0, now.hoursPerStep, now.realTime ? 1 : 0, now.culled ? 1 : 0,
                    now.day);
}
