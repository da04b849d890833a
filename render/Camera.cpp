// Camera: cameraView, cameraProjection and onFramebufferSize.
#include "Camera.h"

#include <GL/glew.h>

#include "app/GlErrors.h"
#include "render/ShaderProgram.h"

MatrixR4 cameraView;
MatrixR4 cameraProjection;

namespace {

constexpr double viewDistance = 30.0;  // model units from the eye to the system's centre
constexpr double viewTilt = 0.25;      // radians about the x axis

// The region of the near plane that stays visible whatever the window's shape: 16 x 4 model
// units, centred. The frustum widens it horizontally or vertically to match the window.
constexpr double visibleHalfWidth = 8.0;
constexpr double visibleHalfHeight = 2.0;
constexpr double nearDistance = 22.0;
constexpr double farDistance = 38.0;

}  // namespace

void setupCameraView()
{
    // The translation is applied after the tilt: the system is tilted about its own centre,
    // then pushed away from the eye.
    cameraView.MakeIdentity();
    cameraView.m14 = 0.0;
    cameraView.m24 = 0.0;
    cameraView.m34 = -viewDistance;
    cameraView.m44 = 1.0;
    cameraView.PostRotate(viewTilt, 1.0, 0.0, 0.0);
}

void onFramebufferSize(GLFWwindow* /*window*/, int width, int height)
{
    glViewport(0, 0, width, height);

    // A minimised window reports 0 x 0; any non-zero size keeps the aspect ratio finite.
    const double w = width == 0 ? 1.0 : width;
    const double h = height == 0 ? 1.0 : height;

    // The window's width-to-height ratio over the visible region's 4 : 1.
    const double aspectFactor = (w * visibleHalfHeight) / (h * visibleHalfWidth);
    double xMax = visibleHalfWidth;
    double yMax = visibleHalfHeight;
    if (aspectFactor > 1.0) {
        xMax = visibleHalfWidth * aspectFactor;
    } else {
        yMax = visibleHalfHeight / aspectFactor;
    }
    cameraProjection.SetFrustum(-xMax, xMax, -yMax, yMax, nearDistance, farDistance);

    // Before set-up has built the program there is nowhere to upload to; drawFrame picks the
    // projection up from the uniform, which keeps its value between frames.
    if (glIsProgram(sceneProgram)) {
        glUseProgram(sceneProgram);
        glUniformMatrix4fv(projectionLoc, 1, GL_FALSE, cameraProjection.DumpToFloats());
    }
    reportGlErrors();
}
