// GlGeomSphere: a unit sphere mesh (slices around the y axis, stacks from pole to pole) kept
// in GPU memory as one interleaved vertex buffer and one index buffer under a vertex array
// object, and drawn as indexed triangles.
//
// The mesh generation (FillVboAndEbo) writes into plain memory and needs no GL context, so it
// can be tested on its own; InitializeAttribLocations does the GL side: it sizes the buffers,
// maps them and lets FillVboAndEbo write straight into them.
#pragma once

#include <GL/glew.h>

class GlGeomSphere {
public:
    // Makes no GL call, so spheres can be globals constructed before any context exists.
    // Both counts must be at least 1.
    GlGeomSphere(int slices, int stacks) : numSlices(slices), numStacks(stacks) {}

    // Releases the GL objects if they still exist and their context is current; a sphere
    // whose context has already gone skips the release (the objects went with it).
    ~GlGeomSphere();

    // A sphere owns GL names, so copying one would release them twice.
    GlGeomSphere(const GlGeomSphere&) = delete;
    GlGeomSphere& operator=(const GlGeomSphere&) = delete;

    // Creates the GL objects if needed, then sizes, fills and describes the buffers. A
    // location of -1 for normals or texture coordinates leaves that attribute out of the
    // vertex layout. Needs a current GL context.
    void InitializeAttribLocations(int posLoc, int normalLoc, int texLoc);

    // Draws the sphere with whatever program and uniforms are current. Rebuilds the buffers
    // first if the resolution changed since the last fill.
    void Draw();

    // Deletes the vertex array and both buffers; their context must be current. Safe to call
    // more than once. Afterwards the sphere must be initialised again before it can draw.
    void ReleaseGlObjects();

    // Changes the resolution; the next Draw rebuilds the buffers to match. Makes no GL call.
    void SetResolution(int slices, int stacks)
    {
        numSlices = slices;
        numStacks = stacks;
    }

    // Writes every vertex and index of the mesh. Offsets and the stride count floats; a
    // negative normal or texture-coordinate offset leaves that item out (and without texture
    // coordinates the seam column is shared instead of repeated).
    void FillVboAndEbo(float* VBOdataBuffer, unsigned int* EBOdataBuffer, int vertPosOffset,
                       int vertNormalOffset, int vertTexCoordsOffset, int stride);

    // Each slice is one strip of numStacks quads from pole to pole, of which the two at the
    // poles collapse into triangles: 2 + 2 * (numStacks - 2) = 2 * (numStacks - 1) triangles,
    // three indices each. (10 x 10: 540 indices; 8 x 12: 528; 6 x 6: 180.)
    int GetNumElements() const { return 6 * numSlices * (numStacks - 1); }
    // The two poles, plus a ring of vertices on each of the numStacks - 1 stack boundaries:
    // numSlices per ring, or numSlices + 1 with texture coordinates, where the first column is
    // repeated at the seam with s = 1. (10 x 10: 92 vertices; 6 x 6: 32, or 37 textured.)
    int GetNumVertices(bool withTexCoords) const
    {
        return 2 + (numStacks - 1) * (withTexCoords ? numSlices + 1 : numSlices);
    }

    int GetNumSlices() const { return numSlices; }
    int GetNumStacks() const { return numStacks; }
    GLuint GetVao() const { return vao; }
    GLuint GetVbo() const { return vbo; }
    GLuint GetEbo() const { return ebo; }

private:
    // The vertex of column k (0 <= k < columns) on the stack boundary j (1 <= j < numStacks).
    // Vertices 0 and 1 are the south and north poles; each column's ring vertices follow in
    // order from south to north.
    unsigned int RingVertex(int k, int j) const
    {
        return static_cast<unsigned int>(2 + (numStacks - 1) * k + (j - 1));
    }

    int numSlices;
    int numStacks;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint ebo = 0;
    int builtSlices = 0;
    int builtStacks = 0;
    int posLoc = 0;
    int normalLoc = 0;
    int texLoc = 0;
    // False when the last fill could not map its buffers: then there is nothing valid to draw.
    bool buffersFilled = false;
};
