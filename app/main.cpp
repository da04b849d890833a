// Kelvora: an animated wireframe planetary system in one OpenGL window, steered from the
// keyboard. main is the whole life of the program, read top to bottom: the windowing library,
// the window and its context, the GL entry points, the scene set-up, the frame loop, shutdown.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

#include "anim/Animation.h"
#include "app/AppShell.h"
#include "app/ContextHints.h"
#include "app/GlErrors.h"
#include "app/Platform.h"
#include "render/Camera.h"
#include "render/Scene.h"

// How long the loop waits for events before drawing the next frame anyway: one frame of a
// 60 Hz display. Events (a key repeat, a resize) end the wait early.
constexpr double frameWaitSeconds = 1.0 / 60.0;

int main(int /*argc*/, char** /*argv*/)
{
    // Installed before anything else so that even a failed initialisation is explained.
    glfwSetErrorCallback(onWindowLibraryError);
    // A failed initialisation shows up as a failed window creation below, and the library
    // has then already said why.
    glfwInit();

    // An OpenGL 3.3 core profile on macOS, which offers nothing newer without one (and
    // wherever the build asks for it); elsewhere whatever context version the driver offers.
    requestContext(coreProfileContext);
    // Smooth the wireframe's edges. Everything else is the library's default: a resizable,
    // double-buffered window with a depth buffer.
    glfwWindowHint(GLFW_SAMPLES, windowSamples);

    GLFWwindow* window =
        glfwCreateWindow(initialWindowWidth, initialWindowHeight, windowTitle, nullptr, nullptr);
    if (window == nullptr) {
        printf("Failed to create GLFW window!\n");
        return -1;
    }
    glfwMakeContextCurrent(window);
    // glEnable(GL_MULTISAMPLE), where the platform has that switch.
    enableMultisampling();

    GLenum glewStatus = glewInit();
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    // On Wayland the context comes from EGL, and GLEW, built for GLX, reports that it found
    // no GLX display although every GL entry point it needs has been loaded.
    if (glewStatus == GLEW_ERROR_NO_GLX_DISPLAY) {
        glewStatus = GLEW_OK;
    }
#endif
    if (glewStatus != GLEW_OK) {
        printf("Failed to initialize GLEW!.\n");
        return -1;
    }
    if (!hasRequiredGlEntryPoints()) {
        printf("OpenGL 3.3 is required, but the driver offers only OpenGL %s!\n",
               reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        return -1;
    }

    printGlReport();
    printKeyHelp();

    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetKeyCallback(window, onKey);

    setFixedGlState();
    reportGlErrors();

    prepareScene();

    // No size callback comes for the window as created, so set the viewport and projection
    // once by hand, for the framebuffer's real size: on a HiDPI display it has more pixels
    // than the window has screen coordinates.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    onFramebufferSize(window, framebufferWidth, framebufferHeight);

    while (!glfwWindowShouldClose(window)) {
        drawFrame();
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(frameWaitSeconds);
    }

    // The spheres are globals that outlive the context; give their GL objects back while the
    // context still exists.
    releaseSceneSpheres();
    glfwTerminate();
    return 0;
}
