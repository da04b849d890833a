// WebState: the program's state, handed to the page whenever it changes, so that the page can
// show and announce it without a copy of the program's key logic. Linked into the demo's web
// program only: the glue calls it after each frame where the program has it.
//
// Handed over: whether the animation runs, the step (model hours a frame, or a 1/60 s of real
// time), which clock drives it and whether back faces are culled. Once a frame at most, and
// only when one of them changed since the last time: the page's side costs nothing a frame.
#include <emscripten.h>

#include "anim/Animation.h"

// clang-format off
EM_JS(void, webStateChanged, (int running, double hoursPerStep, int realTime, int culled), {
    if (Module['onState']) {
        Module['onState']({
            running: running !== 0,
            hoursPerStep: hoursPerStep,
            realTime: realTime !== 0,
            culled: culled !== 0,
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

    bool operator==(const State& other) const
    {
        return running == other.running && hoursPerStep == other.hoursPerStep &&
               realTime == other.realTime && culled == other.culled;
    }
};

bool handedOver = false;
State lastHanded;

}  // namespace

extern "C" void kelvoraHandOverState()
{
    // A single step runs the animation for one frame; by the end of that frame it is paused.
    const State now{animationRunning, hoursPerStep, useElapsedTime, cullingOn};
    if (handedOver && now == lastHanded) {
        return;
    }
    handedOver = true;
    lastHanded = now;
    webStateChanged(now.running ? 1 : 0, now.hoursPerStep, now.realTime ? 1 : 0,
                    now.culled ? 1 : 0);
}
