// MatrixR4: known transforms, the frustum, and the properties a faulty product or rotation
// would break.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "geom/LinearR4.h"

namespace {

using Vec4 = std::array<double, 4>;
constexpr double pi = 3.141592653589793;

// Multiplies m by v as a column vector, so the translation sits in m14, m24 and m34. It is written
// out by hand and uses none of the matrix's own operations, so a fault in those cannot cancel
// itself out in the check.
Vec4 transformed(const MatrixR4& m, const Vec4& v)
{
    return {m.m11 * v[0] + m.m12 * v[1] + m.m13 * v[2] + m.m14 * v[3],
            m.m21 * v[0] + m.m22 * v[1] + m.m23 * v[2] + m.m24 * v[3],
            m.m31 * v[0] + m.m32 * v[1] + m.m33 * v[2] + m.m34 * v[3],
            m.m41 * v[0] + m.m42 * v[1] + m.m43 * v[2] + m.m44 * v[3]};
}

// Entries by column, as they are stored.
std::array<double, 16> entries(const MatrixR4& m)
{
    // Index i is row i % 4 of column i / 4, counted from zero: index 1 is m21 and index 12 is m14.
    // The product test below relies on this order.
    return {m.m11, m.m21, m.m31, m.m41, m.m12, m.m22, m.m32, m.m42,
            m.m13, m.m23, m.m33, m.m43, m.m14, m.m24, m.m34, m.m44};
}

// The tolerance is absolute and applies to single entries. The checks are non-fatal, so one
// failing comparison lists all the entries that differ.
void expectNear(const MatrixR4& actual, const MatrixR4& expected, double tolerance)
{
    const auto a = entries(actual);
    const auto e = entries(expected);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a[i], e[i], tolerance) << "entry " << i << " (by columns)";
    }
}

MatrixR4 identity()
{
    MatrixR4 m;
    m.MakeIdentity();
    return m;
}

// An arbitrary, well-conditioned matrix with no zero entries.
MatrixR4 sample()
{
    MatrixR4 m;
    // The bottom row is deliberately not 0, 0, 0, 1: an operation that skipped it, as if the
    // matrix were affine, would show up. The values are sums of a few powers of two, so they are
    // stored without rounding.
    m.m11 = 1.5, m.m21 = -0.25, m.m31 = 0.75, m.m41 = 0.125;
    m.m12 = 0.5, m.m22 = 2.0, m.m32 = -1.25, m.m42 = 0.0625;
    m.m13 = -0.5, m.m23 = 0.375, m.m33 = 1.75, m.m43 = -0.03125;
    m.m14 = 3.0, m.m24 = -4.0, m.m34 = 5.0, m.m44 = 1.0;
    return m;
}

// Determinant of the upper left 3 x 3 block, expanded along its first row. The translation column
// and the bottom row play no part.
double determinant3(const MatrixR4& m)
{
    return m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
           m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
}

struct PointCase {
    const char* name;
    std::function<void(MatrixR4&)> build;  // applied to the identity
    Vec4 in;
    Vec4 out;
};

class MatrixPointTest : public ::testing::TestWithParam<PointCase> {};

// Building from the identity means the result shows the effect of the case's own calls and nothing
// else.
TEST_P(MatrixPointTest, MapsPointAsExpected)
{
    const PointCase& c = GetParam();
    MatrixR4 m = identity();
    c.build(m);
    const Vec4 got = transformed(m, c.in);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], c.out[i], 1e-12) << "component " << i;
    }
}

