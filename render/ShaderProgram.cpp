// ShaderProgram: the shader sources, building the program and reporting its failures.
#include "ShaderProgram.h"

#include <cstdio>
#include <vector>

#include "app/Platform.h"

GLuint sceneProgram = 0;
GLint projectionLoc = 0;
GLint modelviewLoc = 0;

// The shader texts read best one GLSL line to a C++ line. The first line is the GLSL version
// (3.30 core on the desktop, ES 3.00 in the browser).
// clang-format off
const char* const vertexShaderSource =
    KELVORA_GLSL_VERSION
    "layout (location = 0) in vec3 vertPos;\n"
    "layout (location = 1) in vec3 vertColor;\n"
    "out vec3 theColor;\n"
    "uniform mat4 projectionMatrix;\n"
    "uniform mat4 modelviewMatrix;\n"
    "void main()\n"
    "{\n"
    "   gl_Position = projectionMatrix * modelviewMatrix * vec4(vertPos.x, vertPos.y, vertPos.z, 1.0);\n"
    "   theColor = vertColor;\n"
    "}\n";

const char* const fragmentShaderSource =
    KELVORA_GLSL_VERSION
    "in vec3 theColor;\n"
    "out vec4 FragColor;\n"
    "void main()\n"
    "{\n"
    "    FragColor = vec4(theColor, 1.0f);\n"
    "}\n";
// clang-format on

namespace {

// Reads an info log of the reported length into a string that is always terminated, even
// when the driver reports no log at all.
template <typename GetLog>
std::vector<char> readInfoLog(GLint logLength, GetLog getLog)
{
    std::vector<char> log(static_cast<size_t>(logLength > 0 ? logLength : 0) + 1, '\0');
    if (logLength > 0) {
        getLog(logLength, log.data());
    }
    log.back() = '\0';
    return log;
}

GLuint compileShader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    verifyShaderCompiled(shader);
    return shader;
}

}  // namespace

void setupShaderProgram()
{
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource);

    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    verifyProgramLinked(program);

    // The linked program keeps what it needs; the shader objects are only flagged for deletion
    // while attached, and go with the program.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);

    sceneProgram = program;
    projectionLoc = glGetUniformLocation(program, "projectionMatrix");
    modelviewLoc = glGetUniformLocation(program, "modelviewMatrix");
}

GLuint verifyShaderCompiled(GLuint shader)
{
    if (!glIsShader(shader)) {
        printf("ERROR: Not a shader! Possibly an allocation error.\n");
        return 0;
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        return shader;
    }
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    const std::vector<char> log = readInfoLog(logLength, [shader](GLint length, char* out) {
        glGetShaderInfoLog(shader, length, nullptr, out);
    });
    printf("ERROR::Shader compilation failed!\n%s\n", log.data());
    return 0;
}

void verifyProgramLinked(GLuint program)
{
    if (!glIsProgram(program)) {
        printf("ERROR: Not a shader program! Possibly an allocation error.\n");
        return;
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
        return;
    }
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    const std::vector<char> log = readInfoLog(logLength, [program](GLint length, char* out) {
        glGetProgramInfoLog(program, length, nullptr, out);
    });
    printf("ERROR::Shader program link failed!\n%s\n", log.data());
}
