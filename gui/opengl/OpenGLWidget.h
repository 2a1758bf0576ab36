#pragma once
// The OpenGL view with a camera: translation, rotation (stored in radians, spoken in degrees) and a
// scale per axis of the scene. The mouse pans (Control, or both buttons), turns with a virtual trackball
// (left drag), zooms with the wheel and resets with a right click; each camera value has its change
// event and every gesture is bracketed by the capture. A placeholder scene shows until a subclass
// draws its own.

#include "core/Capture.h"
#include "core/EventProvider.h"
#include "gui/opengl/OpenGLWidgetBase.h"

namespace Tarsk::GUI::OpenGL
{

class COpenGLWidget : public COpenGLWidgetBase
{
public:
    class CMouseTarget : public Tarsk::GUI::CMouseTarget
    {
    public:
        CMouseTarget(IMouseTarget* pParent, COpenGLWidget* pWidget);
        void OnLeftButtonDown(const IMouseEvent& event) override;
        void OnLeftButtonUp(const IMouseEvent& event) override;
        void OnRightButtonDown(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;
        void OnMouseDrag(const IMouseEvent& event) override;
        bool IsDragging() const { return m_bDragging; }

    private:
        bool m_bDragging = false;
        Tarsk::Core::C2DPoint m_LastPosition;
        COpenGLWidget* m_pWidget;  // the owner
    };

    COpenGLWidget();
    ~COpenGLWidget() override;

    void Reshape() override;
    void Render() override;
    IMouseTarget* GetMouseTarget() override { return &m_GLMouseTarget; }
    // Draws the scene in model coordinates, after the camera transform.
    virtual void DrawScene();

    void SetXRatio(float ratio);
    void SetYRatio(float ratio);
    void SetZRatio(float ratio);
    float GetXRatio() const { return m_XRatio; }
    float GetYRatio() const { return m_YRatio; }
    float GetZRatio() const { return m_ZRatio; }

    void SetDefaultTranslationX(float value) { m_DefaultTranslation[0] = value; }
    void SetDefaultTranslationY(float value) { m_DefaultTranslation[1] = value; }
    void SetDefaultTranslationZ(float value) { m_DefaultTranslation[2] = value; }
    // Degrees.
    void SetDefaultRotationX(float degrees);
    void SetDefaultRotationY(float degrees);
    void SetDefaultRotationZ(float degrees);
    // The defaults become the camera; all six events are notified, changed or not.
    void ResetView();

    float GetTranslationX() const { return m_Translation[0]; }
    float GetTranslationY() const { return m_Translation[1]; }
    float GetTranslationZ() const { return m_Translation[2]; }
    // Any value is taken here; only the wheel keeps z within -10 .. 0.
    void SetTranslationX(float value) { SetCameraValue(m_Translation[0], value, m_TranslationEvents[0]); }
    void SetTranslationY(float value) { SetCameraValue(m_Translation[1], value, m_TranslationEvents[1]); }
    void SetTranslationZ(float value) { SetCameraValue(m_Translation[2], value, m_TranslationEvents[2]); }
    // Degrees.
    float GetRotationX() const { return ToDegrees(m_Rotation[0]); }
    float GetRotationY() const { return ToDegrees(m_Rotation[1]); }
    float GetRotationZ() const { return ToDegrees(m_Rotation[2]); }
    void SetRotationX(float degrees) { SetCameraValue(m_Rotation[0], ToRadians(degrees), m_RotationEvents[0]); }
    void SetRotationY(float degrees) { SetCameraValue(m_Rotation[1], ToRadians(degrees), m_RotationEvents[1]); }
    void SetRotationZ(float degrees) { SetCameraValue(m_Rotation[2], ToRadians(degrees), m_RotationEvents[2]); }

    Tarsk::Core::IEventProvider* GetTranslationXEvent() { return &m_TranslationEvents[0]; }
    Tarsk::Core::IEventProvider* GetTranslationYEvent() { return &m_TranslationEvents[1]; }
    Tarsk::Core::IEventProvider* GetTranslationZEvent() { return &m_TranslationEvents[2]; }
    Tarsk::Core::IEventProvider* GetRotationXEvent() { return &m_RotationEvents[0]; }
    Tarsk::Core::IEventProvider* GetRotationYEvent() { return &m_RotationEvents[1]; }
    Tarsk::Core::IEventProvider* GetRotationZEvent() { return &m_RotationEvents[2]; }
    Tarsk::Core::ICapture* GetCapture() { return &m_Capture; }

    // The camera's rotation matrix Rx(-rx) * Ry(-ry) * Rz(-rz) (radians), column-major.
    static void BuildRotationMatrix(float rx, float ry, float rz, float m[16]);
    // Angles (radians) whose matrix is m, for a pure rotation m.
    static void DecomposeRotationMatrix(const float m[16], float& rx, float& ry, float& rz);

private:
    friend class CMouseTarget;
    static float ToRadians(float degrees);
    static float ToDegrees(float radians);
    void SetCameraValue(float& stored, float value, Tarsk::Core::CEventProvider& event);
    void OnWheel(int32_t delta, bool bFine);
    void Drag(const Tarsk::Core::C2DPoint& from, const Tarsk::Core::C2DPoint& to, bool bPan);
    void DrawPlaceholder();

    float m_Translation[3] = {0, 0, 0};
    float m_DefaultTranslation[3] = {0, 0, 0};
    float m_XRatio = 1;
    float m_YRatio = 1;
    float m_ZRatio = 1;
    float m_Rotation[3] = {0, 0, 0};
    float m_DefaultRotation[3] = {0, 0, 0};
    CMouseTarget m_GLMouseTarget;
    Tarsk::Core::CEventProvider m_TranslationEvents[3];
    Tarsk::Core::CEventProvider m_RotationEvents[3];
    Tarsk::Core::CCapture m_Capture;
};

}  // namespace Tarsk::GUI::OpenGL
