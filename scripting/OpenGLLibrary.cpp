/*
 * Gives AngelScript scripts the classic OpenGL calls, under the same names and types as in C.
 * RegisterOpenGLLibrary adds type aliases first, then the constants, then the functions, because
 * the engine resolves each declaration string while it registers it. Calls that take plain numbers
 * go straight to the OpenGL entry points, so their errors are OpenGL's own. Calls that would make
 * OpenGL read memory go through small wrappers that check array length or client array state
 * first. A refused call sets an exception on the running script context and returns without
 * reaching OpenGL.
 */
#include "scripting/OpenGLLibrary.h"

#include <angelscript.h>
#include <scriptarray.h>

#include <GL/gl.h>

#include <cstring>

#include "scripting/OpenGLConstants.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

// The array forms pass the array's own storage; an array shorter than the parameter needs would let OpenGL
// read past its end, so it is refused with the array's own exception and OpenGL is not called.
bool HasValuesFor(const CScriptArray& values, GLenum pname)
{
    // The count is at least 1, so an empty array fails for every pname, and the cast to unsigned
    // cannot wrap. With GL_DIFFUSE the count is 4: an array of 3 is refused, while 4 or more pass
    // and the extra elements are ignored.
    if (values.GetSize() >= static_cast<asUINT>(OpenGLParameterValueCount(pname)))
        return true;
    // There is no active context when the call doesn't come from a running script on this thread.
    // Then no exception can be set, and the false result alone stops the call.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Index out of bounds");
    // SetException does not unwind C++ code; it marks the context, and the script stops once the
    // native function has returned. The callers therefore depend on this result to skip the OpenGL
    // call.
    return false;
}

// Backs glLightfv in scripts. The elements are floats stored one after another, so the address of
// element 0 serves as the C array OpenGL expects. At(0) is reached after the length check, which
// rules out an empty array.
void ScriptLightfv(GLenum light, GLenum pname, const CScriptArray& values)
{
    if (HasValuesFor(values, pname))
        glLightfv(light, pname, static_cast<const GLfloat*>(values.At(0)));
}

// Integer counterpart of ScriptLightfv, sharing its length rule. The script array must hold 32-bit
// integers, because the cast reinterprets the storage and converts nothing; the declaration string
// with array<GLint> is what ensures this.
void ScriptLightiv(GLenum light, GLenum pname, const CScriptArray& values)
{
    if (HasValuesFor(values, pname))
        glLightiv(light, pname, static_cast<const GLint*>(values.At(0)));
}

// Uses the same count lookup as the light wrappers, since light and material parameter names share
// one table. The face value isn't checked here, so a wrong one comes back as an OpenGL error and
// not as a script exception.
void ScriptMaterialfv(GLenum face, GLenum pname, const CScriptArray& values)
{
    if (HasValuesFor(values, pname))
        glMaterialfv(face, pname, static_cast<const GLfloat*>(values.At(0)));
}

// As with ScriptLightiv, the storage is read as 32-bit integers. GL_COLOR_INDEXES needs three of
// them, GL_SHININESS one.
void ScriptMaterialiv(GLenum face, GLenum pname, const CScriptArray& values)
{
    if (HasValuesFor(values, pname))
        glMaterialiv(face, pname, static_cast<const GLint*>(values.At(0)));
}

// Scripts cannot hand OpenGL any vertex data, so an enabled client array points at memory they do not own
// (null when they enabled it themselves, which crashes the driver). Drawing from arrays is refused then.
void RefuseClientArrays()
{
    // Sets the exception without ending the caller, so a caller must itself return before it
    // draws. Outside a running script there is no context and the refusal is silent.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Vertex arrays are not available to scripts");
}

// Tells whether drawing may go ahead, and sets the script exception itself when it may not, so
// callers have nothing to report. The state is asked from OpenGL at each call and not cached,
// because scripts and the host can both change it between draws.
bool ClientArraysDisabled()
{
    // These are the six arrays that OpenGL 1.1 lets glEnableClientState switch on. An array kind
    // left out of this list would not block a draw.
    static const GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,        GL_COLOR_ARRAY,
                                     GL_INDEX_ARRAY,  GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY};
    for (GLenum array : kArrays)
        if (glIsEnabled(array))
        {
            // The first enabled array settles the matter, so the exception is set once even when
            // several are enabled.
            RefuseClientArrays();
            return false;
        }
    // With none of these enabled, glDrawArrays has no pointer from the list to follow.
    return true;
}

// One element of the arrays is only ever read from array memory, and it is called between glBegin and
// glEnd, where the enabled arrays cannot be asked for; the driver reads through null pointers even with
// every array disabled. Always refused.
void ScriptArrayElement(GLint /*i*/)
{
    // The wrapper keeps the GLint parameter so that it matches the registered declaration. Scripts
    // that use glArrayElement therefore still compile, and fail when the call is executed.
    RefuseClientArrays();
}

