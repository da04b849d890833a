// LinearR4: the MatrixR4 operations not defined inline in the header (see the header for the
// storage and multiplication rules), and the scratch array for the shaders.
#include "LinearR4.h"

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
