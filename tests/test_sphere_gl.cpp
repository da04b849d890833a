// GlGeomSphere on a real context: the buffers it creates and what they hold, the vertex array
// it describes, drawing and rebuilding, a buffer that cannot be mapped, and releasing.
#include <vector>

#include "GlTestContext.h"
#include "geom/GlGeomSphere.h"

namespace {

// Rebinds the target and leaves it at 0. The element buffer binding belongs to the bound vertex
// array, so call this for an element buffer only while no vertex array is bound, or that array
// loses its indices. A failed query returns -1, which matches no expected size.
GLint bufferSize(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    GLint size = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

// Binds and unbinds like bufferSize, with the same condition on the vertex array. The value starts
// as GL_TRUE, so a failed query counts as mapped and fails the checks that expect an unmapped
// buffer.
bool bufferMapped(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    GLint mapped = GL_TRUE;
    glGetBufferParameteriv(target, GL_BUFFER_MAPPED, &mapped);
    glBindBuffer(target, 0);
    return mapped == GL_TRUE;
}

// Takes the element count from the buffer's size in bytes: 1104 bytes read as float give 276
// values. The size query leaves the target unbound, so the buffer is bound again before the read.
template <typename T>
std::vector<T> readBuffer(GLenum target, GLuint buffer)
{
    std::vector<T> data(size_t(bufferSize(target, buffer)) / sizeof(T));
    glBindBuffer(target, buffer);
    glGetBufferSubData(target, 0, GLsizeiptr(data.size() * sizeof(T)), data.data());
    glBindBuffer(target, 0);
    return data;
}

// How many triangles one Draw sends down the pipeline.
GLuint trianglesDrawn(GlGeomSphere& sphere)
{
    GLuint query = 0;
    glGenQueries(1, &query);
    // This query counts primitives before clipping and face culling, so the result does not depend
    // on the view or on the culling state.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    sphere.Draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    // Asking for the result waits until the GPU has finished, so no polling is needed.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

// One attribute as the vertex array records it. Stride and offset are in bytes, and buffer is the
// one that was bound to GL_ARRAY_BUFFER when the attribute pointer was set.
struct AttribState {
    GLint enabled, size, type, normalized, stride;
    GLsizeiptr offset;
    GLint buffer;
};

// Reads from the vertex array bound at the time, so the caller must bind the sphere's array first.
AttribState attrib(GLuint location)
{
    AttribState s{};
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.enabled);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &s.size);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &s.type);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &s.normalized);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &s.stride);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &s.buffer);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a buffer behind the attribute, the pointer is really a byte offset into that buffer.
    s.offset = reinterpret_cast<GLsizeiptr>(pointer);
    return s;
}

using SphereGlTest = GlTest;

TEST_F(SphereGlTest, BuffersHoldExactlyWhatTheMeshGenerationWrites)
{
    GlGeomSphere sphere(10, 10);
    EXPECT_EQ(captureStdout([&] { sphere.InitializeAttribLocations(0, -1, -1); }), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_NE(sphere.GetVao(), 0u);
    // 92 vertices (two poles and 10 columns of 9) of 3 floats make 92 * 12 = 1104 bytes. The 10 *
    // 9 * 2 = 180 triangles need 540 indices of 4 bytes, 2160 in all.
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, sphere.GetVbo()), 1104);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, sphere.GetEbo()), 2160);

    std::vector<float> vertices(size_t{92} * 3);
    std::vector<unsigned int> indices(540);
    GlGeomSphere reference(10, 10);
    // The reference sphere fills plain memory and needs no GL buffers. The last argument is the
    // stride in floats, not bytes, and -1 leaves an attribute out. Both meshes come from the same
    // generation code, so they are compared exactly.
    reference.FillVboAndEbo(vertices.data(), indices.data(), 0, -1, -1, 3);
    EXPECT_EQ(readBuffer<float>(GL_ARRAY_BUFFER, sphere.GetVbo()), vertices);
    EXPECT_EQ(readBuffer<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, sphere.GetEbo()), indices);

    // Set-up leaves nothing bound behind it.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(bufferMapped(GL_ARRAY_BUFFER, sphere.GetVbo()));
    EXPECT_FALSE(bufferMapped(GL_ELEMENT_ARRAY_BUFFER, sphere.GetEbo()));
}

