// The sphere mesh as FillVboAndEbo writes it into plain memory: counts, numbering, positions,
// texture coordinates and the winding of every triangle. No GL context is involved.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/GlGeomSphere.h"

namespace {

// Which attributes a vertex carries, with offsets and stride in floats and -1 for an absent
// attribute. The position comes first, then the normal, then the texture coordinate. With both
// extras the offsets are 3 and 6 and the stride is 8.
struct Layout {
    bool normals;
    bool texCoords;
    int normalOffset() const { return normals ? 3 : -1; }
    int texOffset() const { return texCoords ? (normals ? 6 : 3) : -1; }
    int stride() const { return 3 + (normals ? 3 : 0) + (texCoords ? 2 : 0); }
};

// A filled mesh; every float not written stays NaN and every index not written stays at a
// sentinel, so gaps and overruns show.
struct Mesh {
    // Both vectors are longer than the mesh because of the guard area at the end, so their sizes
    // must not be used as vertex or index counts.
    std::vector<float> vertices;
    std::vector<unsigned int> indices;
    int stride = 0;

    // With a stride of 5, vertex 3 starts at float 15. The number is not checked against the mesh,
    // so indices read from it must be checked first.
    const float* vertex(unsigned int v) const { return &vertices[size_t(v) * stride]; }
};

// Far above any real vertex number here: the largest mesh in these tests has 2017 vertices.
constexpr unsigned int unwritten = 0xDEADBEEF;
// Room beyond the expected end, to catch writes past it.
constexpr size_t guardFloats = 64;
constexpr size_t guardIndices = 64;

// The vectors are sized from the sphere's own counts plus the guard area. A wrong count therefore
// shows up as unwritten or overwritten entries, as long as the overrun stays within the guard.
Mesh fill(int slices, int stacks, Layout layout)
{
    GlGeomSphere sphere(slices, stacks);
    Mesh mesh;
    mesh.stride = layout.stride();
    mesh.vertices.assign(size_t(sphere.GetNumVertices(layout.texCoords)) * mesh.stride +
                             guardFloats,
                         std::numeric_limits<float>::quiet_NaN());
    mesh.indices.assign(size_t(sphere.GetNumElements()) + guardIndices, unwritten);
    sphere.FillVboAndEbo(mesh.vertices.data(), mesh.indices.data(), 0, layout.normalOffset(),
                         layout.texOffset(), mesh.stride);
    return mesh;
}

// Expected values for one resolution and layout. firstIndices may hold just the start of the index
// list, and is empty for spheres without triangles.
struct CountCase {
    int slices, stacks;
    Layout layout;
    int vertices, indices, strideBytes;
    std::vector<unsigned int> firstIndices;
};

// The suffixes keep names unique where a resolution appears with several layouts, as in
// 6x6_normals and 6x6_normals_texcoords.
std::string countCaseName(const ::testing::TestParamInfo<CountCase>& info)
{
    const CountCase& c = info.param;
    return std::to_string(c.slices) + "x" + std::to_string(c.stacks) +
           (c.layout.normals ? "_normals" : "") + (c.layout.texCoords ? "_texcoords" : "");
}

class SphereCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(SphereCountTest, CountsStrideAndFirstIndices)
{
    const CountCase& c = GetParam();
    GlGeomSphere sphere(c.slices, c.stacks);
    EXPECT_EQ(sphere.GetNumVertices(c.layout.texCoords), c.vertices);
    EXPECT_EQ(sphere.GetNumElements(), c.indices);
    EXPECT_EQ(c.layout.stride() * int(sizeof(float)), c.strideBytes);

