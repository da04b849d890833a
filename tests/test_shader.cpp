// The scene's shader program built by the real driver, and the reports of a failed compile
// or link, including the ones whose log is empty.
#include "GlTestContext.h"
#include "render/ShaderProgram.h"

namespace {

using ShaderTest = GlTest;

TEST_F(ShaderTest, BuildsALinkedProgramWithBothUniformsAndPrintsNothing)
{
    // The capture also runs the set-up, so it must come first: the program and the two uniform
    // locations checked below are read only after this call.
    EXPECT_EQ(captureStdout(setupShaderProgram), "");
    ASSERT_TRUE(glIsProgram(sceneProgram));
    GLint linked = GL_FALSE;
    glGetProgramiv(sceneProgram, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    EXPECT_EQ(projectionLoc, glGetUniformLocation(sceneProgram, "projectionMatrix"));
    EXPECT_EQ(modelviewLoc, glGetUniformLocation(sceneProgram, "modelviewMatrix"));
    // An unknown or inactive uniform gives -1 on both sides of the comparisons above, which would
    // then still hold. Requiring 0 or more rules that out.
    EXPECT_GE(projectionLoc, 0);
    EXPECT_GE(modelviewLoc, 0);
    EXPECT_NE(projectionLoc, modelviewLoc);
    EXPECT_EQ(glGetAttribLocation(sceneProgram, "vertPos"), GLint(vertPosLocation));
    EXPECT_EQ(glGetAttribLocation(sceneProgram, "vertColor"), GLint(vertColorLocation));

    // The shader objects were flagged for deletion and went with nothing but the program.
    GLint attached = 0;
    // Deleting a shader that is still attached only flags it, and it stays attached until it is
    // detached or its program goes. The count is therefore still 2.
    glGetProgramiv(sceneProgram, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderTest, FailedCompilePrintsTheDriversLog)
{
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = "#version 330 core\nvoid main() { this is not glsl; }\n";
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // The length includes the terminating null, so 1 would mean an empty log.
    ASSERT_GT(logLength, 1);
    std::string log(size_t(logLength), '\0');
    glGetShaderInfoLog(shader, logLength, nullptr, &log[0]);
    // Drops the terminator and whatever follows it. Left in, the embedded null would make the
    // expected string differ from the printed text.
    log.resize(log.find('\0'));

    // Starts as the success value, so the 0 expected below can only come from the call.
    GLuint result = shader;
    const std::string out = captureStdout([&] { result = verifyShaderCompiled(shader); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(out, "ERROR::Shader compilation failed!\n" + log + "\n");
}

TEST_F(ShaderTest, CompiledShaderIsReturnedSilently)
{
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &vertexShaderSource, nullptr);
    glCompileShader(shader);
    GLuint result = 0;
    EXPECT_EQ(captureStdout([&] { result = verifyShaderCompiled(shader); }), "");
    EXPECT_EQ(result, shader);
}

// A shader never compiled, and a program never linked, report failure with a log length of
// 0: the message is printed with an empty log.
TEST_F(ShaderTest, FailuresWithAnEmptyLogPrintAnEmptyLog)
{
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    GLint logLength = -1;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // The expected text below holds only where the driver reports no log at all, so the test stops
    // here otherwise. Starting from -1 keeps a failed query from passing as 0.
    ASSERT_EQ(logLength, 0);
    EXPECT_EQ(captureStdout([&] { verifyShaderCompiled(shader); }),
              "ERROR::Shader compilation failed!\n\n");

    const GLuint program = glCreateProgram();
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    ASSERT_EQ(logLength, 0);
    EXPECT_EQ(captureStdout([&] { verifyProgramLinked(program); }),
              "ERROR::Shader program link failed!\n\n");
}

TEST_F(ShaderTest, FailedLinkPrintsTheDriversLog)
{
    // A shader without main compiles, but a program cannot link without one.
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const char* source = "#version 330 core\nvoid notMain() {}\n";
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // Starts as GL_TRUE so that a query that writes nothing fails the assertion below.
    GLint linked = GL_TRUE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_FALSE(linked);
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // At least one character is kept, so that taking its address and searching for the null also
    // work for a log length of 0. The string then shrinks to empty.
    std::string log(size_t(logLength > 0 ? logLength : 1), '\0');
    glGetProgramInfoLog(program, logLength, nullptr, &log[0]);
    log.resize(log.find('\0'));

    EXPECT_EQ(captureStdout([&] { verifyProgramLinked(program); }),
              "ERROR::Shader program link failed!\n" + log + "\n");
}

TEST_F(ShaderTest, NamesThatAreNotShadersOrProgramsAreReported)
{
    // Shaders and programs share one set of names, so each name here is a real object of the wrong
    // kind, not an unused number.
    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    GLuint result = 1;
    EXPECT_EQ(captureStdout([&] { result = verifyShaderCompiled(program); }),
              "ERROR: Not a shader! Possibly an allocation error.\n");
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(captureStdout([&] { verifyProgramLinked(shader); }),
              "ERROR: Not a shader program! Possibly an allocation error.\n");
    // 0 is what glCreateShader returns when it fails.
    EXPECT_EQ(captureStdout([&] { verifyShaderCompiled(0); }),
              "ERROR: Not a shader! Possibly an allocation error.\n");
}

}  // namespace
