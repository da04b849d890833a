// Micro-benchmarks: MatrixR4's operations side by side with the same double-precision
// operations in glm, one frame's seven model-view compositions, and the sphere fill against a
// memcpy of the same number of bytes (the memory-bandwidth floor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "geom/GlGeomSphere.h"
#include "geom/LinearR4.h"

namespace {

// Times matrix work in pairs, MatrixR4 against glm, and then a mesh fill against a plain copy. The
// matrix pairs start from startMatrix and startGlm, which must describe the same transform, or the
// two sides would do different work. The timed loops derive a new result from that start and hand
// it to DoNotOptimize, so the work counts as used. This array is where the glm frame benchmark
// puts its floats. The fill and the copy take their sizes from the same sphere counts, which makes
// their byte rates comparable.
float glmFloats[16];

MatrixR4 startMatrix()
{
    MatrixR4 m;
    m.MakeIdentity();
    // Setting the entry directly amounts to a translation by -30 along z because the matrix is
    // still the identity; after the rotation it would no longer be a plain substitute for
    // PostTranslate.
    m.m34 = -30.0;
    m.PostRotate(0.25, 1, 0, 0);
    return m;
}

// glm's translate and rotate multiply on the right, so the inner call comes first in the product:
// translation, then rotation, as in startMatrix.
glm::dmat4 startGlm()
{
    return glm::rotate(glm::translate(glm::dmat4(1.0), glm::dvec3(0, 0, -30)), 0.25,
                       glm::dvec3(1, 0, 0));
}

// Each iteration works from the same matrix with a changing argument, so the compiler can
// neither fold the work away nor let the values drift to infinity.
void BM_MatrixR4_PostRotate(benchmark::State& state)
{
    const MatrixR4 base = startMatrix();
    double angle = 0.0;
    for (auto _ : state) {
        // The copy is inside the timed loop because PostRotate changes its object in place, while
        // glm::rotate returns a new matrix and leaves its base alone.
        MatrixR4 m = base;
        m.PostRotate(angle, 0, 1, 0);
        benchmark::DoNotOptimize(m);
        angle += 0.001;
    }
}
BENCHMARK(BM_MatrixR4_PostRotate);

void BM_glm_rotate(benchmark::State& state)
{
    const glm::dmat4 base = startGlm();
    double angle = 0.0;
    for (auto _ : state) {
        glm::dmat4 m = glm::rotate(base, angle, glm::dvec3(0, 1, 0));
        benchmark::DoNotOptimize(m);
        angle += 0.001;
    }
}
BENCHMARK(BM_glm_rotate);

void BM_MatrixR4_PostTranslate(benchmark::State& state)
{
    const MatrixR4 base = startMatrix();
    double x = 0.0;
    for (auto _ : state) {
        MatrixR4 m = base;
        m.PostTranslate(x, 0.5, 1.2);
        benchmark::DoNotOptimize(m);
        x += 0.001;
    }
}
BENCHMARK(BM_MatrixR4_PostTranslate);

void BM_glm_translate(benchmark::State& state)
{
    const glm::dmat4 base = startGlm();
    double x = 0.0;
    for (auto _ : state) {
        glm::dmat4 m = glm::translate(base, glm::dvec3(x, 0.5, 1.2));
        benchmark::DoNotOptimize(m);
        x += 0.001;
    }
}
BENCHMARK(BM_glm_translate);

void BM_MatrixR4_PostScale(benchmark::State& state)
{
    const MatrixR4 base = startMatrix();
    double s = 0.5;
    for (auto _ : state) {
        MatrixR4 m = base;
        m.PostScale(s);
        benchmark::DoNotOptimize(m);
        s += 0.001;
    }
}
BENCHMARK(BM_MatrixR4_PostScale);

void BM_glm_scale(benchmark::State& state)
{
    const glm::dmat4 base = startGlm();
    double s = 0.5;
    for (auto _ : state) {
        // Three equal factors, to match the single uniform factor that PostScale takes.
        glm::dmat4 m = glm::scale(base, glm::dvec3(s));
        benchmark::DoNotOptimize(m);
        s += 0.001;
    }
}
BENCHMARK(BM_glm_scale);

void BM_MatrixR4_Multiply(benchmark::State& state)
{
    const MatrixR4 a = startMatrix();
    MatrixR4 b = startMatrix();
    b.PostRotate(1.0, 0, 0, 1);
    for (auto _ : state) {
        MatrixR4 m = a;
        m *= b;
        benchmark::DoNotOptimize(m);
        // A product has no angle to vary, so one translation entry of b is nudged instead. The
        // nudge is tiny: a million iterations move it by 0.001.
        b.m14 += 1e-9;
    }
}
BENCHMARK(BM_MatrixR4_Multiply);

void BM_glm_multiply(benchmark::State& state)
{
    const glm::dmat4 a = startGlm();
    glm::dmat4 b = glm::rotate(startGlm(), 1.0, glm::dvec3(0, 0, 1));
    for (auto _ : state) {
        glm::dmat4 m = a * b;
        benchmark::DoNotOptimize(m);
        // glm indexes by column first, so this is row 1, column 4, the entry called m14 on the
        // other side.
        b[3][0] += 1e-9;
    }
}
BENCHMARK(BM_glm_multiply);

// One frame's model-view matrices for the seven bodies, each converted to floats for the
// shader, built the way the scene builds them.
void BM_MatrixR4_FrameCompositions(benchmark::State& state)
{
    const MatrixR4 view = startMatrix();
    const double twoPi = 6.283185307179586;
    double day = 0.0;
    float sink = 0.0f;
    for (auto _ : state) {
        MatrixR4 m = view;
        // Rotating before translating makes an orbit: the body sits 1.2 out along an axis that has
        // already turned, one turn in 25 days.
        m.PostRotate(day / 25 * twoPi, 0, 1, 0);
        m.PostTranslate(0, 0, 1.2);
        // Adding one entry of every dump to sink makes the converted floats part of a result that
        // is used.
        sink += m.DumpToFloats()[12];
        m = view;
        // Half a turn is added, so this body stays opposite the first: at day 0 they are at z =
        // 1.2 and z = -1.2 in the view's frame.
        m.PostRotate(day / 25 * twoPi + 3.141592653589793, 0, 1, 0);
        m.PostTranslate(0, 0, 1.2);
        sink += m.DumpToFloats()[12];
        const double orbit = day / 365 * twoPi;
        MatrixR4 centre = view;
        // The orbit is a pure translation, so centre keeps the view's axes and the tilt below
        // points the same way all year. Day 0 gives (0, 0, 6), and day 91.25, a quarter turn,
        // gives (6, 0, 0).
        centre.PostTranslate(6 * std::sin(orbit), 0, std::cos(orbit) * 6);
        m = centre;
        // A tilt of -24 degrees. It must come before the spin, so that the body turns about the
        // tilted axis; the other way round, the axis itself would swing.
        m.PostRotate(-0.41887902047863906, 0, 0, 1);
        m.PostRotate(day / 7 * twoPi, 0, 1, 0);
        m.PostScale(0.75);
        sink += m.DumpToFloats()[12];
        // Kept unscaled and separate from m, because the next body is placed from it too and a
        // scale of 0.4 would shrink that body's offset.
        MatrixR4 moon = centre;
        moon.PostRotate(day * 12 / 365 * twoPi, 0, 1, 0);
        moon.PostTranslate(0, 0, 1);
        m = moon;
        m.PostScale(0.4);
        sink += m.DumpToFloats()[12];
        m = moon;
        // The offset is 0.4 long, equal to the scale of the previous body, so this centre lies on
        // the surface of a unit sphere drawn at that scale.
        m.PostTranslate(0, -0.28284271247461906, 0.28284271247461906);
        m.PostScale(0.05);
        sink += m.DumpToFloats()[12];
        m = centre;
        // Starts again from centre, leaving out the tilt, spin and scale above. The minus sign
        // reverses the direction, with 24 turns in 365 days.
        m.PostRotate(-(day * 24 / 365 * twoPi), 0, 1, 0);
        m.PostTranslate(0, 0, 1.6);
        m.PostScale(0.15);
        sink += m.DumpToFloats()[12];
        m = view;
        m.PostRotate(day / 500 * twoPi, 0, 1, 0);
        m.PostTranslate(0, 0, 7.5);
        m.PostScale(0.6);
        sink += m.DumpToFloats()[12];
        benchmark::DoNotOptimize(sink);
        day += 1.0;
    }
}
BENCHMARK(BM_MatrixR4_FrameCompositions);

void BM_glm_FrameCompositions(benchmark::State& state)
{
    const glm::dmat4 view = startGlm();
    const glm::dvec3 yAxis(0, 1, 0);
    const double twoPi = 6.283185307179586;
    double day = 0.0;
    float sink = 0.0f;
    // Like DumpToFloats: all 16 entries as floats into one array, ready for the upload.
    auto dump = [](const glm::dmat4& m) {
        const glm::mat4 single(m);
        // Both sides are 64 bytes, 16 floats of 4 bytes, so the copy fills the array exactly.
        std::memcpy(glmFloats, glm::value_ptr(single), sizeof glmFloats);
        return glmFloats[12];
    };
    for (auto _ : state) {
        glm::dmat4 m = glm::translate(glm::rotate(view, day / 25 * twoPi, yAxis), {0, 0, 1.2});
        sink += dump(m);
        m = glm::translate(glm::rotate(view, day / 25 * twoPi + 3.141592653589793, yAxis),
                           {0, 0, 1.2});
        sink += dump(m);
        const double orbit = day / 365 * twoPi;
        const glm::dmat4 centre =
            glm::translate(view, {6 * std::sin(orbit), 0, std::cos(orbit) * 6});
        // Read from the inside out: tilt, spin, scale, the same order as the separate Post calls
        // in the MatrixR4 version.
        m = glm::scale(glm::rotate(glm::rotate(centre, -0.41887902047863906, {0, 0, 1}),
                                   day / 7 * twoPi, yAxis),
                       glm::dvec3(0.75));
        sink += dump(m);
        const glm::dmat4 moon =
            glm::translate(glm::rotate(centre, day * 12 / 365 * twoPi, yAxis), {0, 0, 1});
        sink += dump(glm::scale(moon, glm::dvec3(0.4)));
        sink +=
            dump(glm::scale(glm::translate(moon, {0, -0.28284271247461906, 0.28284271247461906}),
                            glm::dvec3(0.05)));
        m = glm::scale(
            glm::translate(glm::rotate(centre, -(day * 24 / 365 * twoPi), yAxis), {0, 0, 1.6}),
            glm::dvec3(0.15));
        sink += dump(m);
        m = glm::scale(glm::translate(glm::rotate(view, day / 500 * twoPi, yAxis), {0, 0, 7.5}),
                       glm::dvec3(0.6));
        sink += dump(m);
        benchmark::DoNotOptimize(sink);
        day += 1.0;
    }
}
BENCHMARK(BM_glm_FrameCompositions);

// The sphere fill for n x n, reported as bytes written per second.
void BM_FillVboAndEbo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    GlGeomSphere sphere(n, n);
    // Three floats per vertex, for positions alone; this must agree with the stride of 3 and the
    // absent normals and texture coordinates in the fill call.
    std::vector<float> vertices(static_cast<size_t>(sphere.GetNumVertices(false)) * 3);
    // For n = 10 the fill writes 10 slices of 9 rounds of 6 indices, 540 in all.
    std::vector<unsigned int> indices(static_cast<size_t>(sphere.GetNumElements()));
    for (auto _ : state) {
        // The target is ordinary memory allocated before the loop, so the timing needs no GL
        // buffer and leaves out the allocation of these two vectors.
        sphere.FillVboAndEbo(vertices.data(), indices.data(), 0, -1, -1, 3);
        benchmark::ClobberMemory();
    }
    // Counts the size of the buffers, not the stores made: without texture coordinates the seam
    // column rewrites column 0, which for n = 10 means 9 vertices written twice.
    const auto bytes = static_cast<int64_t>(vertices.size() * sizeof(float) +
                                            indices.size() * sizeof(unsigned int));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["slices_x_stacks"] = static_cast<double>(n) * n;
}
BENCHMARK(BM_FillVboAndEbo)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000);

// The floor: copying the same number of bytes.
void BM_memcpy_SameBytes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Serves just to supply the counts; no mesh is built here.
    GlGeomSphere sphere(n, n);
    const size_t bytes = static_cast<size_t>(sphere.GetNumVertices(false)) * 3 * sizeof(float) +
                         static_cast<size_t>(sphere.GetNumElements()) * sizeof(unsigned int);
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["slices_x_stacks"] = static_cast<double>(n) * n;
}
// Keep these sizes equal to those of BM_FillVboAndEbo, or a fill result has no copy to be compared
// with.
BENCHMARK(BM_memcpy_SameBytes)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000);

}  // namespace

// Expands to the program's main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