// The quarter turns take x to y, y to z and z to x, which fixes the direction of positive angles.
// A transposed rotation about z would send (1, 0, 0) to (0, -1, 0) instead.
INSTANTIATE_TEST_SUITE_P(
    KnownTransforms, MatrixPointTest,
    ::testing::Values(PointCase{"identity", [](MatrixR4&) {}, {1, 2, 3, 1}, {1, 2, 3, 1}},
                      PointCase{"quarterTurnAboutZ",
                                [](MatrixR4& m) { m.PostRotate(pi / 2, 0, 0, 1); },
                                {1, 0, 0, 1},
                                {0, 1, 0, 1}},
                      PointCase{"quarterTurnAboutX",
                                [](MatrixR4& m) { m.PostRotate(pi / 2, 1, 0, 0); },
                                {0, 1, 0, 1},
                                {0, 0, 1, 1}},
                      PointCase{"quarterTurnAboutY",
                                [](MatrixR4& m) { m.PostRotate(pi / 2, 0, 1, 0); },
                                {0, 0, 1, 1},
                                {1, 0, 0, 1}},
                      // The last call acts first: the point is scaled, then translated.
                      PointCase{"translateThenScale",
                                [](MatrixR4& m) {
                                    // (1, 1, 1) is doubled to (2, 2, 2), then moved by (1, 2, 3)
                                    // to (3, 4, 5).
                                    m.PostTranslate(1, 2, 3);
                                    m.PostScale(2);
                                },
                                {1, 1, 1, 1},
                                {3, 4, 5, 1}},
                      PointCase{"scaleThenTranslate",
                                [](MatrixR4& m) {
                                    // Here the point moves first, to (2, 3, 4), and is then
                                    // doubled to (4, 6, 8), so the offset is scaled too.
                                    m.PostScale(2);
                                    m.PostTranslate(1, 2, 3);
                                },
                                {1, 1, 1, 1},
                                {4, 6, 8, 1}},
                      // Directions (w = 0) are not translated.
                      PointCase{"translateLeavesDirections",
                                [](MatrixR4& m) { m.PostTranslate(5, 6, 7); },
                                {1, 2, 3, 0},
                                {1, 2, 3, 0}}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

TEST(MatrixR4, RotationAxisIsNormalised)
{
    // An axis of length 2 must act like the unit axis. Used as given, it would enter the
    // rotation's squared axis terms four times too large.
    for (double angle : {0.3, -1.2, 2.5}) {
        MatrixR4 scaled = sample();
        scaled.PostRotate(angle, 0, 2, 0);
        MatrixR4 unit = sample();
        unit.PostRotate(angle, 0, 1, 0);
        expectNear(scaled, unit, 1e-14);
    }
}

TEST(MatrixR4, RotationsKeepLengthsHaveDeterminantOneAndUndoEachOther)
{
    // The fixed seed repeats the same trials on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> coord(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial) {
        const double angle = coord(rng) * 2.0;
        const double ux = coord(rng), uy = coord(rng), uz = coord(rng);
        // An axis this short has hardly any direction left, and PostRotate refuses one of zero
        // length.
        if (ux * ux + uy * uy + uz * uz < 1e-6) {
            continue;
        }
        MatrixR4 r = identity();
        r.PostRotate(angle, ux, uy, uz);
        // Lengths alone would not tell a rotation from a reflection, which also keeps them but has
        // determinant -1.
        EXPECT_NEAR(determinant3(r), 1.0, 1e-12);

        const Vec4 v{coord(rng), coord(rng), coord(rng), 0.0};
        const Vec4 rv = transformed(r, v);
        EXPECT_NEAR(std::hypot(rv[0], rv[1], rv[2]), std::hypot(v[0], v[1], v[2]), 1e-12);
        // The rotation axis itself stays put.
        const Vec4 axis = transformed(r, {ux, uy, uz, 0.0});
        // The axis is passed in at its original length, so this also shows that normalising it
        // does not change the scale of the result.
        EXPECT_NEAR(axis[0], ux, 1e-12);
        EXPECT_NEAR(axis[1], uy, 1e-12);
        EXPECT_NEAR(axis[2], uz, 1e-12);

        // Starting from the sample rather than the identity brings the fourth column and the
        // bottom row into the round trip.
        MatrixR4 m = sample();
        m.PostRotate(angle, ux, uy, uz);
        m.PostRotate(-angle, ux, uy, uz);
        expectNear(m, sample(), 1e-12);
    }
}

TEST(MatrixR4, PostOperationsEqualMultiplyingByTheirMatrices)
{
    // The operand's entries are set directly, so the two routes share no code under test here. The
    // order matters: with the translation on the right, m14 becomes 1.5 * 0.5 - 0.5 * 1.5 - 0.5 *
    // 2.5 + 3 = 1.75, whereas on the left it would be 3 + 0.5 * 1 = 3.5.
    MatrixR4 translate = identity();
    translate.m14 = 0.5, translate.m24 = -1.5, translate.m34 = 2.5;
    MatrixR4 viaPost = sample();
    viaPost.PostTranslate(0.5, -1.5, 2.5);
    MatrixR4 viaProduct = sample();
    viaProduct *= translate;
    expectNear(viaPost, viaProduct, 1e-14);

    MatrixR4 scale = identity();
    // m44 stays 1, so scaling changes the first three columns, bottom row included, and leaves the
    // fourth alone.
    scale.m11 = scale.m22 = scale.m33 = 0.75;
    viaPost = sample();
    viaPost.PostScale(0.75);
    viaProduct = sample();
    viaProduct *= scale;
    expectNear(viaPost, viaProduct, 1e-14);

    // A rotation about z by a known angle, written out.
    const double c = std::cos(0.7), s = std::sin(0.7);
    MatrixR4 rotate = identity();
    rotate.m11 = c, rotate.m12 = -s, rotate.m21 = s, rotate.m22 = c;
    viaPost = sample();
    viaPost.PostRotate(0.7, 0, 0, 1);
    viaProduct = sample();
    viaProduct *= rotate;
    expectNear(viaPost, viaProduct, 1e-14);
}

TEST(MatrixR4, ProductUsesTheOperandsAsTheyWereEvenWhenAliased)
{
    const MatrixR4 a = sample();
    MatrixR4 expected;
    const auto ea = entries(a);
    // Reads from the copy made by entries, so the expected product cannot be disturbed by the
    // in-place multiplication tested below.
    auto at = [&ea](int row, int col) { return ea[col * 4 + row]; };
    double out[16];
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += at(row, k) * at(k, col);
            }
            out[col * 4 + row] = sum;
        }
    }
    expected.m11 = out[0], expected.m21 = out[1], expected.m31 = out[2], expected.m41 = out[3];
    expected.m12 = out[4], expected.m22 = out[5], expected.m32 = out[6], expected.m42 = out[7];
    expected.m13 = out[8], expected.m23 = out[9], expected.m33 = out[10], expected.m43 = out[11];
    expected.m14 = out[12], expected.m24 = out[13], expected.m34 = out[14], expected.m44 = out[15];

    MatrixR4 squared = a;
    // Both operands are the object being written. The new m11 is 2.25 - 0.125 - 0.375 + 0.375 =
    // 2.125; if it were stored before m12 was worked out, m12 would be computed from 2.125 instead
    // of 1.5.
    squared *= squared;
    expectNear(squared, expected, 1e-12);
}

