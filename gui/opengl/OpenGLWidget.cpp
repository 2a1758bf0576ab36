/*
 * Turns mouse gestures into a camera of three angles and three offsets and draws the scene through
 * it. The mouse target passes drags, wheel steps and resets to the widget, which changes
 * m_Rotation or m_Translation, asks for a repaint and notifies the matching events; Render then
 * rebuilds the modelview matrix from those same fields. Drag reads the viewport and projection
 * back from the context, so Reshape must have set them. BuildRotationMatrix and
 * DecomposeRotationMatrix have to stay inverse to each other, or a drag would make the scene jump.
 */
#include "gui/opengl/OpenGLWidget.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace Tarsk::GUI::OpenGL
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;

namespace
{

const double kGLDegreesToRadians = 0.017453292519943295;
const double kOneOverPi = 0.3183098861837907;
// Below this a trackball vector or axis counts as zero.
const double kTrackballEpsilon = 4.37114e-05;
const float kMinWheelZ = -10.0f;
const float kMaxWheelZ = 0.0f;

const GLdouble kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Runs the capture's begin and end around a gesture, also on an early return.
class CGesture
{
public:
    explicit CGesture(Tarsk::Core::ICapture& capture) : m_Capture(capture) { m_Capture.BeginCapture(); }
    ~CGesture() { m_Capture.EndCapture(); }

private:
    Tarsk::Core::ICapture& m_Capture;
};

// Computes a times b for matrices stored by columns, as OpenGL keeps them: row r of column c is at
// 4 * c + r. The output must not be one of the inputs, which are still read while it is written.
void Multiply(const float a[16], const float b[16], float out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
}

}  // namespace

// Mouse target -------------------------------------------------------------------------------------------

COpenGLWidget::CMouseTarget::CMouseTarget(IMouseTarget* pParent, COpenGLWidget* pWidget)
    : Tarsk::GUI::CMouseTarget(pParent), m_pWidget(pWidget)
{
}

void COpenGLWidget::CMouseTarget::OnLeftButtonDown(const IMouseEvent& event)
{
    // Stays open until the button is released, so that all steps of one drag fall into a single
    // capture.
    m_pWidget->m_Capture.BeginCapture();
    m_LastPosition = event.GetPosition();
    m_bDragging = true;
}

void COpenGLWidget::CMouseTarget::OnLeftButtonUp(const IMouseEvent&)
{
    m_bDragging = false;
    m_pWidget->m_Capture.EndCapture();
}

void COpenGLWidget::CMouseTarget::OnRightButtonDown(const IMouseEvent&)
{
    CGesture gesture(m_pWidget->m_Capture);
    m_pWidget->ResetView();
}

void COpenGLWidget::CMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    CGesture gesture(m_pWidget->m_Capture);
    m_pWidget->OnWheel(event.GetWheelDelta(), event.IsModifierKeyDown(ModifierShift));
}

void COpenGLWidget::CMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    // Without a preceding left press there is no valid last position to measure from.
    if (!m_bDragging)
        return;
    const C2DPoint position = event.GetPosition();
    const bool bPan = event.IsModifierKeyDown(ModifierControl) ||
                      (event.IsButtonDown(ButtonLeft) && event.IsButtonDown(ButtonRight));
    m_pWidget->Drag(m_LastPosition, position, bPan);
    // Each step is measured from the previous one, because Drag adds its change to the current
    // camera.
    m_LastPosition = position;
}

// Widget -------------------------------------------------------------------------------------------------

COpenGLWidget::COpenGLWidget() : m_GLMouseTarget(&m_MouseTarget, this) {}

COpenGLWidget::~COpenGLWidget() = default;

float COpenGLWidget::ToRadians(float degrees)
{
    return float(degrees * kGLDegreesToRadians);
}

float COpenGLWidget::ToDegrees(float radians)
{
    return float(double(radians * 180.0f) * kOneOverPi);
}

void COpenGLWidget::SetXRatio(float ratio)
{
    if (ratio != m_XRatio)
    {
        m_XRatio = ratio;
        InvalidateAll();
    }
}

void COpenGLWidget::SetYRatio(float ratio)
{
    if (ratio != m_YRatio)
    {
        m_YRatio = ratio;
        InvalidateAll();
    }
}

