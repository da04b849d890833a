// reportGlErrors against a real context: errors provoked for real, their printed names, and
// the name lookup for every code the table knows and one it does not.
#include <cstring>
#include <functional>

#include "GlTestContext.h"
#include "app/GlErrors.h"

namespace {

// name does two jobs: it is the text expected in the printed line and, through the name generator
// below, the suffix of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ProvokedError {
    const char* name;
    std::function<void()> provoke;
};

class GlErrorTest : public GlTest, public ::testing::WithParamInterface<ProvokedError> {};

TEST_P(GlErrorTest, PrintsTheErrorByNameAndEmptiesTheQueue)
{
    const ProvokedError& e = GetParam();
    // SetUp has already drained the error queue, so what reportGlErrors finds here comes from this
    // call alone.
    e.provoke();
    bool result = false;
    const std::string out = captureStdout([&] { result = reportGlErrors(); });
    EXPECT_TRUE(result);
    // The whole output is compared, so a provocation that also raised a second kind of error would
    // fail here.
    EXPECT_EQ(out, std::string("OpenGL ERROR: ") + e.name + ".\n");

    // Starts as the opposite of the expected value, so the false checked below has to come from
    // the second call.
    bool again = true;
    EXPECT_EQ(captureStdout([&] { again = reportGlErrors(); }), "");
    EXPECT_FALSE(again);
}

// Each provocation is a call for which OpenGL defines that error.
INSTANTIATE_TEST_SUITE_P(
    Provoked, GlErrorTest,
    ::testing::Values(ProvokedError{"GL_INVALID_ENUM", [] { glEnable(0x1234); }},
                      ProvokedError{"GL_INVALID_VALUE", [] { glViewport(0, 0, -1, -1); }},
                      ProvokedError{"GL_INVALID_OPERATION",
                                    [] {
                                        // A shader object is not a program.
                                        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
                                        // The name has to belong to a real shader: for a name
                                        // OpenGL never handed out, glUseProgram raises
                                        // GL_INVALID_VALUE instead.
                                        glUseProgram(shader);
                                    }},
                      ProvokedError{"GL_INVALID_FRAMEBUFFER_OPERATION",
                                    [] {
                                        // A framebuffer with no attachment is incomplete.
                                        GLuint fbo = 0;
                                        glGenFramebuffers(1, &fbo);
                                        // The name becomes a framebuffer object only when it is
                                        // first bound. The binding can stay, because SetUp makes a
                                        // new context for the next test.
                                        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                                        glClear(GL_COLOR_BUFFER_BIT);
                                    }},
                      ProvokedError{"GL_STACK_UNDERFLOW", [] { glPopMatrix(); }},
                      ProvokedError{"GL_STACK_OVERFLOW",
                                    [] {
                                        GLint depth = 0;
                                        glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
                                        // The stack starts with one matrix on it, so depth - 1
                                        // pushes fill it and the next one overflows. With a depth
                                        // of 32, the 33 pushes here fail at the 32nd and 33rd, yet
                                        // the error is recorded once until glGetError reads it, so
                                        // one line is printed.
                                        for (GLint i = 0; i <= depth; ++i) {
                                            glPushMatrix();
                                        }
                                    }}),
    [](const ::testing::TestParamInfo<ProvokedError>& info) {
        return std::string(info.param.name);
    });

TEST_F(GlTest, ReportsNothingWhenNoErrorIsQueued)
{
    bool result = true;
    EXPECT_EQ(captureStdout([&] { result = reportGlErrors(); }), "");
    EXPECT_FALSE(result);
}

TEST(GlErrorNames, EveryCodeMapsToItsNameAndUnknownCodesToTheFirstEntry)
{
    // The known codes run without a gap from 0x0500 to 0x0507. 0x04FF and 0x0508 lie just outside
    // the two ends and catch an off-by-one range check, while 0x8031 lies far beyond it.
    const struct {
        GLenum code;
        const char* name;
    } table[] = {
        {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},
        {0x0502, "GL_INVALID_OPERATION"},
        {0x0503, "GL_STACK_OVERFLOW"},
        {0x0504, "GL_STACK_UNDERFLOW"},
        {0x0505, "GL_OUT_OF_MEMORY"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0x0507, "GL_CONTEXT_LOST"},
        {0x0508, "Unknown OpenGL error"},
        {0x04FF, "Unknown OpenGL error"},
        {0x8031, "Unknown OpenGL error"},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(glErrorNames[glErrorIndex(row.code)], row.name) << std::hex << row.code;
    }
    // strlen leaves out the terminating null, so the strict comparison keeps one character of the
    // width free for it.
    for (const auto& name : glErrorNames) {
        EXPECT_LT(std::strlen(name), size_t(glErrorNameWidth));
    }
}

}  // namespace
