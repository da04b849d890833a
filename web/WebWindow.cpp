// WebWindow: the GLFW calls the program makes, over the page's canvas. Linked into the web
// build only, in place of Emscripten's own GLFW.
//
// Emscripten's GLFW is the whole of GLFW 3 for the browser (joysticks, the mouse, cursors,
// fullscreen, monitors, dropped files) on top of its Browser helper (pointer lock, image and
// audio decoding, its own main loop), about half of the page's JavaScript. The program asks
// for one window and its context, its keys, its size and the time; that is all here:
//
// - The window is the canvas (the page's Module.canvas), sized as asked. Its context is WebGL 2,
//   made with the attributes Emscripten's GLFW gave it: multisampled when GLFW_SAMPLES asks
//   for more than one sample, with depth, stencil and alpha from the hints' bit counts
//   (GLFW's defaults: 24, 8 and 8).
// - Keys are heard at the page's window (not the canvas, which never takes the focus), in the
//   capture phase, after the page's own listeners, which keep Tab and the browser's shortcuts.
//   A key's code is the DOM's keyCode mapped to GLFW's; a key pressed again before it was
//   released is a repeat; one held while the page loses the focus is released then, since its
//   release is never heard. Modifiers come from the modifier keys held down.
// - A new size comes from the page (kelvoraResizeCanvas in web/WebGlue.cpp), as a window
//   resized by its user: the canvas takes it and the framebuffer-size callback hears of it.
// - The time is the page's clock (performance.now), in seconds from glfwInit or glfwSetTime.
// - Swapping buffers is the browser's: it shows the canvas once the program hands it the
//   thread back (glfwWaitEventsTimeout in web/WebGlue.cpp).
// - The error callback is kept but never called: the one failure here (no WebGL 2 context) is
//   what the program reports itself, and the page explains it.
#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>

// clang-format off
EM_JS(void, webSetCanvasSize, (int width, int height), {
    var canvas = Module['canvas'];
    canvas.width = width;
    canvas.height = height;
});
EM_JS(void, webListenForKeys, (int listen), {
    var keys = Module['webKeys'] || (Module['webKeys'] = {
        keydown: function(event) {
            Module['_kelvoraKeyChanged'](event.keyCode, 1);
            // Backspace and Tab would otherwise leave the page or the demo, as in GLFW's own.
            if (event.keyCode === 8 || event.keyCode === 9) {
                event.preventDefault();
            }
        },
        keyup: function(event) { Module['_kelvoraKeyChanged'](event.keyCode, 0); },
        blur: function() { Module['_kelvoraReleaseKeys'](); },
    });
    for (var type in keys) {
        if (listen) {
            window.addEventListener(type, keys[type], true);
        } else {
            window.removeEventListener(type, keys[type], true);
        }
    }
});
// clang-format on

struct GLFWwindow {
    int width = 0;
    int height = 0;
    int shouldClose = GLFW_FALSE;
    GLFWkeyfun keyCallback = nullptr;
    GLFWframebuffersizefun framebufferSizeCallback = nullptr;
    // Which of GLFW's keys are down, by GLFW key code.
    std::array<bool, GLFW_KEY_LAST + 1> down{};
};

namespace {

bool initialised = false;
GLFWwindow theWindow;
GLFWwindow* active = nullptr;
GLFWerrorfun errorCallback = nullptr;
double timeOrigin = 0.0;  // seconds on the page's clock

// The hints that shape the context, at GLFW's defaults.
int samples = 0;
int depthBits = 24;
int stencilBits = 8;
int alphaBits = 8;

double pageSeconds()
{
    return emscripten_get_now() / 1000.0;
}

// A DOM keyCode as GLFW's key, or GLFW_KEY_UNKNOWN: letters, digits and space have the same
// codes in both.
int glfwKeyOf(int keyCode)
{
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9') ||
        keyCode == ' ') {
        return keyCode;
    }
    constexpr int firstFunctionKey = 112;  // F1
    if (keyCode >= firstFunctionKey && keyCode < firstFunctionKey + 12) {
        return GLFW_KEY_F1 + (keyCode - firstFunctionKey);
    }
    struct Named {
        int keyCode;
        int key;
    };
    static constexpr Named named[] = {
        {8, GLFW_KEY_BACKSPACE},   {9, GLFW_KEY_TAB},           {13, GLFW_KEY_ENTER},
        {16, GLFW_KEY_LEFT_SHIFT}, {17, GLFW_KEY_LEFT_CONTROL}, {18, GLFW_KEY_LEFT_ALT},
        {27, GLFW_KEY_ESCAPE},     {33, GLFW_KEY_PAGE_UP},      {34, GLFW_KEY_PAGE_DOWN},
        {35, GLFW_KEY_END},        {36, GLFW_KEY_HOME},         {37, GLFW_KEY_LEFT},
        {38, GLFW_KEY_UP},         {39, GLFW_KEY_RIGHT},        {40, GLFW_KEY_DOWN},
        {45, GLFW_KEY_INSERT},     {46, GLFW_KEY_DELETE},       {91, GLFW_KEY_LEFT_SUPER},
    };
    for (const Named& entry : named) {
        if (entry.keyCode == keyCode) {
            return entry.key;
        }
    }
    return GLFW_KEY_UNKNOWN;
}

