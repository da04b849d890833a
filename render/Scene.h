// Scene: the three sphere meshes of the planetary system and the drawing of one frame.
#pragma once

#include "geom/GlGeomSphere.h"

extern GlGeomSphere sunSphere;     // both suns, and the marker on the grey moon
extern GlGeomSphere planetSphere;  // the planet and the outer planet
extern GlGeomSphere moonSphere;    // both moons

// Creates and fills the three spheres' buffers: positions only, at attribute location 0.
void initializeSceneSpheres();

// Releases the spheres' GL objects; must run while their context is still current.
void releaseSceneSpheres();

// Clears the framebuffer, advances the clocks and draws the seven bodies.
void drawFrame();