TEST_F(SphereGlTest, VertexArrayDescribesTheInterleavedLayout)
{
    // Strides and offsets are in bytes: 12 for the position, 12 for a normal, 8 for a texture
    // coordinate. With all three the stride is 32 and the texture coordinate starts at 24. Without
    // a normal it moves up to 12, leaving no gap. The offset of an absent attribute is not
    // compared.
    struct Case {
        int normalLoc, texLoc;
        GLint stride;
        GLsizeiptr normalOffset, texOffset;
    };
    for (const Case& c : {Case{-1, -1, 12, 0, 0}, Case{3, -1, 24, 12, 0}, Case{-1, 5, 20, 0, 12},
                          Case{3, 5, 32, 12, 24}}) {
        GlGeomSphere sphere(6, 6);
        sphere.InitializeAttribLocations(2, c.normalLoc, c.texLoc);
        // Texture coordinates add a second seam column: a 6 by 6 sphere has 32 vertices without
        // them and 37 with them.
        const int vertices = sphere.GetNumVertices(c.texLoc != -1);
        EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, sphere.GetVbo()), vertices * c.stride);

        glBindVertexArray(sphere.GetVao());
        const AttribState pos = attrib(2);
        EXPECT_TRUE(pos.enabled);
        EXPECT_EQ(pos.size, 3);
        EXPECT_EQ(pos.type, GL_FLOAT);
        EXPECT_FALSE(pos.normalized);
        EXPECT_EQ(pos.stride, c.stride);
        EXPECT_EQ(pos.offset, 0);
        EXPECT_EQ(pos.buffer, GLint(sphere.GetVbo()));
        const AttribState normal = attrib(3);
        EXPECT_EQ(bool(normal.enabled), c.normalLoc != -1);
        if (c.normalLoc != -1) {
            EXPECT_EQ(normal.size, 3);
            EXPECT_EQ(normal.stride, c.stride);
            EXPECT_EQ(normal.offset, c.normalOffset);
        }
        const AttribState tex = attrib(5);
        EXPECT_EQ(bool(tex.enabled), c.texLoc != -1);
        if (c.texLoc != -1) {
            EXPECT_EQ(tex.size, 2);
            EXPECT_EQ(tex.stride, c.stride);
            EXPECT_EQ(tex.offset, c.texOffset);
        }
        // The position was given location 2, so an enabled location 0 would mean that the
        // requested location was ignored.
        EXPECT_FALSE(attrib(0).enabled);
        GLint elementBuffer = 0;
        // This binding is stored in the vertex array, so the query shows which index buffer comes
        // with it when it is bound for drawing.
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
        EXPECT_EQ(elementBuffer, GLint(sphere.GetEbo()));
        glBindVertexArray(0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(SphereGlTest, DrawSendsEveryTriangleAndRebuildsWhenTheResolutionChanges)
{
    GlGeomSphere sphere(6, 6);
    sphere.InitializeAttribLocations(0, -1, -1);
    // 6 slices with 2 * (6 - 1) triangles each.
    EXPECT_EQ(trianglesDrawn(sphere), 60u);

    // InitializeAttribLocations is not called again: the new mesh must be in the buffers once the
    // next Draw returns, with the attribute locations given earlier.
    sphere.SetResolution(10, 10);
    EXPECT_EQ(trianglesDrawn(sphere), 180u);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, sphere.GetVbo()), 1104);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, sphere.GetEbo()), 2160);
    std::vector<unsigned int> indices(540);
    std::vector<float> vertices(size_t{92} * 3);
    sphere.FillVboAndEbo(vertices.data(), indices.data(), 0, -1, -1, 3);
    EXPECT_EQ(readBuffer<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, sphere.GetEbo()), indices);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SphereGlTest, OneStackSphereHasNoTrianglesAndNoErrors)
{
    // With one stack there are two poles and no ring between them, so 2 * 5 * 0 triangles and an
    // empty index buffer. That must not be taken for a buffer that failed to map.
    GlGeomSphere sphere(5, 1);
    EXPECT_EQ(captureStdout([&] { sphere.InitializeAttribLocations(0, -1, -1); }), "");
    EXPECT_EQ(trianglesDrawn(sphere), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A buffer that is already mapped cannot be mapped again. Give the sphere one by making its
// buffer immutable and persistently mapped: re-specifying it then fails and the mapping stays.
class UnmappableBufferTest : public GlTest, public ::testing::WithParamInterface<GLenum> {};

TEST_P(UnmappableBufferTest, IsReportedUnmappedAndDrawsNothing)
{
    const GLenum blockedTarget = GetParam();
    GlGeomSphere sphere(6, 6);
    // The first call creates the buffers that the test then tampers with. The second call below is
    // the one under test.
    sphere.InitializeAttribLocations(0, -1, -1);
    const GLuint blocked = blockedTarget == GL_ARRAY_BUFFER ? sphere.GetVbo() : sphere.GetEbo();
    const GLenum otherTarget =
        blockedTarget == GL_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    const GLuint other = blockedTarget == GL_ARRAY_BUFFER ? sphere.GetEbo() : sphere.GetVbo();

    // Bound first so that binding the element buffer touches this sphere's own vertex array.
    glBindVertexArray(sphere.GetVao());
    glBindBuffer(blockedTarget, blocked);
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT;
    // The vertices need 384 bytes and the indices 720, so 4096 is enough for either. The later
    // failure comes from the immutable, mapped storage and not from its size.
    glBufferStorage(blockedTarget, 4096, nullptr, flags);
    ASSERT_NE(glMapBufferRange(blockedTarget, 0, 4096, flags), nullptr);
    glBindVertexArray(0);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const std::string out = captureStdout([&] { sphere.InitializeAttribLocations(0, -1, -1); });
    const char* which = blockedTarget == GL_ARRAY_BUFFER ? "vertex" : "element";
    EXPECT_EQ(out, std::string("ERROR: Could not map the sphere's ") + which +
                       " buffer! The sphere will not be drawn.\n");
    // Clearing these errors lets the last check of this test see only errors raised after this
    // point.
    drainGlErrors();  // the refused reallocation and mapping
    // The buffer that could be mapped was given back.
    EXPECT_FALSE(bufferMapped(otherTarget, other));
    // Still mapped under the same name, so the sphere kept the blocked buffer and did not swap in
    // a new one.
    EXPECT_TRUE(bufferMapped(blockedTarget, blocked));
    EXPECT_EQ(trianglesDrawn(sphere), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Both targets are tried because, whichever buffer fails, the other must end up unmapped.
INSTANTIATE_TEST_SUITE_P(EitherBuffer, UnmappableBufferTest,
                         ::testing::Values(GLenum(GL_ARRAY_BUFFER),
                                           GLenum(GL_ELEMENT_ARRAY_BUFFER)),
                         [](const ::testing::TestParamInfo<GLenum>& info) {
                             return std::string(info.param == GL_ARRAY_BUFFER ? "vertex"
                                                                              : "element");
                         });

TEST_F(SphereGlTest, ReleaseDeletesTheObjectsAndInitialisingAgainWorks)
{
    GlGeomSphere sphere(6, 6);
    sphere.InitializeAttribLocations(0, -1, -1);
    // Copied before the release, since afterwards the sphere no longer gives out the old names.
    const GLuint vao = sphere.GetVao(), vbo = sphere.GetVbo(), ebo = sphere.GetEbo();
    sphere.ReleaseGlObjects();
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsBuffer(ebo));
    EXPECT_EQ(sphere.GetVao(), 0u);
    sphere.ReleaseGlObjects();  // a second release is harmless
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    sphere.InitializeAttribLocations(0, -1, -1);
    EXPECT_EQ(trianglesDrawn(sphere), 60u);
}

TEST_F(SphereGlTest, DestructorReleasesWhileTheContextIsCurrent)
{
    GLuint vao = 0, vbo = 0;
    {
        // The inner block ends the sphere's life while the window still exists. The names are
        // copied out so that they can be tested after the destructor has run.
        GlGeomSphere sphere(6, 6);
        sphere.InitializeAttribLocations(0, -1, -1);
        vao = sphere.GetVao();
        vbo = sphere.GetVbo();
    }
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
}

TEST_F(SphereGlTest, DestructorSkipsTheReleaseOnceTheContextIsGone)
{
    // Allocated on the heap so that the destructor can be run inside the capture, after the
    // context has gone.
    auto* sphere = new GlGeomSphere(6, 6);
    sphere->InitializeAttribLocations(0, -1, -1);
    glfwDestroyWindow(window);
    // The handle is dead once the window is destroyed, so it must not stay in the fixture.
    window = nullptr;
    glfwTerminate();
    // No context now: the destructor must neither crash nor call into a dead context.
    EXPECT_EQ(captureStdout([&] { delete sphere; }), "");
    ASSERT_TRUE(glfwInit());  // for TearDown
}

// Uses plain TEST without the GL fixture, so the check in Draw has to fire before any GL call. The
// message is matched as a regular expression against the standard error of the child process.
TEST(SphereGlDeathTest, DrawBeforeInitialisationIsAProgrammingError)
{
    GlGeomSphere sphere(6, 6);
    EXPECT_DEATH(sphere.Draw(),
                 "GlGeomSphere::InitializeAttribLocations must be called before rendering!");
}

}  // namespace
