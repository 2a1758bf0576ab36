// The script OpenGL library drawing in a bare GLX context on a window of the test's private X server.

#include <gtest/gtest.h>

#include <angelscript.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MemMessageLog.h"
#include "scripting/ASEngine.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AngelScriptEngine;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace
{

// Runs script text through the engine and checks the effect by calling OpenGL directly from C++,
// as both work on the one context that SetUp makes current. Each test gets its own engine and
// message log, while the window and context are shared. OpenGL state therefore outlives a test:
// SetUp resets only the viewport and two matrices, and a test sets or clears whatever else it
// relies on. Pixels, light and material values, and logged messages serve as evidence.
constexpr int kSize = 64;

// One window and context for the whole test program: Mesa's driver keeps some memory until the process
// ends, and it stays reachable this way.
struct SGLWindow
{
    Display* display = nullptr;
    Window window = 0;
    GLXContext context = nullptr;
};

// Returns null when there is no server, display or matching visual, and stores nothing then, so
// the next call tries again. A failed context creation still yields a window, which is why SetUp
// checks the context separately.
SGLWindow* OpenGLWindow()
{
    static SGLWindow* s_window = nullptr;
    if (s_window)
        return s_window;
    const char* name = ::TarskTest::EnsureXvfb();
    Display* display = name ? XOpenDisplay(name) : nullptr;
    if (!display)
        return nullptr;
    // GLX_RGBA stands alone, each size is followed by its value, and None ends the list. Without
    // GLX_DOUBLEBUFFER the visual is single-buffered, so drawing can be read back without swapping
    // buffers.
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual)
        return nullptr;
    XSetWindowAttributes windowAttributes = {};
    // A window needs a colormap made for its own visual; one inherited from a root window with
    // another visual would make XCreateWindow fail with BadMatch.
    windowAttributes.colormap =
        XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    s_window = new SGLWindow;
    s_window->display = display;
    s_window->window =
        XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, kSize, kSize, 0, visual->depth,
                      InputOutput, visual->visual, CWColormap, &windowAttributes);
    XMapWindow(display, s_window->window);
    XSync(display, False);
    s_window->context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    return s_window;
}

class OpenGLLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        SGLWindow* window = OpenGLWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->context, nullptr);
        // OpenGL calls act on the calling thread's current context, so this must precede the state
        // calls below and every script run.
        ASSERT_TRUE(glXMakeCurrent(window->display, window->window, window->context));
        glViewport(0, 0, kSize, kSize);
        // With both matrices identity, vertex coordinates from -1 to 1 span the whole window,
        // which the pixel and light position checks depend on.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        ASSERT_TRUE(m_engine.CreateEngine(&m_log));
        ASSERT_TRUE(m_engine.ImportLibrary("OpenGL"));
    }

    void TearDown() override { m_engine.ReleaseEngine(); }

    // False means either that the text did not compile or that its run failed; the log tells
    // which. Messages add up over several calls until a test clears the log.
    bool Run(const std::string& code)
    {
        IASScript* script = m_engine.CreateScript(code.c_str(), &m_log, "gl", 0);
        if (!script)
            return false;
        const bool result = script->Execute(&m_log);
        delete script;
        return result;
    }

    std::string Messages() const
    {
        std::string all;
        for (int32_t i = 0; i < m_log.GetRecords().GetSize(); ++i)
            all += std::string(m_log.GetRecords()[i].text.GetCString()) + "\n";
        return all;
    }

    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test, made on each record separately.
    bool Logged(const std::string& prefix) const
    {
        for (int32_t i = 0; i < m_log.GetRecords().GetSize(); ++i)
            if (std::string(m_log.GetRecords()[i].text.GetCString()).rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    CMemMessageLog m_log;
    CASEngine m_engine;
};

void SavePicture(const std::vector<uint8_t>& rgba, const char* name)
{
    const char* folder = ::TarskTest::GetPngOutputFolder();
    if (!folder)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    uint8_t* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so they are addressed by stride and not by kSize * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // OpenGL rows go upwards, the picture's downwards.
            const uint8_t* source = &rgba[((kSize - 1 - y) * kSize + x) * 4];
            // Cairo's RGB24 pixel is a 32-bit word in native byte order with red in bits 16 to 23:
            // 255, 128, 0 becomes 0xFF8000. Alpha is dropped.
            uint32_t pixel = (uint32_t(source[0]) << 16) | (uint32_t(source[1]) << 8) | source[2];
            std::memcpy(data + y * stride + x * 4, &pixel, 4);
        }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, (std::string(folder) + "/" + name).c_str());
    cairo_surface_destroy(surface);
}

}  // namespace

