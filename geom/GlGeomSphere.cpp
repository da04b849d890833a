// GlGeomSphere: mesh generation and the GL buffers, vertex array and draw call of a sphere.
#include "GlGeomSphere.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Single-precision 2 pi and pi: the mesh angles are computed in float on purpose, so that the
// vertex data is the same on every platform that has IEEE floats.
constexpr float twoPiF = 6.2831855f;
constexpr float piF = 3.1415927f;

// Floats per vertex for each item of the interleaved layout.
constexpr int positionFloats = 3;
constexpr int normalFloats = 3;
constexpr int texCoordFloats = 2;

// glVertexAttribPointer takes a byte offset into the bound buffer disguised as a pointer.
const void* bufferOffset(int floats)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the GL API asks for exactly this cast.
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(floats) * sizeof(float));
}

}  // namespace

GlGeomSphere::~GlGeomSphere()
{
    // glGetString answers NULL when no context is current: then the context that owned the
    // objects is gone, and they were released with it.
    if (vao != 0 && glGetString(GL_VERSION) != nullptr) {
        ReleaseGlObjects();
    }
}

// The parameters carry the members' own names, the names callers know them by. The members are
// set from them first, so below each name means the same value either way.
// cppcheck-suppress shadowMember
void GlGeomSphere::InitializeAttribLocations(int posLoc, int normalLoc, int texLoc)
{
    this->posLoc = posLoc;
    this->normalLoc = normalLoc;
    this->texLoc = texLoc;

    if (vao == 0) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ebo);
    }

    const bool withNormals = normalLoc != -1;
    const bool withTexCoords = texLoc != -1;
    const int stride =
        positionFloats + (withNormals ? normalFloats : 0) + (withTexCoords ? texCoordFloats : 0);
    const GLsizei strideBytes = stride * static_cast<GLsizei>(sizeof(float));
    const int numVertices = GetNumVertices(withTexCoords);

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(numVertices) * strideBytes, nullptr,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(GetNumElements()) * GLsizeiptr{sizeof(unsigned int)},
                 nullptr, GL_STATIC_DRAW);

    glVertexAttribPointer(posLoc, positionFloats, GL_FLOAT, GL_FALSE, strideBytes, bufferOffset(0));
    glEnableVertexAttribArray(posLoc);

    int normalOffset = -1;
    if (withNormals) {
        normalOffset = positionFloats;
        glVertexAttribPointer(normalLoc, normalFloats, GL_FLOAT, GL_FALSE, strideBytes,
                              bufferOffset(normalOffset));
        glEnableVertexAttribArray(normalLoc);
    }
    int texOffset = -1;
    if (withTexCoords) {
        texOffset = positionFloats + (withNormals ? normalFloats : 0);
        glVertexAttribPointer(texLoc, texCoordFloats, GL_FLOAT, GL_FALSE, strideBytes,
                              bufferOffset(texOffset));
        glEnableVertexAttribArray(texLoc);
    }

    // Write the mesh straight into driver memory instead of building it in a temporary array
    // and copying it over.
    // A sphere of one stack has no triangles, and an empty buffer cannot be mapped; there is
    // nothing to write into it either.
    const bool hasIndices = GetNumElements() > 0;
    auto* vertexData = static_cast<float*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
    auto* indexData =
        hasIndices ? static_cast<unsigned int*>(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY))
                   : nullptr;
    buffersFilled = vertexData != nullptr && (indexData != nullptr || !hasIndices);
    if (buffersFilled) {
        FillVboAndEbo(vertexData, indexData, 0, normalOffset, texOffset, stride);
    } else {
        // The buffers' contents are undefined now; drawing them would show garbage, so the
        // sphere draws nothing until it is initialised again.
        const bool indicesFailed = hasIndices && indexData == nullptr;
        printf("ERROR: Could not map the sphere's %s buffer! The sphere will not be drawn.\n",
               vertexData == nullptr ? (indicesFailed ? "vertex and element" : "vertex")
                                     : "element");
    }
    if (vertexData != nullptr) {
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    if (indexData != nullptr) {
        glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    }
    builtSlices = numSlices;
    builtStacks = numStacks;

    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GlGeomSphere::FillVboAndEbo(float* VBOdataBuffer, unsigned int* EBOdataBuffer,
                                 int vertPosOffset, int vertNormalOffset, int vertTexCoordsOffset,
                                 int stride)
{
    // clang-format off
    assert(vertPosOffset >= 0 && stride>0);
    // clang-format on
    const bool withNormals = vertNormalOffset >= 0;
    const bool withTexCoords = vertTexCoordsOffset >= 0;

    // The stack angles are the same for every column: work out their sines and cosines once,
    // rather than once per vertex (which would make the trigonometry most of the fill's cost).
    std::vector<float> cosPhi(static_cast<size_t>(numStacks) + 1);
    std::vector<float> sinPhi(static_cast<size_t>(numStacks) + 1);
    for (int j = 0; j <= numStacks; ++j) {
        const float phi = static_cast<float>(j) / static_cast<float>(numStacks) * piF;
        cosPhi[j] = static_cast<float>(std::cos(static_cast<double>(phi)));
        // float(pi) is not quite pi, so sin would leave the north pole a hair off the axis.
        sinPhi[j] = j == numStacks ? 0.0f : static_cast<float>(std::sin(static_cast<double>(phi)));
    }

    // Vertices, column by column. Column i = numSlices is the seam: with texture coordinates it
    // is a column of its own (s = 1); without, it lands on column 0 and rewrites the same values.
    for (int i = 0; i <= numSlices; ++i) {
        const float theta =
            static_cast<float>(i % numSlices) * twoPiF / static_cast<float>(numSlices);
        const auto cosTheta = static_cast<float>(std::cos(static_cast<double>(theta)));
        const auto sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
        const int column = withTexCoords ? i : i % numSlices;
        const float s = static_cast<float>(i) / static_cast<float>(numSlices);

        for (int j = 0; j <= numStacks; ++j) {
            const bool atPole = j == 0 || j == numStacks;
            if (atPole && i != 0) {
                continue;  // each pole is one vertex, written with the first column
            }
            unsigned int vertex = 0;
            if (j == numStacks) {
                vertex = 1;
            } else if (j != 0) {
                vertex = RingVertex(column, j);
            }

            // Column 0 lies towards -z, theta grows towards -x, phi runs from the south pole.
            const float x = -sinPhi[j] * sinTheta;
            const float y = -cosPhi[j];
            const float z = -sinPhi[j] * cosTheta;

            float* out = VBOdataBuffer + static_cast<std::ptrdiff_t>(vertex) * stride;
            out[vertPosOffset + 0] = x;
            out[vertPosOffset + 1] = y;
            out[vertPosOffset + 2] = z;
            if (withNormals) {
                out[vertNormalOffset + 0] = x;
                out[vertNormalOffset + 1] = y;
                out[vertNormalOffset + 2] = z;
            }
            if (withTexCoords) {
                out[vertTexCoordsOffset + 0] = atPole ? 0.5f : s;
                out[vertTexCoordsOffset + 1] =
                    static_cast<float>(j) / static_cast<float>(numStacks);
            }
        }
    }

    // Indices: each slice is one strip from the south pole to the north pole, between its left
    // column kL and right column kR. Every quad is split along the diagonal from the left
    // vertex of its lower boundary to the right vertex of its upper one; with this order the
    // triangles are counter-clockwise seen from outside, so they are front faces.
    unsigned int* toEbo = EBOdataBuffer;
    for (int i = 0; i < numSlices; ++i) {
        const int kL = i;
        const int kR = withTexCoords ? i + 1 : (i + 1) % numSlices;
        unsigned int prevLeft = 0;
        unsigned int prevRight = numStacks == 1 ? 1 : RingVertex(kR, 1);
        for (int m = 2; m <= numStacks; ++m) {
            const unsigned int newLeft = RingVertex(kL, m - 1);
            const unsigned int newRight = m == numStacks ? 1 : RingVertex(kR, m);
            *toEbo++ = prevLeft;
            *toEbo++ = prevRight;
            *toEbo++ = newLeft;
            *toEbo++ = newLeft;
            *toEbo++ = prevRight;
            *toEbo++ = newRight;
            prevLeft = newLeft;
            prevRight = newRight;
        }
    }
    assert(toEbo - EBOdataBuffer == GetNumElements());
}

void GlGeomSphere::Draw()
{
    assert(vao != 0 && "GlGeomSphere::InitializeAttribLocations must be called before rendering!");
    if (builtSlices != numSlices || builtStacks != numStacks) {
        InitializeAttribLocations(posLoc, normalLoc, texLoc);
    }
    if (!buffersFilled) {
        return;
    }
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, GetNumElements(), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void GlGeomSphere::ReleaseGlObjects()
{
    if (vao == 0) {
        return;
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    vao = vbo = ebo = 0;
    builtSlices = builtStacks = 0;
    buffersFilled = false;
}
