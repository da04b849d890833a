// WebLines: glPolygonMode's lines in the browser, drawn the same way in every WebGL 2 browser.
// Linked into the web build only, beside WebGlue.cpp.
//
// WebGL 2 has no polygon mode. Its WEBGL_polygon_mode extension is only in desktop Chromium
// and Safari, and WebGL's own registry says not to rely on it, so it is never used. Instead:
//
// - Every buffer's contents are kept as the program writes them, when it unmaps the buffer
//   (WebGL maps write-only, so that is when they can be read).
// - A triangle draw made in line mode draws, in its place, every triangle with three corners
//   of its own, each marked with a barycentric coordinate: (1, 0, 0), (0, 1, 0), (0, 0, 1).
//   Built once per vertex array, again only when its buffers are written anew.
// - The shaders gain those coordinates: the fragment shader keeps only what lies within about
//   a pixel of its triangle's edges, with the share of the pixel that the line covers as its
//   alpha, which the canvas's multisampling turns into covered samples (alpha to coverage).
//   Lines are then about a pixel wide, each in its body's colour, with smooth edges.
// - Triangles stay triangles, so culling hides the back faces' lines, as on the desktop, and
//   the depth test hides nothing more than it does for lines.
//
// The program's own code is unchanged: these are its GL calls, under their own names, and
// they hand on to Emscripten's (kept as emscripten_gl* for code that replaces them).
#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
GLboolean emscripten_glUnmapBuffer(GLenum target);
void emscripten_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                      GLsizei stride, const void* pointer);
void emscripten_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                               const GLint* length);
}