TEST_F(OpenGLLibraryTest, ALineScriptDrawsALine)
{
    // Height 0.01 maps to (0.01 + 1) * 32 = 32.32, inside pixel row 32. Height 0 would give 32.0,
    // right on the edge between two rows, where rounding decides which one is lit.
    ASSERT_TRUE(
        Run("glClearColor(0, 0, 0, 1);\n"
            "glClear(GL_COLOR_BUFFER_BIT);\n"
            "glColor3f(1, 1, 1);\n"
            "glBegin(GL_LINES);\n"
            "glVertex3f(-1, 0.01, 0);\n"
            "glVertex3f(1, 0.01, 0);\n"
            "glEnd();\n"
            "glFinish();\n"))
        << Messages();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    SavePicture(pixels, "script_gl_line.png");

    // One full row is white, every other row black.
    int whiteRows = 0;
    for (int y = 0; y < kSize; ++y)
    {
        int white = 0;
        // Only the red byte is counted, which is enough to tell white from black.
        for (int x = 0; x < kSize; ++x)
            white += pixels[(y * kSize + x) * 4] == 255;
        if (white == kSize)
            ++whiteRows;
        else
            EXPECT_EQ(white, 0) << "row " << y;
    }
    EXPECT_EQ(whiteRows, 1);
}