int modifiersHeld(const GLFWwindow& window)
{
    int mods = 0;
    mods |= window.down[GLFW_KEY_LEFT_SHIFT] ? GLFW_MOD_SHIFT : 0;
    mods |= window.down[GLFW_KEY_LEFT_CONTROL] ? GLFW_MOD_CONTROL : 0;
    mods |= window.down[GLFW_KEY_LEFT_ALT] ? GLFW_MOD_ALT : 0;
    mods |= window.down[GLFW_KEY_LEFT_SUPER] ? GLFW_MOD_SUPER : 0;
    return mods;
}

void keyChanged(GLFWwindow& window, int key, int scancode, bool pressed)
{
    const bool repeat = pressed && window.down[key];
    window.down[key] = pressed;
    if (window.keyCallback != nullptr) {
        window.keyCallback(&window, key, scancode,
                           repeat ? GLFW_REPEAT : (pressed ? GLFW_PRESS : GLFW_RELEASE),
                           modifiersHeld(window));
    }
}

}  // namespace

extern "C" {

// From the page's key listeners (webListenForKeys).
EMSCRIPTEN_KEEPALIVE void kelvoraKeyChanged(int keyCode, int pressed)
{
    const int key = glfwKeyOf(keyCode);
    if (active != nullptr && key != GLFW_KEY_UNKNOWN) {
        keyChanged(*active, key, keyCode, pressed != 0);
    }
}

EMSCRIPTEN_KEEPALIVE void kelvoraReleaseKeys()
{
    if (active == nullptr) {
        return;
    }
    for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
        if (active->down[key]) {
            keyChanged(*active, key, 0, false);
        }
    }
}

int glfwInit()
{
    if (!initialised) {
        initialised = true;
        timeOrigin = pageSeconds();
        webListenForKeys(1);
    }
    return GLFW_TRUE;
}

void glfwTerminate()
{
    if (!initialised) {
        return;
    }
    initialised = false;
    webListenForKeys(0);
    // The context's drawing buffer is given back, as the library's own did.
    webSetCanvasSize(1, 1);
    active = nullptr;
}

GLFWerrorfun glfwSetErrorCallback(GLFWerrorfun callback)
{
    const GLFWerrorfun previous = errorCallback;
    errorCallback = callback;
    return previous;
}

void glfwWindowHint(int hint, int value)
{
    switch (hint) {
    case GLFW_SAMPLES:
        samples = value;
        break;
    case GLFW_DEPTH_BITS:
        depthBits = value;
        break;
    case GLFW_STENCIL_BITS:
        stencilBits = value;
        break;
    case GLFW_ALPHA_BITS:
        alphaBits = value;
        break;
    default:
        // The context is always WebGL 2, whatever version or profile is asked for.
        break;
    }
}

GLFWwindow* glfwCreateWindow(int width, int height, const char* /*title*/, GLFWmonitor* /*monitor*/,
                             GLFWwindow* /*share*/)
{
    if (!initialised || active != nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    webSetCanvasSize(width, height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.antialias = samples > 1 ? EM_TRUE : EM_FALSE;
    attributes.depth = depthBits > 0 ? EM_TRUE : EM_FALSE;
    attributes.stencil = stencilBits > 0 ? EM_TRUE : EM_FALSE;
    attributes.alpha = alphaBits > 0 ? EM_TRUE : EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        return nullptr;
    }
    theWindow = GLFWwindow{};
    theWindow.width = width;
    theWindow.height = height;
    active = &theWindow;
    return active;
}

// The context is made current with the window: there is only one.
void glfwMakeContextCurrent(GLFWwindow* /*window*/) {}

GLFWwindow* glfwGetCurrentContext()
{
    return active;
}

void glfwSwapBuffers(GLFWwindow* /*window*/) {}

int glfwWindowShouldClose(GLFWwindow* window)
{
    return window->shouldClose;
}

void glfwSetWindowShouldClose(GLFWwindow* window, int value)
{
    window->shouldClose = value;
}

GLFWkeyfun glfwSetKeyCallback(GLFWwindow* window, GLFWkeyfun callback)
{
    const GLFWkeyfun previous = window->keyCallback;
    window->keyCallback = callback;
    return previous;
}

GLFWframebuffersizefun glfwSetFramebufferSizeCallback(GLFWwindow* window,
                                                      GLFWframebuffersizefun callback)
{
    const GLFWframebuffersizefun previous = window->framebufferSizeCallback;
    window->framebufferSizeCallback = callback;
    return previous;
}

void glfwGetFramebufferSize(GLFWwindow* window, int* width, int* height)
{
    if (width != nullptr) {
        *width = window->width;
    }
    if (height != nullptr) {
        *height = window->height;
    }
}

// A resize by the window's user: here, the page's.
void glfwSetWindowSize(GLFWwindow* window, int width, int height)
{
    if (width == window->width && height == window->height) {
        return;
    }
    webSetCanvasSize(width, height);
    window->width = width;
    window->height = height;
    if (window->framebufferSizeCallback != nullptr) {
        window->framebufferSizeCallback(window, width, height);
    }
}

double glfwGetTime()
{
    return pageSeconds() - timeOrigin;
}

void glfwSetTime(double time)
{
    timeOrigin = pageSeconds() - time;
}

}  // extern "C"