    const Mesh mesh = fill(c.slices, c.stacks, c.layout);
    for (size_t i = 0; i < c.firstIndices.size(); ++i) {
        EXPECT_EQ(mesh.indices[i], c.firstIndices[i]) << "index " << i;
    }
    // Exactly the counted vertices and indices are written, and nothing beyond them.
    for (size_t i = 0; i < size_t(c.vertices) * mesh.stride; ++i) {
        // NaN compares unequal even to itself, so isnan is needed here. ASSERT stops at the first
        // gap instead of reporting every float after it.
        ASSERT_FALSE(std::isnan(mesh.vertices[i])) << "float " << i << " not written";
    }
    for (size_t i = size_t(c.vertices) * mesh.stride; i < mesh.vertices.size(); ++i) {
        ASSERT_TRUE(std::isnan(mesh.vertices[i])) << "float " << i << " written past the end";
    }
    for (size_t i = 0; i < size_t(c.indices); ++i) {
        ASSERT_NE(mesh.indices[i], unwritten) << "index " << i << " not written";
    }
    for (size_t i = size_t(c.indices); i < mesh.indices.size(); ++i) {
        ASSERT_EQ(mesh.indices[i], unwritten) << "index " << i << " written past the end";
    }
}

// Vertices are 2 + slices * (stacks - 1), with one more column when textured, and indices are 6 *
// slices * (stacks - 1): 8 by 12 gives 2 + 88 = 90 and 528. Vertex 0 is the south pole and 1 the
// north, and columns are numbered upwards from 2. With 10 stacks a column has 9 vertices, so the
// next one starts at 11 and the first triangle is 0, 11, 2.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, SphereCountTest,
    ::testing::Values(
        // The three scene spheres.
        CountCase{10, 10, {false, false}, 92, 540, 12, {0, 11, 2, 2, 11, 12}},
        CountCase{8, 12, {false, false}, 90, 528, 12, {0, 13, 2, 2, 13, 14}},
        CountCase{6, 6, {false, false}, 32, 180, 12, {0, 7, 2, 2, 7, 8}},
        // Texture coordinates repeat the seam column, but the first slice is the same.
        CountCase{6, 6, {false, true}, 37, 180, 20, {0, 7, 2, 2, 7, 8}},
        CountCase{6, 6, {true, false}, 32, 180, 24, {0, 7, 2, 2, 7, 8}},
        CountCase{6, 6, {true, true}, 37, 180, 32, {0, 7, 2, 2, 7, 8}},
        CountCase{4, 2, {false, false}, 6, 24, 12, {0, 3, 2, 2, 3, 1, 0, 4, 3, 3, 4, 1}},
        CountCase{1, 1, {false, false}, 2, 0, 12, {}}, CountCase{5, 1, {true, true}, 2, 0, 32, {}},
        CountCase{3, 2, {false, true}, 6, 18, 20, {0, 3, 2, 2, 3, 1}}),
    countCaseName);

