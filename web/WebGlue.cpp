// WebGlue: what the browser lacks of the desktop, supplied under the desktop's own names, so
// that the program's code runs there as it is. Linked into the web build only.
//
// - glfwWaitEventsTimeout: Emscripten's GLFW makes it a no-op, and a loop that never gives
//   the browser back its thread hangs the page. Here it sleeps through emscripten_sleep
//   (the build uses Asyncify), so the browser draws the canvas and delivers keys, and main's
//   frame loop stays the desktop's: draw, swap, wait up to 1/60 s.
// - glMapBuffer: OpenGL ES 3.0 maps buffers only by range; a write-only map of the whole
//   buffer is the same thing, and that is the only kind the program makes.
// - glPolygonMode and the lines it asks for: WebGL 2 has none, and its WEBGL_polygon_mode
//   extension is only in desktop Chromium and Safari, so every browser gets lines drawn by
//   web/WebLines.cpp instead.
//
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <cmath>

// clang-format off
EM_JS(void, webFrameDrawn, (), {
    if (Module['onFrame']) {
        Module['onFrame']();
    }
});
// clang-format on

extern "C" {

void glfwWaitEventsTimeout(double timeout)
{
    webFrameDrawn();
    // Whole milliseconds, at least one: a sleep of zero still yields, but the browser then
    // runs only its own pending work, and keys or the next animation frame may wait.
    const double milliseconds = std::floor(timeout * 1000.0);
    emscripten_sleep(milliseconds >= 1.0 ? static_cast<unsigned int>(milliseconds) : 1U);
}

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