// Takes the place of glDrawArrays for scripts. Mode, first and count are passed on unchecked, so
// bad values such as a negative count are left for OpenGL to report through glGetError.
void ScriptDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (ClientArraysDisabled())
        glDrawArrays(mode, first, count);
}

}  // namespace

// Gives how many values OpenGL reads from the pointer for a light or material parameter name.
// HasValuesFor uses it as the minimum array length, so a number that is too small here would let
// OpenGL read beyond the script's array, and one that is too large would refuse valid calls.
int32_t OpenGLParameterValueCount(uint32_t pname)
{
    switch (pname)
    {
        // Colours take red, green, blue and alpha, and GL_POSITION takes x, y, z and w. A light
        // position given as three values is thus too short: the script must add w, with 0 for a
        // directional light and 1 for a positional one.
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_POSITION:
        case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE:
            return 4;
        // GL_SPOT_DIRECTION is a plain x, y, z vector with no w. GL_COLOR_INDEXES holds the
        // ambient, diffuse and specular indexes of a material.
        case GL_SPOT_DIRECTION:
        case GL_COLOR_INDEXES:
            return 3;
        // Covers the single-valued names such as GL_SHININESS, GL_SPOT_CUTOFF and the attenuation
        // factors. Unknown names land here too: one element is enough to pass, and OpenGL then
        // rejects the name itself. Any further name with several values needs its own case above,
        // or short arrays would get through.
        default:
            return 1;
    }
}

