// The whole scene rendered for real: set the clocks, draw one frame into a hidden 800 x 600
// window, read the pixels back, and check that each body's colour appears where the body must
// be, and nowhere else. The expected positions are worked out here from the system's geometry
// (orbit radii, periods, camera distance and tilt, frustum), not taken from the code under test.
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "GlTestContext.h"
#include "anim/Animation.h"
#include "app/AppShell.h"
#include "render/Camera.h"
#include "render/Scene.h"

namespace {

constexpr double pi = 3.141592653589793;

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// A right-handed turn about y: +z turns towards +x.
Vec3 turnY(Vec3 v, double a)
{
    return {v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)};
}

struct Rgb {
    int r, g, b;
};

struct Body {
    const char* name;
    Vec3 centre;    // model coordinates
    double radius;  // model units
    Rgb colour;
};

constexpr Rgb yellow{255, 255, 0};
constexpr Rgb blue{51, 102, 255};
constexpr Rgb grey{230, 230, 230};
constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 204, 26};
constexpr Rgb magenta{252, 77, 252};

std::vector<Body> bodies(double planetDayValue, double outerDay)
{
    const double d = planetDayValue;
    const Vec3 planet = turnY({0, 0, 6}, 2 * pi * d / 365);
    const double greyOrbit = 2 * pi * 12 * d / 365;
    const double greenOrbit = -2 * pi * 24 * d / 365;
    const double sunAngle = 2 * pi * d / 25;
    const double half = 0.4 * std::sqrt(0.5);  // the marker, 45 degrees below the equator
    return {
        {"first sun", turnY({0, 0, 1.2}, sunAngle), 1.0, yellow},
        {"second sun", turnY({0, 0, 1.2}, sunAngle + pi), 1.0, yellow},
        {"planet", planet, 0.75, blue},
        {"grey moon", planet + turnY({0, 0, 1}, greyOrbit), 0.4, grey},
        {"marker", planet + turnY({0, -half, 1 + half}, greyOrbit), 0.05, red},
        {"green moon", planet + turnY({0, 0, 1.6}, greenOrbit), 0.15, green},
        {"outer planet", turnY({0, 0, 7.5}, 2 * pi * outerDay / 500), 0.6, magenta},
    };
}

struct Projected {
    double x, y, radius;  // window pixels, from the lower left
};

// The camera: 30 units back, tilted 0.25 radians about x; the 800 x 600 frustum keeps
// x in [-8, 8] and y in [-6, 6] visible at the near plane, 22 units away.
Projected project(const Body& body)
{
    const double c = std::cos(0.25), s = std::sin(0.25);
    const Vec3 p = body.centre;
    const double y = p.y * c - p.z * s;
    const double depth = 30.0 - (p.y * s + p.z * c);
    const double ndcX = (22.0 / 8.0) * p.x / depth;
    const double ndcY = (22.0 / 6.0) * y / depth;
    return {(ndcX + 1.0) * 400.0, (ndcY + 1.0) * 300.0, body.radius * 22.0 / 8.0 / depth * 400.0};
}

bool matches(const unsigned char* pixel, Rgb colour)
{
    return std::abs(pixel[0] - colour.r) <= 1 && std::abs(pixel[1] - colour.g) <= 1 &&
           std::abs(pixel[2] - colour.b) <= 1;
}

class SceneRenderTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        setFixedGlState();
        prepareScene();
        onFramebufferSize(window, width, height);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void TearDown() override
    {
        releaseSceneSpheres();
        GlTest::TearDown();
    }

    // Draws one frame with the clocks as given (paused, so the frame does not move them) and
    // returns the back buffer, bottom row first.
    std::vector<unsigned char> render(double hour, double day, double outerDay)
    {
        planetHour = hour;
        planetDay = day;
        outerPlanetDay = outerDay;
        animationRunning = false;
        const std::string out = captureStdout(drawFrame);
        EXPECT_EQ(out, "") << "drawFrame reported errors";
        std::vector<unsigned char> pixels(size_t(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Each body's colour appears inside its projected outline, and every pixel of a colour
    // lies inside the outline of some body of that colour.
    static void expectBodiesInPlace(const std::vector<unsigned char>& pixels,
                                    const std::vector<Body>& scene)
    {
        constexpr double marginPixels = 2.0;
        std::vector<int> inside(scene.size(), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = &pixels[(size_t(y) * width + x) * 3];
                bool anyColour = false;
                bool explained = false;
                for (size_t b = 0; b < scene.size(); ++b) {
                    if (!matches(pixel, scene[b].colour)) {
                        continue;
                    }
                    anyColour = true;
                    const Projected p = project(scene[b]);
                    if (std::hypot(x + 0.5 - p.x, y + 0.5 - p.y) <= p.radius + marginPixels) {
                        ++inside[b];
                        explained = true;
                    }
                }
                if (anyColour) {
                    EXPECT_TRUE(explained) << "stray pixel at (" << x << ", " << y << ")";
                    if (!explained) {
                        return;
                    }
                }
            }
        }
        for (size_t b = 0; b < scene.size(); ++b) {
            const Projected p = project(scene[b]);
            EXPECT_GT(inside[b], 0) << scene[b].name << " missing near (" << p.x << ", " << p.y
                                    << "), radius " << p.radius;
        }
    }

    static int litPixels(const std::vector<unsigned char>& pixels)
    {
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
        }
        return lit;
    }
};

struct ClockSetting {
    const char* name;
    double hour, day, outerDay;
};

class SceneAtClocksTest : public SceneRenderTest,
                          public ::testing::WithParamInterface<ClockSetting> {};

TEST_P(SceneAtClocksTest, EveryBodyIsDrawnWhereItsOrbitPutsIt)
{
    const ClockSetting& c = GetParam();
    const auto pixels = render(c.hour, c.day, c.outerDay);
    expectBodiesInPlace(pixels, bodies(c.day, c.outerDay));
}

INSTANTIATE_TEST_SUITE_P(Clocks, SceneAtClocksTest,
                         ::testing::Values(ClockSetting{"allZero", 0, 0, 0},
                                           // The planet at (6, 0, 0), the suns 3.65 turns round.
                                           ClockSetting{"quarterYear", 0, 91.25, 91.25},
                                           ClockSetting{"apart", 6, 30, 300},
                                           ClockSetting{"lateInTheYear", 18.5, 300, 450}),
                         [](const ::testing::TestParamInfo<ClockSetting>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SceneRenderTest, CullingHidesTheBackFacesButKeepsEveryBody)
{
    const auto all = render(6, 30, 300);
    onKey(window, GLFW_KEY_C, 0, GLFW_PRESS, 0);
    ASSERT_TRUE(glIsEnabled(GL_CULL_FACE));
    const auto culled = render(6, 30, 300);
    expectBodiesInPlace(culled, bodies(30, 300));
    EXPECT_LT(litPixels(culled), litPixels(all) * 9 / 10);

    onKey(window, GLFW_KEY_C, 0, GLFW_PRESS, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(render(6, 30, 300), all);
}

TEST_F(SceneRenderTest, TheSpinTurnsThePlanetButMovesNothingElse)
{
    // The 8-slice planet looks the same every 45 degrees (3 hours) of spin: 1 hour is 15.
    const auto noon = render(12, 30, 300);
    const auto later = render(13, 30, 300);
    EXPECT_NE(noon, later);
    expectBodiesInPlace(later, bodies(30, 300));
}

TEST_F(SceneRenderTest, ARunningFrameAdvancesTheClocksBeforeDrawing)
{
    planetDay = 10.0;
    outerPlanetDay = 10.0;
    animationRunning = true;
    captureStdout(drawFrame);
    EXPECT_EQ(planetDay, 11.0);
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    expectBodiesInPlace(pixels, bodies(11, 11));
}

}  // namespace