TEST(SphereMesh, FourByTwoHasItsEquatorOnTheAxesAndWrapsAtTheSeam)
{
    const Mesh mesh = fill(4, 2, {false, false});
    // Quarter turns starting at -z and going through -x. With two stacks each column is a single
    // vertex on the equator, numbered 2 to 5 after the poles. The tolerance allows for sines and
    // cosines that are not exactly zero.
    const std::array<std::array<float, 3>, 4> equator = {
        {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
    for (unsigned int k = 0; k < 4; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(mesh.vertex(2 + k)[axis], equator[k][axis], 1e-6) << "vertex " << 2 + k;
        }
    }
    // Each slice gives a triangle at the south pole and one at the north. The last slice joins
    // vertex 5 back to vertex 2, because without texture coordinates there is no repeated column.
    const std::vector<unsigned int> expected = {0, 3, 2, 2, 3, 1, 0, 4, 3, 3, 4, 1,
                                                0, 5, 4, 4, 5, 1, 0, 2, 5, 5, 2, 1};
    EXPECT_EQ(std::vector<unsigned int>(mesh.indices.begin(), mesh.indices.begin() + 24), expected);
}

TEST(SphereMesh, PolesAreExactAndCarryTheMiddleTextureCoordinate)
{
    const Mesh mesh = fill(7, 5, {true, true});
    const float* south = mesh.vertex(0);
    const float* north = mesh.vertex(1);
    EXPECT_EQ(south[1], -1.0f);
    EXPECT_EQ(north[0], 0.0f);
    EXPECT_EQ(north[1], 1.0f);
    EXPECT_EQ(north[2], 0.0f);
    // With normals in floats 3 to 5, the texture coordinate is in floats 6 and 7. All slices meet
    // at a pole, so no single s value belongs to it, and the middle one is expected.
    EXPECT_EQ(south[6], 0.5f);
    EXPECT_EQ(south[7], 0.0f);
    EXPECT_EQ(north[6], 0.5f);
    EXPECT_EQ(north[7], 1.0f);
}

TEST(SphereMesh, TexturedSeamRepeatsTheFirstColumnWithSEqualToOne)
{
    const int slices = 6, stacks = 4;
    const Mesh mesh = fill(slices, stacks, {false, true});
    for (int j = 1; j < stacks; ++j) {
        const unsigned int first = 2 + (j - 1);                         // column 0
        // Each column holds stacks - 1 vertices and the seam column comes after all the others.
        // Here column 0 is vertices 2 to 4 and the seam is 20 to 22, the last of 23.
        const unsigned int seam = 2 + (stacks - 1) * slices + (j - 1);  // column slices
        for (int axis = 0; axis < 3; ++axis) {
            // Compared exactly, since a rounding difference between the two columns would leave a
            // crack along the seam.
            EXPECT_EQ(mesh.vertex(first)[axis], mesh.vertex(seam)[axis]);
        }
        EXPECT_EQ(mesh.vertex(first)[3], 0.0f);
        EXPECT_EQ(mesh.vertex(seam)[3], 1.0f);
        EXPECT_FLOAT_EQ(mesh.vertex(seam)[4], float(j) / float(stacks));
    }
}

// Holds no expected numbers, because the properties tested must be true of a mesh of any
// resolution.
struct ShapeCase {
    int slices, stacks;
    Layout layout;
};

class SphereShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Every index is in range, every vertex is on the unit sphere (its normal equal to its
// position), and every triangle is counter-clockwise seen from outside: its face normal
// points away from the centre.
TEST_P(SphereShapeTest, UnitSphereWithOutwardCounterClockwiseTriangles)
{
    const ShapeCase& c = GetParam();
    // Used only for its counts. The mesh comes from a second sphere of the same size made inside
    // fill.
    const GlGeomSphere sphere(c.slices, c.stacks);
    const Mesh mesh = fill(c.slices, c.stacks, c.layout);
    const auto numVertices = unsigned(sphere.GetNumVertices(c.layout.texCoords));

    for (unsigned int v = 0; v < numVertices; ++v) {
        const float* p = mesh.vertex(v);
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-6)
            << "vertex " << v;
        if (c.layout.normals) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(p[3 + axis], p[axis]);
            }
        }
        if (c.layout.texCoords) {
            // t grows evenly with the angle from the south pole, not with y itself: t = 0.25 is 45
            // degrees up from the pole, where y is about -0.707.
            const float* st = p + c.layout.texOffset();
            EXPECT_GE(st[0], 0.0f);
            EXPECT_LE(st[0], 1.0f);
            // t follows the height: 0 at the south pole, 1 at the north.
            EXPECT_NEAR(std::cos(st[1] * 3.14159265), -p[1], 1e-5) << "vertex " << v;
        }
    }

    int outward = 0;
    for (int t = 0; t < sphere.GetNumElements(); t += 3) {
        const unsigned int* tri = &mesh.indices[size_t(t)];
        for (int corner = 0; corner < 3; ++corner) {
            // Must stop the test before the corners are read, since a bad index would point
            // outside the vertex data.
            ASSERT_LT(tri[corner], numVertices) << "triangle " << t / 3;
        }
        const float* a = mesh.vertex(tri[0]);
        const float* b = mesh.vertex(tri[1]);
        const float* d = mesh.vertex(tri[2]);
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        // The cross product of the two edges, which points to the side from which the corners run
        // counter-clockwise.
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        // The sum of the corners is three times the centroid. Only the sign of the product below
        // matters, so it is not divided.
        const double centroid[3] = {a[0] + b[0] + d[0], a[1] + b[1] + d[1], a[2] + b[2] + d[2]};
        // For the 4 by 2 triangle 0, 3, 2 the normal and the corner sum are both (-1, -1, -1),
        // giving 3. Swapping two corners would give -3, and a triangle with no area gives 0, which
        // fails as well.
        const double facing = n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2];
        EXPECT_GT(facing, 0.0) << "triangle " << t / 3 << ": " << tri[0] << ", " << tri[1] << ", "
                               << tri[2];
        outward += facing > 0.0;
    }
    EXPECT_EQ(outward, sphere.GetNumElements() / 3);
}

// Runs from the smallest closed shape, 3 by 2, to 64 by 32 with 3968 triangles. Each case has at
// least two stacks, so there are always triangles to check.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, SphereShapeTest,
    ::testing::Values(ShapeCase{3, 2, {false, false}}, ShapeCase{4, 2, {false, true}},
                      ShapeCase{6, 6, {false, false}}, ShapeCase{6, 6, {true, true}},
                      ShapeCase{8, 12, {false, false}}, ShapeCase{10, 10, {false, true}},
                      ShapeCase{17, 3, {true, false}}, ShapeCase{64, 32, {true, true}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
        const ShapeCase& c = info.param;
        return std::to_string(c.slices) + "x" + std::to_string(c.stacks) +
               (c.layout.normals ? "_normals" : "") + (c.layout.texCoords ? "_texcoords" : "");
    });

TEST(SphereMeshDeathTest, ZeroStrideIsAProgrammingError)
{
    GlGeomSphere sphere(4, 2);
    // A 4 by 2 sphere needs 18 floats and 24 indices, so both vectors are large enough and only
    // the stride is wrong. With a stride of 0 all vertices would land on the same floats.
    std::vector<float> vertices(64);
    std::vector<unsigned int> indices(64);
    // The expected text is the condition itself, spacing included, so rewording the condition in
    // FillVboAndEbo means changing it here too.
    EXPECT_DEATH(sphere.FillVboAndEbo(vertices.data(), indices.data(), 0, -1, -1, 0),
                 "vertPosOffset >= 0 && stride>0");
}

}  // namespace
