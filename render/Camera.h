// Camera: the fixed view of the planetary system and the perspective projection that follows
// the framebuffer's size.
#pragma once

#include "geom/LinearR4.h"

struct GLFWwindow;

extern MatrixR4 cameraView;
extern MatrixR4 cameraProjection;

// Sets cameraView: 30 units back from the centre, tilted 0.25 radians about the x axis so the
// orbits (in the x-z plane) are seen slightly from above.
void setupCameraView();

// Framebuffer-size callback: sets the viewport and recomputes and uploads the projection.
// Sizes are in framebuffer pixels; a minimised window's 0 x 0 is projected as 1 x 1.
void onFramebufferSize(GLFWwindow* window, int width, int height);
