// Scene: the planetary system's spheres, their transforms and colours, and drawFrame.
#include "Scene.h"

#include <GL/glew.h>

#include <cmath>

#include "anim/Animation.h"
#include "app/GlErrors.h"
#include "geom/LinearR4.h"
#include "render/Camera.h"
#include "render/ShaderProgram.h"

GlGeomSphere sunSphere(10, 10);
GlGeomSphere planetSphere(8, 12);
GlGeomSphere moonSphere(6, 6);

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// Orbits and sizes, in model units; periods in model days (the spin in hours).
constexpr double sunOrbitRadius = 1.2;  // each sun, about the common centre
constexpr double sunOrbitDays = 25.0;
constexpr double planetOrbitRadius = 6.0;
constexpr double planetAxisTilt = -0.41887902047863906;  // -24 degrees, about z
constexpr double planetScale = 0.75;
constexpr double greyMoonDistance = 1.0;
constexpr double greyMoonOrbitsPerYear = 12.0;
constexpr double greyMoonScale = 0.4;
constexpr double markerScale = 0.05;
constexpr double greenMoonDistance = 1.6;
constexpr double greenMoonOrbitsPerYear = 24.0;
constexpr double greenMoonScale = 0.15;
constexpr double outerPlanetOrbitRadius = 7.5;
constexpr double outerPlanetScale = 0.6;

struct Colour {
    float r, g, b;
};
constexpr Colour sunColour{1.0f, 1.0f, 0.0f};
constexpr Colour planetColour{0.2f, 0.4f, 1.0f};
constexpr Colour greyMoonColour{0.9f, 0.9f, 0.9f};
constexpr Colour markerColour{1.0f, 0.0f, 0.0f};
constexpr Colour greenMoonColour{0.0f, 0.8f, 0.1f};
constexpr Colour outerPlanetColour{0.99f, 0.3f, 0.99f};

// The shader's colour input is never fed from an array, so its constant value applies to
// every vertex of the next draws.
void setColour(const Colour& colour)
{
    glVertexAttrib3f(vertColorLocation, colour.r, colour.g, colour.b);
}

void drawBody(const MatrixR4& modelview, GlGeomSphere& sphere)
{
    glUniformMatrix4fv(modelviewLoc, 1, GL_FALSE, modelview.DumpToFloats());
    sphere.Draw();
}

}  // namespace

void initializeSceneSpheres()
{
    sunSphere.InitializeAttribLocations(vertPosLocation, -1, -1);
    planetSphere.InitializeAttribLocations(vertPosLocation, -1, -1);
    moonSphere.InitializeAttribLocations(vertPosLocation, -1, -1);
}

void releaseSceneSpheres()
{
    sunSphere.ReleaseGlObjects();
    planetSphere.ReleaseGlObjects();
    moonSphere.ReleaseGlObjects();
}

void drawFrame()
{
    static const float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const float clearDepth = 1.0f;
    glClearBufferfv(GL_COLOR, 0, clearColour);
    glClearBufferfv(GL_DEPTH, 0, &clearDepth);

    advanceClocks();

    glUseProgram(sceneProgram);

    // Every transform post-multiplies: read each chain from its last call to its first to
    // follow a vertex from the unit sphere out to the eye.
    const MatrixR4& view = cameraView;

    // The two suns, on opposite sides of one circle; the second keeps the first's colour.
    const double sunAngle = (planetDay / sunOrbitDays) * twoPi;
    MatrixR4 sun = view;
    sun.PostRotate(sunAngle, 0.0, 1.0, 0.0);
    sun.PostTranslate(0.0, 0.0, sunOrbitRadius);
    setColour(sunColour);
    drawBody(sun, sunSphere);

    sun = view;
    sun.PostRotate(sunAngle + pi, 0.0, 1.0, 0.0);
    sun.PostTranslate(0.0, 0.0, sunOrbitRadius);
    drawBody(sun, sunSphere);

    // The planet's centre. Only translated, not rotated, so that the tilt, the spin and the
    // moons' orbits are all measured from fixed directions.
    const double planetAngle = (planetDay / daysPerPlanetYear) * twoPi;
    MatrixR4 planetCentre = view;
    planetCentre.PostTranslate(planetOrbitRadius * std::sin(planetAngle), 0.0,
                               std::cos(planetAngle) * planetOrbitRadius);

    // The planet: tilted about z, spinning about its own (tilted) y axis once a day.
    MatrixR4 planet = planetCentre;
    planet.PostRotate(planetAxisTilt, 0.0, 0.0, 1.0);
    planet.PostRotate((planetHour / hoursPerDay) * twoPi, 0.0, 1.0, 0.0);
    planet.PostScale(planetScale);
    setColour(planetColour);
    drawBody(planet, planetSphere);

    // The grey moon's centre. It keeps its orbital rotation, so the moon always shows the
    // planet the same face and the marker keeps its place relative to the planet.
    MatrixR4 greyMoonCentre = planetCentre;
    greyMoonCentre.PostRotate(((planetDay * greyMoonOrbitsPerYear) / daysPerPlanetYear) * twoPi,
                              0.0, 1.0, 0.0);
    greyMoonCentre.PostTranslate(0.0, 0.0, greyMoonDistance);

    MatrixR4 greyMoon = greyMoonCentre;
    greyMoon.PostScale(greyMoonScale);
    setColour(greyMoonColour);
    drawBody(greyMoon, moonSphere);

    // The marker sits on the grey moon's surface, 45 degrees below its equator on the side
    // away from the planet: an offset of length greyMoonScale.
    const double markerOffset = std::sqrt(2.0) * greyMoonScale;
    MatrixR4 marker = greyMoonCentre;
    marker.PostTranslate(0.0, markerOffset * (-0.5), markerOffset * 0.5);
    marker.PostScale(markerScale);
    setColour(markerColour);
    drawBody(marker, sunSphere);

    // The green moon circles the planet the other way round.
    MatrixR4 greenMoon = planetCentre;
    greenMoon.PostRotate(-(((planetDay * greenMoonOrbitsPerYear) / daysPerPlanetYear) * twoPi), 0.0,
                         1.0, 0.0);
    greenMoon.PostTranslate(0.0, 0.0, greenMoonDistance);
    greenMoon.PostScale(greenMoonScale);
    setColour(greenMoonColour);
    drawBody(greenMoon, moonSphere);

    MatrixR4 outerPlanet = view;
    outerPlanet.PostRotate((outerPlanetDay / daysPerOuterPlanetYear) * twoPi, 0.0, 1.0, 0.0);
    outerPlanet.PostTranslate(0.0, 0.0, outerPlanetOrbitRadius);
    outerPlanet.PostScale(outerPlanetScale);
    setColour(outerPlanetColour);
    drawBody(outerPlanet, planetSphere);

    reportGlErrors();
}