// xMax and yMax are half-extents on the near plane, and the expected scales are the near distance
// divided by them: 22 / 8 = 2.75 and 22 / 6 for the first case.
struct FrustumCase {
    const char* name;
    double xMax, yMax;
    double m11, m22;
};

class FrustumTest : public ::testing::TestWithParam<FrustumCase> {};

// The half-extents the camera derives for 800 x 600, 3200 x 400, 0 x 0 (taken as 1 x 1) and a
// 4 : 1 framebuffer, with the near and far planes at 22 and 38.
TEST_P(FrustumTest, MatchesGlFrustum)
{
    const FrustumCase& c = GetParam();
    MatrixR4 m = sample();  // every entry is overwritten
    m.SetFrustum(-c.xMax, c.xMax, -c.yMax, c.yMax, 22, 38);
    // All sixteen entries are compared, so the ones not set here rely on the default constructor
    // leaving them at zero.
    MatrixR4 expected;
    expected.m11 = c.m11;
    expected.m22 = c.m22;
    // With near 22 and far 38, m33 is -(38 + 22) / (38 - 22) = -3.75 and m34 is -2 * 38 * 22 / 16
    // = -104.5. Neither depends on the window size.
    expected.m33 = -3.75;
    expected.m34 = -104.5;
    // Makes w the distance in front of the eye, -z, which the perspective division then divides
    // by.
    expected.m43 = -1.0;
    expectNear(m, expected, 1e-12);
}

