// LinearR4: MatrixR4's operations (see the header for the storage and multiplication rules).
#include "LinearR4.h"

#include <cassert>
#include <cmath>

float matrixFloats[16];

void MatrixR4::MakeIdentity()
{
    *this = MatrixR4();
    m11 = m22 = m33 = m44 = 1.0;
}

void MatrixR4::SetFrustum(double left, double right, double bottom, double top, double nearDist,
                          double farDist)
{
    *this = MatrixR4();
    const double width = right - left;
    const double height = top - bottom;
    const double depth = farDist - nearDist;
    m11 = 2.0 * nearDist / width;
    m13 = (right + left) / width;
    m22 = 2.0 * nearDist / height;
    m23 = (top + bottom) / height;
    m33 = -(farDist + nearDist) / depth;
    m34 = -2.0 * farDist * nearDist / depth;
    m43 = -1.0;
}

void MatrixR4::PostTranslate(double x, double y, double z)
{
    // Only the translation column changes: it picks up x, y, z times the first three columns.
    m14 += x * m11 + y * m12 + z * m13;
    m24 += x * m21 + y * m22 + z * m23;
    m34 += x * m31 + y * m32 + z * m33;
    m44 += x * m41 + y * m42 + z * m43;
}

void MatrixR4::PostScale(double s)
{
    m11 *= s, m21 *= s, m31 *= s, m41 *= s;
    m12 *= s, m22 *= s, m32 *= s, m42 *= s;
    m13 *= s, m23 *= s, m33 *= s, m43 *= s;
}

void MatrixR4::PostRotate(double theta, double ux, double uy, double uz)
{
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double normSq = ux * ux + uy * uy + uz * uz;
    assert(normSq > 0.0);
    const double k = 1.0 / std::sqrt(normSq);
    const double x = k * ux;
    const double y = k * uy;
    const double z = k * uz;
    const double t = 1.0 - c;

    // Rodrigues' rotation matrix about the unit axis (x, y, z); its fourth row and column are
    // those of the identity.
    const double r11 = t * x * x + c, r21 = t * x * y + z * s, r31 = t * x * z - y * s;
    const double r12 = t * y * x - z * s, r22 = t * y * y + c, r32 = t * y * z + x * s;
    const double r13 = t * z * x + y * s, r23 = t * z * y - x * s, r33 = t * z * z + c;

    // this = this * R. Because R's fourth row and column are trivial, the product only mixes
    // the first three columns and leaves the translation column alone; it is the full product
    // without the multiplications by 0 and 1.
    auto row = [&](double& a1, double& a2, double& a3) {
        const double b1 = a1, b2 = a2, b3 = a3;
        a1 = b1 * r11 + b2 * r21 + b3 * r31;
        a2 = b1 * r12 + b2 * r22 + b3 * r32;
        a3 = b1 * r13 + b2 * r23 + b3 * r33;
    };
    row(m11, m12, m13);
    row(m21, m22, m23);
    row(m31, m32, m33);
    row(m41, m42, m43);
}

MatrixR4& MatrixR4::operator*=(const MatrixR4& b)
{
    // Squaring in place: b would change under our feet, so work from a copy.
    if (&b == this) {
        const MatrixR4 copy = b;
        return *this *= copy;
    }
    // Row R of the product is row R of this times each column of b; one row at a time, held
    // in locals, so every entry is computed from this as it was before the call.
    auto row = [&b](double& a1, double& a2, double& a3, double& a4) {
        const double r1 = a1, r2 = a2, r3 = a3, r4 = a4;
        a1 = r1 * b.m11 + r2 * b.m21 + r3 * b.m31 + r4 * b.m41;
        a2 = r1 * b.m12 + r2 * b.m22 + r3 * b.m32 + r4 * b.m42;
        a3 = r1 * b.m13 + r2 * b.m23 + r3 * b.m33 + r4 * b.m43;
        a4 = r1 * b.m14 + r2 * b.m24 + r3 * b.m34 + r4 * b.m44;
    };
    row(m11, m12, m13, m14);
    row(m21, m22, m23, m24);
    row(m31, m32, m33, m34);
    row(m41, m42, m43, m44);
    return *this;
}

float* MatrixR4::DumpToFloats() const
{
    const double entries[16] = {m11, m21, m31, m41, m12, m22, m32, m42,
                                m13, m23, m33, m43, m14, m24, m34, m44};
    for (int i = 0; i < 16; ++i) {
        matrixFloats[i] = static_cast<float>(entries[i]);
    }
    return matrixFloats;
}
