// Test helper: counts the frames shown in an X window, as the server's Damage extension sees
// them drawn. A frame of a GL program under Xvfb (Mesa's software drivers, directly or through
// Wine or Weston) reaches the window as one image put over its whole area, which Damage
// reports as one rectangle; so the count is the number of frames that have been drawn.
//
// Usage: count_frames <window id>
// Answers "ready" once it watches the window, then, for every line read on standard input,
// the count so far. Each answer follows a round trip to the server, so it includes every
// frame the server had drawn before the question was asked. A window that goes away just
// stops the count.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The window is the program's under test, and it may be destroyed at any moment; the
// requests that then fail are of no interest.
int ignoreErrors(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (XDamageQueryExtension(display, &damageEvent, &damageError) == False) {
        fprintf(stderr, "the X server has no Damage extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    // Raw rectangles: one event for each drawing, never merged with the next.
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    unsigned long frames = 0;
    int c = 0;
    while ((c = getchar()) != EOF) {
        if (c != '\n') {
            continue;
        }
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                ++frames;
            }
        }
        printf("%lu\n", frames);
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
