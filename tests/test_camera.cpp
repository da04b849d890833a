// The camera on a real context: the view matrix, and what a framebuffer-size change does to
// the viewport, the projection and the shader's projection uniform.
#include <array>
#include <cmath>

#include "GlTestContext.h"
#include "render/Camera.h"
#include "render/ShaderProgram.h"

namespace {

class CameraTest : public GlTest {
protected:
    static std::array<GLint, 4> viewport()
    {
        std::array<GLint, 4> v{};
        glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }
};

TEST_F(CameraTest, ViewLooksAtTheCentreFromThirtyUnitsTiltedDownwards)
{
    setupCameraView();
    // The origin is 30 units straight ahead of the eye.
    EXPECT_DOUBLE_EQ(cameraView.m14, 0.0);
    EXPECT_DOUBLE_EQ(cameraView.m24, 0.0);
    EXPECT_DOUBLE_EQ(cameraView.m34, -30.0);
    EXPECT_DOUBLE_EQ(cameraView.m44, 1.0);
    // A point towards the viewer (+z) is tilted down by 0.25 radians: the orbits are seen
    // from slightly above.
    const double c = std::cos(0.25), s = std::sin(0.25);
    EXPECT_NEAR(cameraView.m13, 0.0, 1e-15);
    EXPECT_NEAR(cameraView.m23, -s, 1e-15);
    EXPECT_NEAR(cameraView.m33, c, 1e-15);
    EXPECT_NEAR(cameraView.m22, c, 1e-15);
    EXPECT_NEAR(cameraView.m32, s, 1e-15);
    EXPECT_DOUBLE_EQ(cameraView.m11, 1.0);
}

struct SizeCase {
    const char* name;
    int width, height;
    double m11, m22;
};

class FramebufferSizeTest : public CameraTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FramebufferSizeTest, SetsViewportProjectionAndUniform)
{
    const SizeCase& c = GetParam();
    setupShaderProgram();
    EXPECT_EQ(captureStdout([&] { onFramebufferSize(window, c.width, c.height); }), "");

    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, c.width, c.height}));
    // The projection by columns: only the scale terms depend on the size.
    const double want[16] = {c.m11, 0, 0, 0, 0, c.m22, 0, 0, 0, 0, -3.75, -1, 0, 0, -104.5, 0};
    const double got[16] = {
        cameraProjection.m11, cameraProjection.m21, cameraProjection.m31, cameraProjection.m41,
        cameraProjection.m12, cameraProjection.m22, cameraProjection.m32, cameraProjection.m42,
        cameraProjection.m13, cameraProjection.m23, cameraProjection.m33, cameraProjection.m43,
        cameraProjection.m14, cameraProjection.m24, cameraProjection.m34, cameraProjection.m44};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-12) << "entry " << i;
    }

    // The program is left current and its uniform holds the projection, by columns.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, GLint(sceneProgram));
    float uniform[16] = {};
    glGetUniformfv(sceneProgram, projectionLoc, uniform);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(uniform[i], float(want[i])) << "uniform entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FramebufferSizeTest,
                         ::testing::Values(SizeCase{"w800h600", 800, 600, 2.75, 22.0 / 6.0},
                                           SizeCase{"w3200h400", 3200, 400, 1.375, 11.0},
                                           // A minimised window: projected as 1 x 1.
                                           SizeCase{"w0h0", 0, 0, 2.75, 2.75},
                                           // Exactly 4 : 1 takes the narrow branch.
                                           SizeCase{"fourToOne", 1600, 400, 2.75, 11.0},
                                           SizeCase{"tall", 300, 1200, 2.75, 0.6875},
                                           SizeCase{"onePixel", 1, 1, 2.75, 2.75}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CameraTest, WithoutAProgramOnlyTheViewportAndMatrixChange)
{
    EXPECT_EQ(captureStdout([&] { onFramebufferSize(window, 640, 480); }), "");
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));
    EXPECT_DOUBLE_EQ(cameraProjection.m22, 22.0 / 6.0);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CameraTest, ReportsGlErrorsQueuedBeforeIt)
{
    glEnable(0x1234);
    EXPECT_EQ(captureStdout([&] { onFramebufferSize(window, 800, 600); }),
              "OpenGL ERROR: GL_INVALID_ENUM.\n");
}

}  // namespace