// Call this once per engine, after the script array add-on has been registered, because the last
// four declarations use array<T>. Registering takes addresses and makes no OpenGL call, so no
// OpenGL context is needed yet; one must be current on the thread by the time a script calls these
// functions.
void RegisterOpenGLLibrary(asIScriptEngine* e)
{
    // A library built with AS_MAX_PORTABILITY has no native calling conventions, so the
    // asCALL_CDECL registrations below could not work. The aliases and constants are skipped as
    // well, which means a script that names any of them doesn't compile on such a build.
    if (!e || std::strstr(asGetLibraryOptions(), "AS_MAX_PORTABILITY"))
        return;

    // The aliases let the declarations below repeat the C prototypes. Each must have the size and
    // signedness of the C type, since the engine lays out native arguments from the script type.
    // They must come before any declaration that uses them.
    e->RegisterTypedef("GLenum", "uint");
    // GLboolean is an unsigned byte in C, hence uint8 and not bool. AngelScript doesn't convert
    // between bool and integers, so scripts pass a number here and compare a returned GLboolean
    // with zero before using it as a condition.
    e->RegisterTypedef("GLboolean", "uint8");
    e->RegisterTypedef("GLbitfield", "uint");
    e->RegisterTypedef("GLbyte", "int8");
    e->RegisterTypedef("GLshort", "int16");
    e->RegisterTypedef("GLint", "int");
    // GLsizei is signed in C as well, so a script can pass a negative size; OpenGL answers that
    // with GL_INVALID_VALUE.
    e->RegisterTypedef("GLsizei", "int");
    e->RegisterTypedef("GLubyte", "uint8");
    e->RegisterTypedef("GLushort", "uint16");
    e->RegisterTypedef("GLuint", "uint");
    e->RegisterTypedef("GLfloat", "float");
    // The clamped types are ordinary floats and doubles to the script. Any limiting to the range 0
    // to 1 happens inside OpenGL, not when the argument is passed.
    e->RegisterTypedef("GLclampf", "float");
    e->RegisterTypedef("GLdouble", "double");
    e->RegisterTypedef("GLclampd", "double");

    // The loop variable has to be a reference: the engine keeps the address of each value and
    // scripts read through it later. A copy would leave it with the address of a dead local. For
    // the same reason the table must outlive the engine, which its static storage provides.
    for (SOpenGLConstant& constant : g_openGLConstants)
        e->RegisterGlobalProperty(constant.declaration, &constant.value);

    // From here on the declaration string is the engine's sole description of the native function.
    // It isn't compared with the C prototype, so a wrong parameter type, count or order would
    // register without complaint and pass bad arguments when called.
    e->RegisterGlobalFunction("void glAccum (GLenum op, GLfloat value) ", asFUNCTION(glAccum), asCALL_CDECL);
    e->RegisterGlobalFunction("void glAlphaFunc (GLenum func, GLclampf ref) ", asFUNCTION(glAlphaFunc),
                              asCALL_CDECL);
    // Bound to the refusing wrapper and not to the OpenGL function, although the script sees the
    // usual name.
    e->RegisterGlobalFunction("void glArrayElement (GLint i) ", asFUNCTION(ScriptArrayElement), asCALL_CDECL);
    // Between glBegin and glEnd, OpenGL accepts just a small set of calls, such as vertices,
    // colours, normals and texture coordinates. Nothing here tracks that pairing, so a script that
    // leaves a glBegin open affects whatever draws next in the same OpenGL context.
    e->RegisterGlobalFunction("void glBegin (GLenum mode) ", asFUNCTION(glBegin), asCALL_CDECL);
    // Texture names are plain numbers to the script. The functions that create or delete them work
    // through pointers and aren't registered here, so a name normally has to come from elsewhere
    // in the host.
    e->RegisterGlobalFunction("void glBindTexture (GLenum target, GLuint texture) ",
                              asFUNCTION(glBindTexture), asCALL_CDECL);
    e->RegisterGlobalFunction("void glBlendFunc (GLenum sfactor, GLenum dfactor) ", asFUNCTION(glBlendFunc),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glCallList (GLuint list) ", asFUNCTION(glCallList), asCALL_CDECL);
    e->RegisterGlobalFunction("void glClear (GLbitfield mask) ", asFUNCTION(glClear), asCALL_CDECL);
    e->RegisterGlobalFunction("void glClearAccum (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) ",
                              asFUNCTION(glClearAccum), asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glClearColor (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) ",
        asFUNCTION(glClearColor), asCALL_CDECL);
    e->RegisterGlobalFunction("void glClearDepth (GLclampd depth) ", asFUNCTION(glClearDepth), asCALL_CDECL);
    e->RegisterGlobalFunction("void glClearIndex (GLfloat c) ", asFUNCTION(glClearIndex), asCALL_CDECL);
    e->RegisterGlobalFunction("void glClearStencil (GLint s) ", asFUNCTION(glClearStencil), asCALL_CDECL);
    // The argument type sets the scale of a colour. Signed integer forms map their largest value
    // to 1.0, so 127 is full intensity here, while the float and double forms take 1.0 directly.
    // The three-component forms set alpha to 1.0.
    e->RegisterGlobalFunction("void glColor3b (GLbyte red, GLbyte green, GLbyte blue) ",
                              asFUNCTION(glColor3b), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor3d (GLdouble red, GLdouble green, GLdouble blue) ",
                              asFUNCTION(glColor3d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor3f (GLfloat red, GLfloat green, GLfloat blue) ",
                              asFUNCTION(glColor3f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor3i (GLint red, GLint green, GLint blue) ", asFUNCTION(glColor3i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor3s (GLshort red, GLshort green, GLshort blue) ",
                              asFUNCTION(glColor3s), asCALL_CDECL);
    // Unsigned forms map their full range to 0 through 1: 255 becomes 1.0 and 51 becomes 0.2. For
    // glColor3us the top value is 65535.
    e->RegisterGlobalFunction("void glColor3ub (GLubyte red, GLubyte green, GLubyte blue) ",
                              asFUNCTION(glColor3ub), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor3ui (GLuint red, GLuint green, GLuint blue) ",
                              asFUNCTION(glColor3ui), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor3us (GLushort red, GLushort green, GLushort blue) ",
                              asFUNCTION(glColor3us), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4b (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha) ",
                              asFUNCTION(glColor4b), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4d (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha) ",
                              asFUNCTION(glColor4d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4f (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) ",
                              asFUNCTION(glColor4f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4i (GLint red, GLint green, GLint blue, GLint alpha) ",
                              asFUNCTION(glColor4i), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4s (GLshort red, GLshort green, GLshort blue, GLshort alpha) ",
                              asFUNCTION(glColor4s), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4ub (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) ",
                              asFUNCTION(glColor4ub), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColor4ui (GLuint red, GLuint green, GLuint blue, GLuint alpha) ",
                              asFUNCTION(glColor4ui), asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glColor4us (GLushort red, GLushort green, GLushort blue, GLushort alpha) ",
        asFUNCTION(glColor4us), asCALL_CDECL);
    // The four flags are uint8 numbers: zero blocks writes to that component and any other value
    // allows them.
    e->RegisterGlobalFunction(
        "void glColorMask (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) ",
        asFUNCTION(glColorMask), asCALL_CDECL);
    e->RegisterGlobalFunction("void glColorMaterial (GLenum face, GLenum mode) ", asFUNCTION(glColorMaterial),
                              asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glCopyPixels (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) ",
        asFUNCTION(glCopyPixels), asCALL_CDECL);
    // The glCopyTex functions take their pixels from the current read buffer and not from a memory
    // pointer, so they can be bound directly without a length check.
    e->RegisterGlobalFunction(
        "void glCopyTexImage1D (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei "
        "width, GLint border) ",
        asFUNCTION(glCopyTexImage1D), asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glCopyTexImage2D (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei "
        "width, GLsizei height, GLint border) ",
        asFUNCTION(glCopyTexImage2D), asCALL_CDECL);
    // The Sub forms overwrite part of a texture image that already exists, starting at the given
    // offset, whereas the two functions above define a whole new image.
    e->RegisterGlobalFunction(
        "void glCopyTexSubImage1D (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei "
        "width) ",
        asFUNCTION(glCopyTexSubImage1D), asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glCopyTexSubImage2D (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint "
        "y, GLsizei width, GLsizei height) ",
        asFUNCTION(glCopyTexSubImage2D), asCALL_CDECL);
    e->RegisterGlobalFunction("void glCullFace (GLenum mode) ", asFUNCTION(glCullFace), asCALL_CDECL);
    // Deletes a consecutive block of lists: glDeleteLists(5, 3) removes 5, 6 and 7. Numbers in the
    // range that have no list are ignored.
    e->RegisterGlobalFunction("void glDeleteLists (GLuint list, GLsizei range) ", asFUNCTION(glDeleteLists),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glDepthFunc (GLenum func) ", asFUNCTION(glDepthFunc), asCALL_CDECL);
    e->RegisterGlobalFunction("void glDepthMask (GLboolean flag) ", asFUNCTION(glDepthMask), asCALL_CDECL);
    e->RegisterGlobalFunction("void glDepthRange (GLclampd near_val, GLclampd far_val) ",
                              asFUNCTION(glDepthRange), asCALL_CDECL);
    e->RegisterGlobalFunction("void glDisable (GLenum cap) ", asFUNCTION(glDisable), asCALL_CDECL);
    e->RegisterGlobalFunction("void glDisableClientState (GLenum cap) ", asFUNCTION(glDisableClientState),
                              asCALL_CDECL);
    // Goes through ScriptDrawArrays, which draws when none of the client arrays it checks is
    // enabled.
    e->RegisterGlobalFunction("void glDrawArrays (GLenum mode, GLint first, GLsizei count) ",
                              asFUNCTION(ScriptDrawArrays), asCALL_CDECL);
    e->RegisterGlobalFunction("void glDrawBuffer (GLenum mode) ", asFUNCTION(glDrawBuffer), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEdgeFlag (GLboolean flag) ", asFUNCTION(glEdgeFlag), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEnable (GLenum cap) ", asFUNCTION(glEnable), asCALL_CDECL);
    // Bound directly, so a script can enable a client array here without an error. The refusal
    // comes later, when it calls glDrawArrays.
    e->RegisterGlobalFunction("void glEnableClientState (GLenum cap) ", asFUNCTION(glEnableClientState),
                              asCALL_CDECL);
    // AngelScript accepts (void) as an empty parameter list, and the blank at the end of the
    // declaration has no meaning to its parser.
    e->RegisterGlobalFunction("void glEnd (void) ", asFUNCTION(glEnd), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEndList (void) ", asFUNCTION(glEndList), asCALL_CDECL);
    // The evaluator calls use maps whose control points OpenGL takes through a pointer, and no
    // such function is registered here. They produce output when the host has set up and enabled a
    // map.
    e->RegisterGlobalFunction("void glEvalCoord1d (GLdouble u) ", asFUNCTION(glEvalCoord1d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalCoord1f (GLfloat u) ", asFUNCTION(glEvalCoord1f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalCoord2d (GLdouble u, GLdouble v) ", asFUNCTION(glEvalCoord2d),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalCoord2f (GLfloat u, GLfloat v) ", asFUNCTION(glEvalCoord2f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalMesh1 (GLenum mode, GLint i1, GLint i2) ", asFUNCTION(glEvalMesh1),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalMesh2 (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) ",
                              asFUNCTION(glEvalMesh2), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalPoint1 (GLint i) ", asFUNCTION(glEvalPoint1), asCALL_CDECL);
    e->RegisterGlobalFunction("void glEvalPoint2 (GLint i, GLint j) ", asFUNCTION(glEvalPoint2),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glFinish (void) ", asFUNCTION(glFinish), asCALL_CDECL);
    e->RegisterGlobalFunction("void glFlush (void) ", asFUNCTION(glFlush), asCALL_CDECL);
    // The scalar fog calls suit names with one value, such as GL_FOG_DENSITY or GL_FOG_MODE.
    // GL_FOG_COLOR needs OpenGL's vector form and gives GL_INVALID_ENUM here.
    e->RegisterGlobalFunction("void glFogf (GLenum pname, GLfloat param) ", asFUNCTION(glFogf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glFogi (GLenum pname, GLint param) ", asFUNCTION(glFogi), asCALL_CDECL);
    e->RegisterGlobalFunction("void glFrontFace (GLenum mode) ", asFUNCTION(glFrontFace), asCALL_CDECL);
    // Both depth distances must be greater than zero and differ, or OpenGL reports
    // GL_INVALID_VALUE. The result multiplies the current matrix, so scripts usually load the
    // identity first to avoid stacking projections.
    e->RegisterGlobalFunction(
        "void glFrustum (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, "
        "GLdouble far_val) ",
        asFUNCTION(glFrustum), asCALL_CDECL);
    // Returns the first number of a consecutive block, or 0 on failure. If glGenLists(3) gives 5,
    // the script owns lists 5, 6 and 7 and can free them with glDeleteLists(5, 3).
    e->RegisterGlobalFunction("GLuint glGenLists (GLsizei range) ", asFUNCTION(glGenLists), asCALL_CDECL);
    // Reading an error also clears it. Calls refused by the wrappers never reach OpenGL, so they
    // show up as script exceptions and not here.
    e->RegisterGlobalFunction("GLenum glGetError (void) ", asFUNCTION(glGetError), asCALL_CDECL);
    e->RegisterGlobalFunction("void glHint (GLenum target, GLenum mode) ", asFUNCTION(glHint), asCALL_CDECL);
    e->RegisterGlobalFunction("void glIndexMask (GLuint mask) ", asFUNCTION(glIndexMask), asCALL_CDECL);
    e->RegisterGlobalFunction("void glIndexd (GLdouble c) ", asFUNCTION(glIndexd), asCALL_CDECL);
    e->RegisterGlobalFunction("void glIndexf (GLfloat c) ", asFUNCTION(glIndexf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glIndexi (GLint c) ", asFUNCTION(glIndexi), asCALL_CDECL);
    e->RegisterGlobalFunction("void glIndexs (GLshort c) ", asFUNCTION(glIndexs), asCALL_CDECL);
    e->RegisterGlobalFunction("void glIndexub (GLubyte c) ", asFUNCTION(glIndexub), asCALL_CDECL);
    // The name stack calls have an effect in GL_SELECT render mode and are ignored in the other
    // modes.
    e->RegisterGlobalFunction("void glInitNames (void) ", asFUNCTION(glInitNames), asCALL_CDECL);
    e->RegisterGlobalFunction("GLboolean glIsEnabled (GLenum cap) ", asFUNCTION(glIsEnabled), asCALL_CDECL);
    e->RegisterGlobalFunction("GLboolean glIsList (GLuint list) ", asFUNCTION(glIsList), asCALL_CDECL);
    e->RegisterGlobalFunction("GLboolean glIsTexture (GLuint texture) ", asFUNCTION(glIsTexture),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glLightModelf (GLenum pname, GLfloat param) ", asFUNCTION(glLightModelf),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glLightModeli (GLenum pname, GLint param) ", asFUNCTION(glLightModeli),
                              asCALL_CDECL);
    // Takes the single-valued names, for example GL_SPOT_CUTOFF. Colours, positions and directions
    // have to go through the array forms registered at the end.
    e->RegisterGlobalFunction("void glLightf (GLenum light, GLenum pname, GLfloat param) ",
                              asFUNCTION(glLightf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glLighti (GLenum light, GLenum pname, GLint param) ",
                              asFUNCTION(glLighti), asCALL_CDECL);
    // The 16-bit pattern is used from its lowest bit up. With 0x00FF and factor 1 a line shows 8
    // pixels and skips 8; factor 2 doubles both runs to 16.
    e->RegisterGlobalFunction("void glLineStipple (GLint factor, GLushort pattern) ",
                              asFUNCTION(glLineStipple), asCALL_CDECL);
    e->RegisterGlobalFunction("void glLineWidth (GLfloat width) ", asFUNCTION(glLineWidth), asCALL_CDECL);
    e->RegisterGlobalFunction("void glListBase (GLuint base) ", asFUNCTION(glListBase), asCALL_CDECL);
    e->RegisterGlobalFunction("void glLoadIdentity (void) ", asFUNCTION(glLoadIdentity), asCALL_CDECL);
    e->RegisterGlobalFunction("void glLoadName (GLuint name) ", asFUNCTION(glLoadName), asCALL_CDECL);
    e->RegisterGlobalFunction("void glLogicOp (GLenum opcode) ", asFUNCTION(glLogicOp), asCALL_CDECL);
    // Sets the grid that glEvalPoint and glEvalMesh step over. With un = 10, u1 = 0 and u2 = 1
    // each step is 0.1, so glEvalPoint1(3) evaluates at 0.3 and glEvalMesh1 from 0 to 10 visits 11
    // points.
    e->RegisterGlobalFunction("void glMapGrid1d (GLint un, GLdouble u1, GLdouble u2) ",
                              asFUNCTION(glMapGrid1d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glMapGrid1f (GLint un, GLfloat u1, GLfloat u2) ", asFUNCTION(glMapGrid1f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glMapGrid2d (GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) ",
        asFUNCTION(glMapGrid2d), asCALL_CDECL);
    e->RegisterGlobalFunction(
        "void glMapGrid2f (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) ",
        asFUNCTION(glMapGrid2f), asCALL_CDECL);
    // GL_SHININESS is the one name OpenGL accepts in the scalar material calls; material colours
    // need glMaterialfv or glMaterialiv.
    e->RegisterGlobalFunction("void glMaterialf (GLenum face, GLenum pname, GLfloat param) ",
                              asFUNCTION(glMaterialf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glMateriali (GLenum face, GLenum pname, GLint param) ",
                              asFUNCTION(glMateriali), asCALL_CDECL);
    e->RegisterGlobalFunction("void glMatrixMode (GLenum mode) ", asFUNCTION(glMatrixMode), asCALL_CDECL);
    // Commands that follow are recorded into the list until glEndList. Some, such as glGenLists,
    // glIsEnabled and glPixelStorei, run at once and are not recorded.
    e->RegisterGlobalFunction("void glNewList (GLuint list, GLenum mode) ", asFUNCTION(glNewList),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glNormal3b (GLbyte nx, GLbyte ny, GLbyte nz) ", asFUNCTION(glNormal3b),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glNormal3d (GLdouble nx, GLdouble ny, GLdouble nz) ",
                              asFUNCTION(glNormal3d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glNormal3f (GLfloat nx, GLfloat ny, GLfloat nz) ", asFUNCTION(glNormal3f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glNormal3i (GLint nx, GLint ny, GLint nz) ", asFUNCTION(glNormal3i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glNormal3s (GLshort nx, GLshort ny, GLshort nz) ", asFUNCTION(glNormal3s),
                              asCALL_CDECL);
    // Unlike glFrustum, the depth limits may be zero or negative. For example, glOrtho(0, 800,
    // 600, 0, -1, 1) puts the origin at the top left with y growing downwards. It also multiplies
    // the current matrix.
    e->RegisterGlobalFunction(
        "void glOrtho (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, "
        "GLdouble far_val) ",
        asFUNCTION(glOrtho), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPassThrough (GLfloat token) ", asFUNCTION(glPassThrough), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPixelStoref (GLenum pname, GLfloat param) ", asFUNCTION(glPixelStoref),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glPixelStorei (GLenum pname, GLint param) ", asFUNCTION(glPixelStorei),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glPixelTransferf (GLenum pname, GLfloat param) ",
                              asFUNCTION(glPixelTransferf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPixelTransferi (GLenum pname, GLint param) ",
                              asFUNCTION(glPixelTransferi), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPixelZoom (GLfloat xfactor, GLfloat yfactor) ", asFUNCTION(glPixelZoom),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glPointSize (GLfloat size) ", asFUNCTION(glPointSize), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPolygonMode (GLenum face, GLenum mode) ", asFUNCTION(glPolygonMode),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glPolygonOffset (GLfloat factor, GLfloat units) ",
                              asFUNCTION(glPolygonOffset), asCALL_CDECL);
    // Each pop must match an earlier push of the same kind. An extra pop raises GL_STACK_UNDERFLOW
    // if the stack is empty, but otherwise takes an entry pushed by someone else, since scripts
    // and host share the stacks of one context.
    e->RegisterGlobalFunction("void glPopAttrib (void) ", asFUNCTION(glPopAttrib), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPopClientAttrib (void) ", asFUNCTION(glPopClientAttrib), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPopMatrix (void) ", asFUNCTION(glPopMatrix), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPopName (void) ", asFUNCTION(glPopName), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPushAttrib (GLbitfield mask) ", asFUNCTION(glPushAttrib), asCALL_CDECL);
    // Client state can include which vertex arrays are enabled, so a later glPopClientAttrib may
    // switch arrays on or off without glEnableClientState. ClientArraysDisabled asks OpenGL afresh
    // and so sees such changes.
    e->RegisterGlobalFunction("void glPushClientAttrib (GLbitfield mask) ", asFUNCTION(glPushClientAttrib),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glPushMatrix (void) ", asFUNCTION(glPushMatrix), asCALL_CDECL);
    e->RegisterGlobalFunction("void glPushName (GLuint name) ", asFUNCTION(glPushName), asCALL_CDECL);
    // The position is transformed like a vertex, with z = 0 and w = 1 when omitted. If it is
    // clipped, the raster position becomes invalid and glCopyPixels draws nothing until a valid
    // one is set.
    e->RegisterGlobalFunction("void glRasterPos2d (GLdouble x, GLdouble y) ", asFUNCTION(glRasterPos2d),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos2f (GLfloat x, GLfloat y) ", asFUNCTION(glRasterPos2f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos2i (GLint x, GLint y) ", asFUNCTION(glRasterPos2i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos2s (GLshort x, GLshort y) ", asFUNCTION(glRasterPos2s),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos3d (GLdouble x, GLdouble y, GLdouble z) ",
                              asFUNCTION(glRasterPos3d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos3f (GLfloat x, GLfloat y, GLfloat z) ",
                              asFUNCTION(glRasterPos3f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos3i (GLint x, GLint y, GLint z) ", asFUNCTION(glRasterPos3i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos3s (GLshort x, GLshort y, GLshort z) ",
                              asFUNCTION(glRasterPos3s), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos4d (GLdouble x, GLdouble y, GLdouble z, GLdouble w) ",
                              asFUNCTION(glRasterPos4d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos4f (GLfloat x, GLfloat y, GLfloat z, GLfloat w) ",
                              asFUNCTION(glRasterPos4f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos4i (GLint x, GLint y, GLint z, GLint w) ",
                              asFUNCTION(glRasterPos4i), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRasterPos4s (GLshort x, GLshort y, GLshort z, GLshort w) ",
                              asFUNCTION(glRasterPos4s), asCALL_CDECL);
    e->RegisterGlobalFunction("void glReadBuffer (GLenum mode) ", asFUNCTION(glReadBuffer), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRectd (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) ",
                              asFUNCTION(glRectd), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRectf (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) ",
                              asFUNCTION(glRectf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRecti (GLint x1, GLint y1, GLint x2, GLint y2) ", asFUNCTION(glRecti),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glRects (GLshort x1, GLshort y1, GLshort x2, GLshort y2) ",
                              asFUNCTION(glRects), asCALL_CDECL);
    // The result describes the mode being left: the hit count for GL_SELECT, the number of values
    // for GL_FEEDBACK and 0 for GL_RENDER. Entering either of the first two needs a buffer set
    // beforehand, which no function registered here does.
    e->RegisterGlobalFunction("GLint glRenderMode (GLenum mode) ", asFUNCTION(glRenderMode), asCALL_CDECL);
    // The angle is in degrees, counterclockwise when the axis points at the viewer. OpenGL
    // normalizes the axis, so (0, 0, 5) turns the same way as (0, 0, 1).
    e->RegisterGlobalFunction("void glRotated (GLdouble angle, GLdouble x, GLdouble y, GLdouble z) ",
                              asFUNCTION(glRotated), asCALL_CDECL);
    e->RegisterGlobalFunction("void glRotatef (GLfloat angle, GLfloat x, GLfloat y, GLfloat z) ",
                              asFUNCTION(glRotatef), asCALL_CDECL);
    e->RegisterGlobalFunction("void glScaled (GLdouble x, GLdouble y, GLdouble z) ", asFUNCTION(glScaled),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glScalef (GLfloat x, GLfloat y, GLfloat z) ", asFUNCTION(glScalef),
                              asCALL_CDECL);
    // x and y are window coordinates of the lower left corner, counted from the bottom. The box
    // takes effect while GL_SCISSOR_TEST is enabled.
    e->RegisterGlobalFunction("void glScissor (GLint x, GLint y, GLsizei width, GLsizei height) ",
                              asFUNCTION(glScissor), asCALL_CDECL);
    e->RegisterGlobalFunction("void glShadeModel (GLenum mode) ", asFUNCTION(glShadeModel), asCALL_CDECL);
    // The mask applies to both sides of the comparison: with ref 5 and mask 3, the value compared
    // is 5 & 3 = 1 against the stored stencil value & 3.
    e->RegisterGlobalFunction("void glStencilFunc (GLenum func, GLint ref, GLuint mask) ",
                              asFUNCTION(glStencilFunc), asCALL_CDECL);
    e->RegisterGlobalFunction("void glStencilMask (GLuint mask) ", asFUNCTION(glStencilMask), asCALL_CDECL);
    e->RegisterGlobalFunction("void glStencilOp (GLenum fail, GLenum zfail, GLenum zpass) ",
                              asFUNCTION(glStencilOp), asCALL_CDECL);
    // Omitted texture coordinates default to t = 0, r = 0 and q = 1, so glTexCoord1f(s) is the
    // same as glTexCoord4f(s, 0, 0, 1). Integer forms are converted without scaling, unlike
    // integer colours.
    e->RegisterGlobalFunction("void glTexCoord1d (GLdouble s) ", asFUNCTION(glTexCoord1d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord1f (GLfloat s) ", asFUNCTION(glTexCoord1f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord1i (GLint s) ", asFUNCTION(glTexCoord1i), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord1s (GLshort s) ", asFUNCTION(glTexCoord1s), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord2d (GLdouble s, GLdouble t) ", asFUNCTION(glTexCoord2d),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord2f (GLfloat s, GLfloat t) ", asFUNCTION(glTexCoord2f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord2i (GLint s, GLint t) ", asFUNCTION(glTexCoord2i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord2s (GLshort s, GLshort t) ", asFUNCTION(glTexCoord2s),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord3d (GLdouble s, GLdouble t, GLdouble r) ",
                              asFUNCTION(glTexCoord3d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord3f (GLfloat s, GLfloat t, GLfloat r) ",
                              asFUNCTION(glTexCoord3f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord3i (GLint s, GLint t, GLint r) ", asFUNCTION(glTexCoord3i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord3s (GLshort s, GLshort t, GLshort r) ",
                              asFUNCTION(glTexCoord3s), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord4d (GLdouble s, GLdouble t, GLdouble r, GLdouble q) ",
                              asFUNCTION(glTexCoord4d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord4f (GLfloat s, GLfloat t, GLfloat r, GLfloat q) ",
                              asFUNCTION(glTexCoord4f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord4i (GLint s, GLint t, GLint r, GLint q) ",
                              asFUNCTION(glTexCoord4i), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexCoord4s (GLshort s, GLshort t, GLshort r, GLshort q) ",
                              asFUNCTION(glTexCoord4s), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexEnvf (GLenum target, GLenum pname, GLfloat param) ",
                              asFUNCTION(glTexEnvf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexEnvi (GLenum target, GLenum pname, GLint param) ",
                              asFUNCTION(glTexEnvi), asCALL_CDECL);
    // The scalar forms set GL_TEXTURE_GEN_MODE. The object and eye planes hold four values each
    // and can't be passed through these calls.
    e->RegisterGlobalFunction("void glTexGend (GLenum coord, GLenum pname, GLdouble param) ",
                              asFUNCTION(glTexGend), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexGenf (GLenum coord, GLenum pname, GLfloat param) ",
                              asFUNCTION(glTexGenf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexGeni (GLenum coord, GLenum pname, GLint param) ",
                              asFUNCTION(glTexGeni), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexParameterf (GLenum target, GLenum pname, GLfloat param) ",
                              asFUNCTION(glTexParameterf), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTexParameteri (GLenum target, GLenum pname, GLint param) ",
                              asFUNCTION(glTexParameteri), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTranslated (GLdouble x, GLdouble y, GLdouble z) ",
                              asFUNCTION(glTranslated), asCALL_CDECL);
    e->RegisterGlobalFunction("void glTranslatef (GLfloat x, GLfloat y, GLfloat z) ",
                              asFUNCTION(glTranslatef), asCALL_CDECL);
    // The two-component forms use z = 0 and w = 1. In the four-component forms further down, w
    // divides the position, so (2, 4, 6, 2) is the same point as (1, 2, 3).
    e->RegisterGlobalFunction("void glVertex2d (GLdouble x, GLdouble y) ", asFUNCTION(glVertex2d),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex2f (GLfloat x, GLfloat y) ", asFUNCTION(glVertex2f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex2i (GLint x, GLint y) ", asFUNCTION(glVertex2i), asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex2s (GLshort x, GLshort y) ", asFUNCTION(glVertex2s),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex3d (GLdouble x, GLdouble y, GLdouble z) ", asFUNCTION(glVertex3d),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex3f (GLfloat x, GLfloat y, GLfloat z) ", asFUNCTION(glVertex3f),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex3i (GLint x, GLint y, GLint z) ", asFUNCTION(glVertex3i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex3s (GLshort x, GLshort y, GLshort z) ", asFUNCTION(glVertex3s),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex4d (GLdouble x, GLdouble y, GLdouble z, GLdouble w) ",
                              asFUNCTION(glVertex4d), asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex4f (GLfloat x, GLfloat y, GLfloat z, GLfloat w) ",
                              asFUNCTION(glVertex4f), asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex4i (GLint x, GLint y, GLint z, GLint w) ", asFUNCTION(glVertex4i),
                              asCALL_CDECL);
    e->RegisterGlobalFunction("void glVertex4s (GLshort x, GLshort y, GLshort z, GLshort w) ",
                              asFUNCTION(glVertex4s), asCALL_CDECL);
    // Like the scissor box, the viewport is measured from the lower left corner of the window. A
    // negative width or height raises GL_INVALID_VALUE.
    e->RegisterGlobalFunction("void glViewport (GLint x, GLint y, GLsizei width, GLsizei height) ",
                              asFUNCTION(glViewport), asCALL_CDECL);

    // The array arrives as a reference to the script object, so the wrapper reads the script's own
    // elements and has no handle to release. GLfloat is an alias, so scripts can pass a plain
    // array<float>. This declaration needs both the alias and the array template to be known
    // already.
    e->RegisterGlobalFunction("void glLightfv(GLenum light, GLenum pname, const array<GLfloat>& ) ",
                              asFUNCTION(ScriptLightfv), asCALL_CDECL);
    // The element type in the declaration is the guard for the cast in ScriptLightiv: a script
    // that passes array<float> is stopped at compile time and its bits are not read as integers.
    e->RegisterGlobalFunction("void glLightiv(GLenum light, GLenum pname, const array<GLint>& ) ",
                              asFUNCTION(ScriptLightiv), asCALL_CDECL);
    // Arguments are matched by position, so the first one reaches ScriptMaterialfv as the face,
    // whatever name the declaration gives it.
    e->RegisterGlobalFunction("void glMaterialfv(GLenum light, GLenum pname, const array<GLfloat>& ) ",
                              asFUNCTION(ScriptMaterialfv), asCALL_CDECL);
    e->RegisterGlobalFunction("void glMaterialiv(GLenum light, GLenum pname, const array<GLint>& ) ",
                              asFUNCTION(ScriptMaterialiv), asCALL_CDECL);
}

}  // namespace Tarsk::AngelScriptEngine
