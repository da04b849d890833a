// LinearR4: the 4 x 4 double-precision matrix every transform in the demo is built from,
// and the float scratch array through which matrices reach the shaders.
//
// Conventions, stated once for the whole file:
//  - Storage is column-major, matching OpenGL: the 16 members are listed column by column,
//    and mRC is the entry in row R, column C. Column 4 holds the translation.
//  - Every Post... operation multiplies on the right: M = M * T. So in a sequence of calls,
//    the one made last acts first on a vertex (v' = M * v), as with the old glTranslate and
//    glRotate. Read a chain of calls from the bottom up to follow one vertex.
//  - Angles are in radians. Rotations are right-handed: counter-clockwise about an axis that
//    points towards the viewer.
#pragma once

#include <cassert>
#include <cmath>

class MatrixR4 {
public:
    // Plain value type, column by column. Default-constructed matrices are all zero, as the
    // camera's matrices are until they are first set.
    double m11 = 0, m21 = 0, m31 = 0, m41 = 0;
    double m12 = 0, m22 = 0, m32 = 0, m42 = 0;
    double m13 = 0, m23 = 0, m33 = 0, m43 = 0;
    double m14 = 0, m24 = 0, m34 = 0, m44 = 0;

    void MakeIdentity();

    // The perspective matrix of the classic glFrustum: the view volume is bounded by the
    // planes x = left..right and y = bottom..top at distance nearDist, out to farDist.
    void SetFrustum(double left, double right, double bottom, double top, double nearDist,
                    double farDist);

    // M = M * Translate(x, y, z).
    void PostTranslate(double x, double y, double z);

    // M = M * Scale(s), uniform in x, y and z.
    void PostScale(double s);

    // M = M * Rotate(theta, axis). The axis need not have unit length, but must not be zero.
    void PostRotate(double theta, double ux, double uy, double uz);

    // this = this * b.
    MatrixR4& operator*=(const MatrixR4& b);

    // Converts the matrix, column by column, to floats in matrixFloats and returns a pointer
    // to its first element, ready for glUniformMatrix4fv(loc, 1, GL_FALSE, ...).
    float* DumpToFloats() const;
};

// The one scratch array every DumpToFloats writes into. Its contents are valid only until
// the next DumpToFloats, so use them at once.
extern float matrixFloats[16];

// The Post... operations are defined here, inline: a frame composes them in chains, and
// inlined the compiler keeps the matrix in registers from one to the next and works out
// rotations by constant angles once, at compile time.

inline void MatrixR4::PostTranslate(double x, double y, double z)
{
    // Only the translation column changes: it picks up x, y, z times the first three columns.
    m14 += x * m11 + y * m12 + z * m13;
    m24 += x * m21 + y * m22 + z * m23;
    m34 += x * m31 + y * m32 + z * m33;
    m44 += x * m41 + y * m42 + z * m43;
}

inline void MatrixR4::PostScale(double s)
{
    m11 *= s, m21 *= s, m31 *= s, m41 *= s;
    m12 *= s, m22 *= s, m32 *= s, m42 *= s;
    m13 *= s, m23 *= s, m33 *= s, m43 *= s;
}

inline void MatrixR4::PostRotate(double theta, double ux, double uy, double uz)
{
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double normSq = ux * ux + uy * uy + uz * uz;
    assert(normSq > 0.0);
    // Unit axes, the usual case, need no normalising; skipping it changes nothing, as
    // 1 / sqrt(1) is exactly 1.
    const double k = normSq == 1.0 ? 1.0 : 1.0 / std::sqrt(normSq);
    const double x = k * ux;
    const double y = k * uy;
    const double z = k * uz;
    const double t = 1.0 - c;

    // Rodrigues' rotation matrix about the unit axis (x, y, z); its fourth row and column are
    // those of the identity. (tx, ty, tz) = t * axis and (sx, sy, sz) = s * axis are shared.
    const double tx = t * x, ty = t * y, tz = t * z;
    const double sx = s * x, sy = s * y, sz = s * z;
    const double r11 = tx * x + c, r21 = tx * y + sz, r31 = tx * z - sy;
    const double r12 = ty * x - sz, r22 = ty * y + c, r32 = ty * z + sx;
    const double r13 = tz * x + sy, r23 = tz * y - sx, r33 = tz * z + c;

    // this = this * R. Because R's fourth row and column are trivial, the product only mixes
    // the first three columns and leaves the translation column alone: each new column is a
    // combination of the old first three, which is also the form that vectorises.
    const double a11 = m11, a21 = m21, a31 = m31, a41 = m41;
    const double a12 = m12, a22 = m22, a32 = m32, a42 = m42;
    const double a13 = m13, a23 = m23, a33 = m33, a43 = m43;
    m11 = a11 * r11 + a12 * r21 + a13 * r31;
    m21 = a21 * r11 + a22 * r21 + a23 * r31;
    m31 = a31 * r11 + a32 * r21 + a33 * r31;
    m41 = a41 * r11 + a42 * r21 + a43 * r31;
    m12 = a11 * r12 + a12 * r22 + a13 * r32;
    m22 = a21 * r12 + a22 * r22 + a23 * r32;
    m32 = a31 * r12 + a32 * r22 + a33 * r32;
    m42 = a41 * r12 + a42 * r22 + a43 * r32;
    m13 = a11 * r13 + a12 * r23 + a13 * r33;
    m23 = a21 * r13 + a22 * r23 + a23 * r33;
    m33 = a31 * r13 + a32 * r23 + a33 * r33;
    m43 = a41 * r13 + a42 * r23 + a43 * r33;
}