namespace {

// The attribute location of the corners' barycentric coordinates: one the program leaves
// free (it feeds positions to 0, its colour to 1).
constexpr GLuint cornerLocation = 7;

GLenum polygonMode = GL_FILL;

// A buffer's contents as the program last wrote them, and how often it has written them.
struct Contents {
    std::vector<unsigned char> bytes;
    unsigned writes = 0;
};
std::map<GLuint, Contents> contentsOf;  // by buffer name

// Where a vertex array takes its positions (attribute 0) from.
struct Positions {
    GLuint buffer = 0;
    GLsizei stride = 0;  // bytes, never 0: a tight stride is spelled out
    std::uintptr_t offset = 0;
};
std::map<GLuint, Positions> positionsOf;  // by vertex array name

// The corners' vertex array drawn in place of a vertex array's triangles, and what it was
// built from.
struct Corners {
    GLuint vao = 0;
    GLuint vbo = 0;
    GLsizei count = 0;
    GLuint ebo = 0;
    unsigned vertexWrites = 0;
    unsigned indexWrites = 0;
};
std::map<GLuint, Corners> cornersOf;  // by vertex array name

GLuint bound(GLenum binding)
{
    GLint name = 0;
    glGetIntegerv(binding, &name);
    return static_cast<GLuint>(name);
}

// Every triangle's corners in turn, each a position and a barycentric coordinate; false if
// the program's buffers are not all known (never written through a map).
bool buildCorners(Corners& corners, const Positions& positions, GLuint ebo, GLsizei count)
{
    const auto vertices = contentsOf.find(positions.buffer);
    const auto indices = contentsOf.find(ebo);
    if (vertices == contentsOf.end() || indices == contentsOf.end() ||
        indices->second.bytes.size() < static_cast<size_t>(count) * sizeof(GLuint)) {
        return false;
    }
    const std::vector<unsigned char>& vertexBytes = vertices->second.bytes;
    std::vector<float> data;
    data.reserve(static_cast<size_t>(count) * 6);
    for (GLsizei i = 0; i < count; ++i) {
        GLuint index = 0;
        std::memcpy(&index, indices->second.bytes.data() + i * sizeof(GLuint), sizeof index);
        const size_t at = positions.offset + static_cast<size_t>(index) * positions.stride;
        float position[3] = {};
        if (at + sizeof position > vertexBytes.size()) {
            return false;
        }
        std::memcpy(position, vertexBytes.data() + at, sizeof position);
        data.insert(data.end(), position, position + 3);
        const int corner = i % 3;
        data.insert(data.end(), {corner == 0 ? 1.0F : 0.0F, corner == 1 ? 1.0F : 0.0F,
                                 corner == 2 ? 1.0F : 0.0F});
    }
    if (corners.vao == 0) {
        glGenVertexArrays(1, &corners.vao);
        glGenBuffers(1, &corners.vbo);
    }
    const GLuint arrayBuffer = bound(GL_ARRAY_BUFFER_BINDING);
    glBindVertexArray(corners.vao);
    glBindBuffer(GL_ARRAY_BUFFER, corners.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    constexpr GLsizei stride = 6 * sizeof(float);
    emscripten_glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(0);
    emscripten_glVertexAttribPointer(cornerLocation, 3, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(cornerLocation);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    corners.count = count;
    corners.ebo = ebo;
    corners.vertexWrites = vertices->second.writes;
    corners.indexWrites = indices->second.writes;
    return true;
}

// The corners to draw for the bound vertex array's triangles, built or rebuilt as needed;
// null if they cannot be built.
const Corners* cornersFor(GLuint vao, GLuint ebo, GLsizei count)
{
    const auto positions = positionsOf.find(vao);
    if (positions == positionsOf.end()) {
        return nullptr;
    }
    Corners& corners = cornersOf[vao];
    const Contents& vertices = contentsOf[positions->second.buffer];
    const Contents& indices = contentsOf[ebo];
    const bool current = corners.vao != 0 && corners.count == count && corners.ebo == ebo &&
                         corners.vertexWrites == vertices.writes &&
                         corners.indexWrites == indices.writes;
    if (!current && !buildCorners(corners, positions->second, ebo, count)) {
        return nullptr;
    }
    return &corners;
}

// Where the declarations of a shader go: after its #version line and the default precision
// that may follow it.
size_t afterHeader(const std::string& source)
{
    size_t at = source.find('\n', source.find("#version"));
    at = at == std::string::npos ? source.size() : at + 1;
    if (source.compare(at, 9, "precision") == 0) {
        const size_t end = source.find('\n', at);
        at = end == std::string::npos ? source.size() : end + 1;
    }
    return at;
}

// The vertex shader passes each corner's coordinate on.
std::string withCorners(std::string source)
{
    const size_t main = source.find("void main()");
    const size_t body = main == std::string::npos ? main : source.find('{', main);
    if (body == std::string::npos) {
        return source;
    }
    source.insert(body + 1, "\n    kelvoraBarycentric = kelvoraCorner;");
    source.insert(afterHeader(source),
                  "layout (location = " + std::to_string(cornerLocation) +
                      ") in vec3 kelvoraCorner;\nout vec3 kelvoraBarycentric;\n");
    return source;
}

// The fragment shader runs as written, then keeps only what lies near an edge, with the
// pixel's share of the line as alpha. A draw without corners (filled: the attribute is then
// its default, all zeros) is left as it was.
std::string withEdges(std::string source)
{
    const size_t out = source.find("out vec4 ");
    const size_t main = source.find("void main()");
    if (out == std::string::npos || main == std::string::npos) {
        return source;
    }
    const size_t nameStart = out + 9;
    const std::string colour = source.substr(nameStart, source.find(';', nameStart) - nameStart);
    source.replace(main, 11, "void kelvoraSurface()");
    source.insert(afterHeader(source), "in vec3 kelvoraBarycentric;\n");
    source += "void main()\n"
              "{\n"
              "    kelvoraSurface();\n"
              "    if (kelvoraBarycentric != vec3(0.0)) {\n"
              "        // How far the nearest edge is, in pixels.\n"
              "        vec3 pixels = kelvoraBarycentric / fwidth(kelvoraBarycentric);\n"
              "        float edge = min(min(pixels.x, pixels.y), pixels.z);\n"
              "        float coverage = clamp(1.0 - edge, 0.0, 1.0);\n"
              "        if (coverage <= 0.0) {\n"
              "            discard;\n"
              "        }\n"
              "        " +
              colour + ".a = coverage;\n" +
              "    }\n"
              "}\n";
    return source;
}

}  // namespace

extern "C" {

// The program asks for lines on both faces, the only mode besides filled that WebGL's own
// drawing could mean here.
void glPolygonMode(GLenum /*face*/, GLenum mode)
{
    polygonMode = mode;
}

GLboolean glUnmapBuffer(GLenum target)
{
    const GLenum binding = target == GL_ARRAY_BUFFER           ? GL_ARRAY_BUFFER_BINDING
                           : target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING
                                                               : 0;
    void* data = nullptr;
    GLint size = 0;
    if (binding != 0) {
        glGetBufferPointerv(target, GL_BUFFER_MAP_POINTER, &data);
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    }
    if (data != nullptr && size > 0) {
        Contents& contents = contentsOf[bound(binding)];
        const auto* bytes = static_cast<const unsigned char*>(data);
        contents.bytes.assign(bytes, bytes + size);
        ++contents.writes;
    }
    return emscripten_glUnmapBuffer(target);
}

void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                           GLsizei stride, const void* pointer)
{
    if (index == 0) {
        const GLsizei tight = size * static_cast<GLsizei>(sizeof(float));
        positionsOf[bound(GL_VERTEX_ARRAY_BINDING)] = {bound(GL_ARRAY_BUFFER_BINDING),
                                                       stride != 0 ? stride : tight,
                                                       reinterpret_cast<std::uintptr_t>(pointer)};
    }
    emscripten_glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    const Corners* corners = nullptr;
    const GLuint vao = bound(GL_VERTEX_ARRAY_BINDING);
    if (polygonMode == GL_LINE && mode == GL_TRIANGLES && type == GL_UNSIGNED_INT &&
        indices == nullptr) {
        corners = cornersFor(vao, bound(GL_ELEMENT_ARRAY_BUFFER_BINDING), count);
    }
    if (corners == nullptr) {
        emscripten_glDrawElements(mode, count, type, indices);
        return;
    }
    glBindVertexArray(corners->vao);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDrawArrays(GL_TRIANGLES, 0, corners->count);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glBindVertexArray(vao);
}

void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)
{
    std::string source;
    for (GLsizei i = 0; i < count; ++i) {
        if (length != nullptr && length[i] >= 0) {
            source.append(string[i], static_cast<size_t>(length[i]));
        } else {
            source.append(string[i]);
        }
    }
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    source = type == GL_VERTEX_SHADER ? withCorners(source) : withEdges(source);
    const GLchar* text = source.c_str();
    emscripten_glShaderSource(shader, 1, &text, nullptr);
}

}  // extern "C"
