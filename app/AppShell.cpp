// AppShell: start-up steps, console report, key help and scene set-up.
#include "AppShell.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

#include "anim/Animation.h"
#include "app/GlErrors.h"
#include "render/Camera.h"
#include "render/Scene.h"
#include "render/ShaderProgram.h"

const char* const windowTitle = "Kelvora (Project #2 Demo)";

namespace {

// glGetString can answer NULL (no context, or a driver fault); printf must not see that.
const char* glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Whether GLEW found an entry point. Where the GL functions are linked instead of loaded
// (WebGL, in the browser), each is a plain function and always there.
template <typename EntryPoint>
bool found(EntryPoint entryPoint)
{
    return entryPoint != nullptr;
}

}  // namespace

void onWindowLibraryError(int /*error*/, const char* description)
{
    fputs(description, stderr);
}

bool hasRequiredGlEntryPoints()
{
    // The OpenGL 3.0 functions the demo uses: clearing by buffer and vertex array objects.
    return found(glClearBufferfv) && found(glGenVertexArrays) && found(glBindVertexArray) &&
           found(glDeleteVertexArrays);
}

void printGlReport()
{
    printf("Renderer: %s\n", glText(GL_RENDERER));
    printf("OpenGL version supported %s\n", glText(GL_VERSION));
    printf("Supported GLSL version is %s.\n", glText(GL_SHADING_LANGUAGE_VERSION));
    printf("Using GLEW version %s.\n", reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));
}

// One call per line of help, each string whole, as it appears on the console.
// clang-format off
void printKeyHelp()
{
    printf("------------------------------\n");
    printf("Press 'r' or 'R' (Run) to toggle(off and on) running the animation.\n");
    printf("Press 's' or 'S' to single-step animation.\n");
    printf("Press 't' or 'T' (Time) to toggle animation between fixed time step, and real elapsed time.\n");
    printf("Press up and down arrow keys to increase and decrease animation rate.\n   ");
    printf("    - animation step size is doubled or halved with each press.\n");
    printf("Press 'c' or 'C' (Cull) to toggle whether back faces are culled.\n");
    printf("Press ESCAPE to exit.\n");
}
// clang-format on

void setFixedGlState()
{
    glEnable(GL_DEPTH_TEST);
    // LEQUAL rather than LESS: a line drawn twice at the same depth still shows.
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glCullFace(GL_BACK);
}

void prepareScene()
{
    initializeSceneSpheres();
    setupCameraView();
    reportGlErrors();

    setupShaderProgram();

    glfwSetTime(lastTimerValue);
    reportGlErrors();
}
