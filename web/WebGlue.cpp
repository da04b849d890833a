// WebGlue: what the browser lacks of the desktop, supplied under the desktop's own names, so
// that the program's code runs there as it is. Linked into the web build only.
//
// - glfwWaitEventsTimeout: a loop that never gives the browser back its thread hangs the
//   page. Here it sleeps through emscripten_sleep (the build uses Asyncify), so the browser
//   draws the canvas and delivers keys, and main's frame loop stays the desktop's: draw, swap,
//   wait up to 1/60 s.
// - glMapBuffer: OpenGL ES 3.0 maps buffers only by range; a write-only map of the whole
//   buffer is the same thing, and that is the only kind the program makes.
// - glPolygonMode and the lines it asks for: WebGL 2 has none, and its WEBGL_polygon_mode
//   extension is only in desktop Chromium and Safari, so every browser gets lines drawn by
//   web/WebLines.cpp instead.
// - A canvas that changes size: the page keeps the canvas's drawing buffer at its displayed
//   size times the device pixel ratio and calls kelvoraResizeCanvas, which resizes the window
//   as a desktop user would, so the program hears of it through its own framebuffer-size
//   callback (viewport and projection).
// - The window, its context, its keys and the time: web/WebWindow.cpp.
// - glGetError, the error check that ends each frame: WebGL answers it only once the browser's
//   GPU process has done everything asked of it so far, so asked at the end of a frame it
//   holds the page's main thread until the whole frame is drawn (with a software renderer,
//   milliseconds of every frame). Asked once the frame has been handed to the browser, the GPU
//   process has had the time to draw it, and the question costs only its round trip. So from
//   the frame's first call (its clear) to its hand-over, a check the program asks for is
//   answered "no error" at once and made for real just after the hand-over, in the same wait
//   and before the next frame draws: every error of every frame is still reported, by name
//   and in the same words, a moment later. The checks made outside a frame (at start-up, after
//   a resize) are answered at once, as on the desktop.
// - The program's state, handed to the page after each frame in which it changed
//   (web/WebState.cpp, in the demo's program only).
// - A frame loop held while the page asks (Module.holdFrames): once the browser has taken the
//   WebGL context away, every object the program made is gone, and the page starts it afresh
//   when the context comes back. Held, the program makes no GL call on the old objects.
//
// The page (web/index.html, web/page.js) counts frames through Module.onFrame, for its tests,
// its frame-rate readout and the benchmark.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <cmath>

#include "app/GlErrors.h"

// clang-format off
EM_JS(void, webFrameDrawn, (), {
    if (Module['onFrame']) {
        Module['onFrame']();
    }
});
EM_JS(int, webFramesHeld, (), {
    return Module['holdFrames'] ? 1 : 0;
});
// clang-format on

// Defined where the program's state is linked in (web/WebState.cpp); absent, nothing is
// handed over.
extern "C" void kelvoraHandOverState() __attribute__((weak));

// The program's error check (app/GlErrors.cpp), absent from a program that has none (the
// benchmark's floor), which then never asks for one.
bool reportGlErrors() __attribute__((weak));

extern "C" {
GLenum emscripten_glGetError();
void emscripten_glClearBufferfv(GLenum buffer, GLint drawBuffer, const GLfloat* value);
}

namespace {

// From the frame's clear to its hand-over to the browser.
bool frameUnderway = false;
// The program asked for the error check during the frame; made once the frame is handed over.
bool checkDeferred = false;

}  // namespace

extern "C" {

void glClearBufferfv(GLenum buffer, GLint drawBuffer, const GLfloat* value)
{
    frameUnderway = true;
    emscripten_glClearBufferfv(buffer, drawBuffer, value);
}

GLenum glGetError()
{
    if (frameUnderway) {
        checkDeferred = true;
        return GL_NO_ERROR;
    }
    return emscripten_glGetError();
}

void glfwWaitEventsTimeout(double timeout)
{
    if (kelvoraHandOverState != nullptr) {
        kelvoraHandOverState();
    }
    webFrameDrawn();
    // The frame is handed over here: what the page asks of the program during the sleep (a
    // resize, say) is outside it, and its checks are answered at once.
    frameUnderway = false;
    // Whole milliseconds, at least one: a sleep of zero still yields, but the browser then
    // runs only its own pending work, and keys or the next animation frame may wait.
    const double milliseconds = std::floor(timeout * 1000.0);
    emscripten_sleep(milliseconds >= 1.0 ? static_cast<unsigned int>(milliseconds) : 1U);
    // The browser has had its thread to show the frame: its check holds no frame up now.
    if (checkDeferred) {
        checkDeferred = false;
        reportGlErrors();
    }
    while (webFramesHeld() != 0) {
        constexpr unsigned int heldMilliseconds = 100;
        emscripten_sleep(heldMilliseconds);
    }
}

// Called by the page (never from inside a frame) with the canvas's new drawing-buffer size.
EMSCRIPTEN_KEEPALIVE void kelvoraResizeCanvas(int width, int height)
{
    GLFWwindow* window = glfwGetCurrentContext();
    if (window != nullptr && width > 0 && height > 0) {
        glfwSetWindowSize(window, width, height);
    }
}

void* glMapBuffer(GLenum target, GLenum access)
{
    if (access != GL_WRITE_ONLY) {
        return nullptr;
    }
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return glMapBufferRange(target, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

}  // extern "C"