void COpenGLWidget::SetZRatio(float ratio)
{
    if (ratio != m_ZRatio)
    {
        m_ZRatio = ratio;
        InvalidateAll();
    }
}

void COpenGLWidget::SetDefaultRotationX(float degrees)
{
    // Changes what ResetView returns to, not the current view. The value is given in degrees and
    // kept in radians.
    m_DefaultRotation[0] = ToRadians(degrees);
}

void COpenGLWidget::SetDefaultRotationY(float degrees)
{
    m_DefaultRotation[1] = ToRadians(degrees);
}

void COpenGLWidget::SetDefaultRotationZ(float degrees)
{
    m_DefaultRotation[2] = ToRadians(degrees);
}

void COpenGLWidget::ResetView()
{
    for (int i = 0; i < 3; ++i)
    {
        // All six values are set before the first event fires, so a listener that reads the camera
        // sees the finished reset.
        m_Rotation[i] = m_DefaultRotation[i];
        m_Translation[i] = m_DefaultTranslation[i];
    }
    InvalidateAll();
    for (const auto& event : m_TranslationEvents)
        event.Notify();
    for (const auto& event : m_RotationEvents)
        event.Notify();
}

void COpenGLWidget::SetCameraValue(float& stored, float value, Tarsk::Core::CEventProvider& event)
{
    // Stopping on an equal value also ends the loop that would arise when a listener writes the
    // same value back.
    if (value == stored)
        return;
    stored = value;
    InvalidateAll();
    event.Notify();
}

void COpenGLWidget::OnWheel(int32_t delta, bool bFine)
{
    const float step = bFine ? 0.03f : 0.3f;
    // From z = -3 a delta of 1 leads to -3.3, or to -3.03 with the fine step. At either limit the
    // clamped value equals the stored one, so nothing is repainted or notified.
    float z = m_Translation[2] - float(delta) * step;
    z = std::min(std::max(z, kMinWheelZ), kMaxWheelZ);
    SetCameraValue(m_Translation[2], z, m_TranslationEvents[2]);
}

