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