// In these cases yMax / xMax equals height / width, so shapes are not stretched. For 3200 x 400,
// an xMax of 8 would leave a yMax of 1; the expected extents are 2 and 16 instead.
INSTANTIATE_TEST_SUITE_P(CameraSizes, FrustumTest,
                         ::testing::Values(FrustumCase{"w800h600", 8, 6, 2.75, 22.0 / 6.0},
                                           FrustumCase{"w3200h400", 16, 2, 1.375, 11.0},
                                           FrustumCase{"w0h0", 8, 8, 2.75, 2.75},
                                           FrustumCase{"fourToOne", 8, 2, 2.75, 11.0}),
                         [](const ::testing::TestParamInfo<FrustumCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MatrixR4, AsymmetricFrustumHasItsOffCentreTerms)
{
    MatrixR4 m;
    // The window is 4 wide and 8 high at near distance 1, so the scales are 2 / 4 and 2 / 8. The
    // off-centre terms are (3 - 1) / 4 and (6 - 2) / 8, which the symmetric cases above leave at
    // zero and so cannot check.
    m.SetFrustum(-1, 3, -2, 6, 1, 5);
    EXPECT_DOUBLE_EQ(m.m11, 0.5);
    EXPECT_DOUBLE_EQ(m.m13, 0.5);
    EXPECT_DOUBLE_EQ(m.m22, 0.25);
    EXPECT_DOUBLE_EQ(m.m23, 0.5);
    EXPECT_DOUBLE_EQ(m.m33, -1.5);
    EXPECT_DOUBLE_EQ(m.m34, -2.5);
    EXPECT_DOUBLE_EQ(m.m43, -1.0);
    EXPECT_DOUBLE_EQ(m.m44, 0.0);
}

TEST(MatrixR4, DumpToFloatsKeepsColumnOrder)
{
    MatrixR4 m;
    // Numbered in column order, so element i must be i + 1. A dump by rows would put 5 in element
    // 1.
    m.m11 = 1, m.m21 = 2, m.m31 = 3, m.m41 = 4;
    m.m12 = 5, m.m22 = 6, m.m32 = 7, m.m42 = 8;
    m.m13 = 9, m.m23 = 10, m.m33 = 11, m.m43 = 12;
    m.m14 = 13, m.m24 = 14, m.m34 = 15, m.m44 = 16;
    const float* out = m.DumpToFloats();
    // The result points to the shared matrixFloats array, not to storage of its own, so it holds
    // only until the next dump.
    EXPECT_EQ(out, matrixFloats);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrixFloats[i], static_cast<float>(i + 1));
    }

    // A second dump must replace the earlier values completely. The identity is symmetric, so this
    // part says nothing about the order.
    identity().DumpToFloats();
    const float expectedIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(matrixFloats[i], expectedIdentity[i]);
    }
}

TEST(MatrixR4DeathTest, ZeroRotationAxisIsAProgrammingError)
{
    MatrixR4 m = identity();
    // The statement runs in a child process, so the abort does not end the test run. The pattern
    // is matched against what the child writes to standard error and therefore depends on the
    // wording of the condition.
    EXPECT_DEATH(m.PostRotate(1.0, 0, 0, 0), "normSq > 0.0");
}

}  // namespace