void COpenGLWidget::BuildRotationMatrix(float rx, float ry, float rz, float m[16])
{
    const float cx = std::cos(rx), sx = std::sin(rx);
    const float cy = std::cos(ry), sy = std::sin(ry);
    const float cz = std::cos(rz), sz = std::sin(rz);
    // Read by columns, each matrix turns by the negative of its angle in OpenGL's sense: rx = 90
    // degrees takes (0, 1, 0) to (0, 0, -1). The product x * y * z applies the z turn to a vertex
    // first and the x turn last. DecomposeRotationMatrix relies on both the signs and the order.
    const float x[16] = {1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1};
    const float y[16] = {cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1};
    const float z[16] = {cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float xy[16];
    Multiply(x, y, xy);
    Multiply(xy, z, m);
}

void COpenGLWidget::DecomposeRotationMatrix(const float m[16], float& rx, float& ry, float& rz)
{
    if (m[8] != -1.0f && m[8] != 1.0f)
    {
        // In the built matrix m[8] is -sin ry, m[9] and m[10] are sin rx and cos rx times cos ry,
        // and m[4] and m[0] are sin rz and cos rz times cos ry. The common factor cancels in
        // atan2, and s keeps its sign from turning the angles by half a circle.
        ry = -std::asin(std::clamp(m[8], -1.0f, 1.0f));
        const float s = std::cos(ry) >= 0 ? 1.0f : -1.0f;
        rx = std::atan2(m[9] * s, m[10] * s);
        rz = std::atan2(m[4] * s, m[0] * s);
        return;
    }
    // Looking straight along x: only rx - rz counts; z's share goes to x. With cos ry = 0 the matrix's
    // middle column is (0, cos rx, -sin rx).
    rz = 0;
    // m[8] = -1 gives +90 degrees, in keeping with m[8] = -sin ry.
    ry = float(-m[8] * (0.5 * M_PI));
    rx = std::atan2(-m[6], m[5]);
}

void COpenGLWidget::Reshape()
{
    const C2DSize size = GetSize();
    const int w = std::max(size.width, 0);
    // An empty view must not make the aspect infinite.
    const int h = std::max(size.height, 1);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A view of 800 by 400 gets an aspect of 2. The clipping range of 0.1 to 100 holds the scene's
    // centre at the far wheel limit of -10.
    gluPerspective(45.0, float(w) / float(h), 0.1f, 100.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_BLEND);
    // Makes the alpha of the drawn colours act as opacity. The result depends on the drawing
    // order, because each fragment is mixed with what is already there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(0x809D);  // multisampling
}

void COpenGLWidget::Render()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // OpenGL applies the last call to a vertex first: the ratios stretch the scene along its own
    // axes, then it is turned, then moved. Scaling before rotating in the code would stretch it
    // along the screen's axes and distort it as it turns.
    glTranslatef(m_Translation[0], m_Translation[1], m_Translation[2]);
    float m[16];
    BuildRotationMatrix(m_Rotation[0], m_Rotation[1], m_Rotation[2], m);
    glMultMatrixf(m);
    glScalef(m_XRatio, m_YRatio, m_ZRatio);
    DrawScene();
    // DrawScene can be overridden and may leave another matrix mode selected, so the modelview
    // stack is chosen again for the pop.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void COpenGLWidget::DrawScene()
{
    DrawPlaceholder();
}

void COpenGLWidget::DrawPlaceholder()
{
    // A pyramid on the left...
    glTranslatef(-1.5f, 0, 0);
    glBegin(GL_TRIANGLES);
    const float corners[4][3] = {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
    // Corner colours alternate green and blue around the base.
    const float colors[4][3] = {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        // Wraps round the base: side 3 joins corner 3 to corner 0.
        const int j = (i + 1) % 4;
        glColor3f(1, 0, 0);
        glVertex3f(0, 1, 0);
        glColor3fv(colors[i]);
        glVertex3fv(corners[i]);
        glColor3fv(colors[j]);
        glVertex3fv(corners[j]);
    }
    glEnd();

    // ...and a cube on the right, one colour per face.
    glTranslatef(3, 0, 0);
    glColor3f(0.5f, 0.5f, 1);
    glBegin(GL_QUADS);
    glColor3f(0, 1, 0);  // top
    glVertex3f(1, 1, -1);
    glVertex3f(-1, 1, -1);
    glVertex3f(-1, 1, 1);
    glVertex3f(1, 1, 1);
    glColor3f(1, 0.5f, 0);  // bottom
    glVertex3f(1, -1, 1);
    glVertex3f(-1, -1, 1);
    glVertex3f(-1, -1, -1);
    glVertex3f(1, -1, -1);
    glColor3f(1, 0, 0);  // front
    glVertex3f(1, 1, 1);
    glVertex3f(-1, 1, 1);
    glVertex3f(-1, -1, 1);
    glVertex3f(1, -1, 1);
    glColor3f(1, 1, 0);  // back
    glVertex3f(1, -1, -1);
    glVertex3f(-1, -1, -1);
    glVertex3f(-1, 1, -1);
    glVertex3f(1, 1, -1);
    glColor3f(0, 0, 1);  // left
    glVertex3f(-1, 1, 1);
    glVertex3f(-1, 1, -1);
    glVertex3f(-1, -1, -1);
    glVertex3f(-1, -1, 1);
    glColor3f(1, 0, 1);  // right
    glVertex3f(1, 1, -1);
    glVertex3f(1, 1, 1);
    glVertex3f(1, -1, 1);
    glVertex3f(1, -1, -1);
    glEnd();
}

void COpenGLWidget::Drag(const C2DPoint& from, const C2DPoint& to, bool bPan)
{
    const C2DSize size = GetSize();
    // The trackball divides by the width and height less one.
    if (size.width < 2 || size.height < 2)
        return;
    // Matrices and viewport belong to a context, so it must be current to read them. The GLU
    // projection calls below work on these copies alone, which is why it can be released at once.
    if (!MakeCurrent())
        return;
    GLint viewport[4];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    ClearCurrent();

    if (bPan)
    {
        // The point of the plane z = translation z seen at a window position.
        const double tz = m_Translation[2];
        // Takes the sight line's points on the near and far clipping planes and interpolates
        // between them. With z0 = -0.1, z1 = -100 and tz = -5, t is 4.9 / 99.9, about 0.049. If a
        // projection fails, the point stays at (0, 0).
        auto onPlane = [&](const C2DPoint& p, double& x, double& y) {
            double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
            x = y = 0;
            if (!gluUnProject(p.x, p.y, 0, kIdentity, projection, viewport, &x0, &y0, &z0) ||
                !gluUnProject(p.x, p.y, 1, kIdentity, projection, viewport, &x1, &y1, &z1) || z0 == z1)
                return;
            const float t = float((z0 - tz) / (z0 - z1));
            x = x0 + t * (x1 - x0);
            y = y0 + t * (y1 - y0);
        };
        double qx, qy, px, py;
        onPlane(from, qx, qy);
        onPlane(to, px, py);
        SetTranslationX(float(m_Translation[0] + (px - qx)));
        // Window y grows downwards and scene y upwards, hence the swapped difference. The
        // positions are passed in unflipped because the constant part of a flip cancels out
        // between the two.
        SetTranslationY(float(m_Translation[1] + (qy - py)));
        return;
    }

    // Trackball: both positions on a unit sphere round the projected centre of the scene.
    double wx = 0, wy = 0, wz = 0;
    gluProject(m_Translation[0], m_Translation[1], m_Translation[2], kIdentity, projection, viewport, &wx, &wy, &wz);
    // The projected y counts from the bottom and mouse positions count from the top, so it is
    // flipped.
    const double cx = wx, cy = size.height - wy;
    auto sphere = [&](const C2DPoint& p, double v[3]) {
        // Scales the distance from the centre so that half the view is 1: with a width of 201 and
        // cx = 100, p.x = 200 gives 1. Inside the unit circle d lifts the point onto the sphere,
        // so (0.6, 0) becomes (0.6, 0, 0.8). Outside it d is 0 and the normalisation pulls the
        // point back to the rim.
        const double a = (p.x - cx) * 2 / (size.width - 1);
        const double b = (p.y - cy) * -2 / (size.height - 1);
        const double rest = 1 - a * a - b * b;
        const double d = rest > 0 ? std::sqrt(rest) : 0;
        const double length = std::sqrt(a * a + b * b + d * d);
        if (length > kTrackballEpsilon)
        {
            v[0] = a / length;
            v[1] = b / length;
            v[2] = d / length;
        }
        else
            v[0] = v[1] = v[2] = 0;
    };
    double u[3], v[3];
    sphere(from, u);
    sphere(to, v);
    // The cross product is perpendicular to both vectors and gives the axis of the turn from u to
    // v. Its length is the sine of the angle between them, so a drag that hardly moves yields no
    // usable axis and ends below. Writing the test as a negated comparison also catches NaN.
    double axis[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(s > kTrackballEpsilon))
        return;
    // Rounding can push the product of two unit vectors slightly past 1, where acos returns NaN.
    const double dot = std::clamp(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0, 1.0);
    const float angle = float(double(float(std::acos(dot)) * 180.0f) * kOneOverPi);
    for (double& component : axis)
        component /= s;
    if (!MakeCurrent())
        return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The matrix stack serves as a scratch multiplier here. It starts from identity, without the
    // translation, so that the result is a pure rotation.
    glLoadIdentity();
    // Multiplied in before the stored rotation, the drag acts after it on a vertex. The scene
    // therefore turns about the screen's axes however it is already oriented.
    glRotatef(angle, float(axis[0]), float(axis[1]), float(axis[2]));
    float m[16];
    BuildRotationMatrix(m_Rotation[0], m_Rotation[1], m_Rotation[2], m);
    glMultMatrixf(m);
    float turned[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, turned);
    // Folding the result back into three angles keeps m_Rotation the single record of the
    // orientation, from which Render rebuilds the matrix.
    DecomposeRotationMatrix(turned, m_Rotation[0], m_Rotation[1], m_Rotation[2]);
    glPopMatrix();
    ClearCurrent();
    InvalidateAll();
    // One turn about a free axis can change all three angles, so each of their events fires.
    for (const auto& event : m_RotationEvents)
        event.Notify();
}

}  // namespace Tarsk::GUI::OpenGL