TEST_F(OpenGLLibraryTest, FunctionsReturnTheirResults)
{
    struct SCase
    {
        const char* body;
        int expected;
    };
    // Order matters, since the cases share one context: the second turns off the lighting the
    // first enabled, and the fourth clears the error it raises by reading it. glRenderMode returns
    // 0 because the mode being left is GL_RENDER too.
    const SCase cases[] = {
        {"glEnable(GL_LIGHTING); return glIsEnabled(GL_LIGHTING);", 1},
        {"glDisable(GL_LIGHTING); return glIsEnabled(GL_LIGHTING);", 0},
        {"return glGetError() == GL_NO_ERROR ? 1 : 0;", 1},
        {"glEnable(12345); return glGetError() == GL_INVALID_ENUM ? 1 : 0;", 1},
        {"GLuint list = glGenLists(1); glNewList(list, GL_COMPILE); glEndList();"
         " bool ok = glIsList(list) == GL_TRUE && glIsList(list + 1000) == GL_FALSE;"
         " glDeleteLists(list, 1); return ok ? 1 : 0;",
         1},
        {"return glRenderMode(GL_RENDER);", 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        IASScript* script = m_engine.CreateEvalScript(c.body, AngelScript::asTYPEID_INT32, &m_log);
        ASSERT_NE(script, nullptr) << Messages();
        // No case expects -1, so an evaluation that writes no result cannot pass by accident.
        int value = -1;
        EXPECT_TRUE(script->Evaluate(&value, AngelScript::asTYPEID_INT32, &m_log)) << Messages();
        EXPECT_EQ(value, c.expected);
        delete script;
    }
}

TEST_F(OpenGLLibraryTest, ArrayFormsPassTheArrayOrRefuseAShortOne)
{
    struct SCase
    {
        const char* code;
        GLenum pname;
        bool accepted;
        float expected[4];
    };
    // The length needed depends on the parameter: three values are too few for GL_DIFFUSE, which
    // takes four, but enough for GL_SPOT_DIRECTION, and GL_SPOT_CUTOFF takes one.
    const SCase cases[] = {
        {"array<GLfloat> p = {1, 2, 3, 4}; glLightfv(GL_LIGHT0, GL_POSITION, p);",
         GL_POSITION,
         true,
         {1, 2, 3, 4}},
        {"array<GLfloat> p = {1, 2}; glLightfv(GL_LIGHT0, GL_POSITION, p);", GL_POSITION, false, {}},
        {"array<GLfloat> p; glLightfv(GL_LIGHT0, GL_POSITION, p);", GL_POSITION, false, {}},
        {"array<GLfloat> p = {0.5, 0.25, 0.125}; glLightfv(GL_LIGHT0, GL_DIFFUSE, p);",
         GL_DIFFUSE,
         false,
         {}},
        {"array<GLfloat> p = {0, 1, 0}; glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, p);",
         GL_SPOT_DIRECTION,
         true,
         {0, 1, 0}},
        {"array<GLint> p = {0, 1}; glLightiv(GL_LIGHT0, GL_SPOT_DIRECTION, p);",
         GL_SPOT_DIRECTION,
         false,
         {}},
        {"array<GLint> p = {45}; glLightiv(GL_LIGHT0, GL_SPOT_CUTOFF, p);", GL_SPOT_CUTOFF, true, {45}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Known values before the call, to see that a refused call changed nothing.
        const GLfloat before[4] = {9, 9, 9, 9};
        // OpenGL transforms a light position by the modelview matrix when it is set; that matrix
        // is identity here, so the 9s read back unchanged.
        glLightfv(GL_LIGHT0, GL_POSITION, before);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, before);
        glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, before);
        glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 90);
        // Logged looks through all records, so an exception left from an earlier case would be
        // taken for this one's.
        m_log.Clear();

        EXPECT_EQ(Run(c.code), c.accepted) << Messages();
        EXPECT_EQ(Logged("Exception: Index out of bounds"), !c.accepted) << Messages();
        GLfloat after[4] = {};
        glGetLightfv(GL_LIGHT0, c.pname, after);
        if (c.accepted)
        {
            const int count = c.pname == GL_SPOT_CUTOFF ? 1 : c.pname == GL_SPOT_DIRECTION ? 3 : 4;
            for (int i = 0; i < count; ++i)
                EXPECT_FLOAT_EQ(after[i], c.expected[i]) << i;
        }
        else
            EXPECT_FLOAT_EQ(after[0], 9);
    }
    // A refused call must not have reached OpenGL with bad arguments either, so no error may be
    // pending after all the cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLLibraryTest, MaterialArrayFormsReachOpenGL)
{
    ASSERT_TRUE(
        Run("array<GLfloat> c = {0.25, 0.5, 0.75, 1}; glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c);"
            "array<GLint> s = {12}; glMaterialiv(GL_FRONT, GL_SHININESS, s);"))
        << Messages();
    GLfloat diffuse[4] = {};
    // GL_AMBIENT_AND_DIFFUSE can be set but not queried, so the diffuse half is read back.
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[1], 0.5f);
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 12.0f);

    m_log.Clear();
    EXPECT_FALSE(Run("array<GLfloat> c = {1, 1, 1}; glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c);"));
    EXPECT_TRUE(Logged("Exception: Index out of bounds")) << Messages();
}

TEST_F(OpenGLLibraryTest, DrawingFromClientArraysIsRefused)
{
    // Scripts cannot set array pointers: an enabled array would make OpenGL read memory nobody gave it.
    struct SCase
    {
        const char* code;
        bool runs;
    };
    // glDrawArrays runs as long as no array is enabled, whereas glArrayElement is refused even
    // then, as the second case shows.
    const SCase cases[] = {
        {"glDrawArrays(GL_TRIANGLES, 0, 3); glFinish();", true},
        {"glBegin(GL_POINTS); glArrayElement(5); glEnd();", false},
        {"glEnableClientState(GL_VERTEX_ARRAY); glDrawArrays(GL_TRIANGLES, 0, 3);", false},
        {"glEnableClientState(GL_COLOR_ARRAY); glBegin(GL_POINTS); glArrayElement(5); glEnd();", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        m_log.Clear();
        EXPECT_EQ(Run(c.code), c.runs) << Messages();
        EXPECT_EQ(Logged("Exception: Vertex arrays are not available to scripts"), !c.runs) << Messages();
        // This comes first because glGetError is not allowed between glBegin and glEnd. Where no
        // glBegin is open, glEnd raises an error itself, which the glGetError below removes.
        glEnd();  // a script stopped between glBegin and glEnd leaves OpenGL inside them
        // The context keeps enabled arrays after the script ends, and one left on would change the
        // outcome of the next case.
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glGetError();
    }
}
