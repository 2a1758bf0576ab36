/*
 * Ties a widget's life cycle to an OpenGL surface that is made lazily and can be thrown away and
 * rebuilt. Opening, painting and frame changes all go through EnsureSurface, so whichever comes
 * first with a usable view creates the context, and a failed attempt is repeated by the next one.
 * Events that may move or hide the view end in FollowView, which passes the view to the surface.
 * GL work runs between MakeCurrent and RestorePrevious, and Render and Reshape rely on that
 * bracket.
 */
#include "gui/opengl/OpenGLWidgetBase.h"

#include <GL/gl.h>

#include "gui/x11/X11Class.h"
#include "gui/x11/X11GLSurface.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"

namespace Tarsk::GUI::OpenGL
{

namespace
{

const char* const kBaseName = "COpenGLWidgetBase";
const char* const kMemberName = "m_COpenGLWidgetBaseMember";

const char* GLText(GLenum name)
{
    // glGetString returns null when it fails, for instance without a current context; the empty
    // text keeps null out of the string members.
    const auto* pText = reinterpret_cast<const char*>(glGetString(name));
    return pText ? pText : "";
}

}  // namespace

// What the view class adds for the widget: following the ancestors.
struct SOpenGLViewNative
{
    static intptr_t AncestorDidChange(CX11Object* pReceiver, const char*, void*)
    {
        void* pValue = pReceiver ? pReceiver->GetIvar(kMemberName) : nullptr;
        // The slot is null once the destructor has cleared it, and then the notification is
        // dropped. The cast is valid because Create stores exactly a COpenGLWidgetBase pointer.
        if (auto* pWidget = static_cast<COpenGLWidgetBase*>(pValue))
            pWidget->FollowView();
        return 0;
    }
};

COpenGLWidgetBase::COpenGLWidgetBase()
    : m_pSurface(std::make_unique<CX11GLSurface>([this] { OnExposed(); })),
      m_VisibilityCommand(this, &COpenGLWidgetBase::OnVisibilityChanged),
      m_WindowCommand(this, &COpenGLWidgetBase::OnWindowChanged)
{
    GetVisibilityChangedEvent().AddListener(m_VisibilityCommand);
    GetWindowChangedEvent().AddListener(m_WindowCommand);
    CX11View::WatchAncestors(true);
}

// The listeners go first: the commands are members of this class and die before the base part that
// holds the events.
COpenGLWidgetBase::~COpenGLWidgetBase()
{
    Tarsk::Core::ICommand* pCommand = &m_VisibilityCommand;
    GetVisibilityChangedEvent().RemoveListener(pCommand, false);
    pCommand = &m_WindowCommand;
    GetWindowChangedEvent().RemoveListener(pCommand, false);
    m_pSurface->Destroy();
    CX11View::WatchAncestors(false);
    // The view may outlive this part of the widget for a moment: it must not reach it any more.
    if (CX11View* pView = CX11View::FromHandle(m_pView))
        pView->SetIvar(kMemberName, nullptr);
}

CX11Class* COpenGLWidgetBase::CreateNativeClass(CX11Class* pSuperclass, const char* className)
{
    CX11Class* pClass = CWidget::CreateNativeClass(pSuperclass, className);
    if (pClass)
    {
        // Create stores the widget under this name, so the slot has to be part of the class before
        // a view is made from it.
        pClass->AddIvar(kMemberName);
        pClass->AddMethod(kX11SelectorAncestorDidChange, SOpenGLViewNative::AncestorDidChange);
    }
    return pClass;
}

bool COpenGLWidgetBase::Create(IWidget* pParent)
{
    if (!pParent)
        return false;
    CX11Class* pSuperclass = OSXGUIUtils::GetClassByName(kX11OpenGLViewClassName);
    const bool bCreated = CreateView(pParent->GetNativeHandle(), pSuperclass, kBaseName);
    if (bCreated)
        if (CX11View* pView = CX11View::FromHandle(m_pView))
            pView->SetIvar(kMemberName, this);
    return bCreated;
}

// True means that a context exists, not that it is current, so callers still have to check
// MakeCurrent. With a context already there it returns at once, which makes it cheap to call on
// every paint.
bool COpenGLWidgetBase::EnsureSurface()
{
    if (m_pSurface->HasContext())
        return true;
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView || !m_pSurface->Create(pView))
        return false;
    // The strings, then the first attachment to the window with its projection.
    if (m_pSurface->MakeCurrent())
    {
        m_Vendor = GLText(GL_VENDOR);
        m_Renderer = GLText(GL_RENDERER);
        m_Version = GLText(GL_VERSION);
        Reshape();
        m_pSurface->RestorePrevious();
    }
    return true;
}

bool COpenGLWidgetBase::NotifyOpen(const IWindowCreateEvent& event)
{
    // The result is ignored: opening goes on without a surface, and OnDraw or OnFrameChanged tries
    // again.
    EnsureSurface();
    return CWidget::NotifyOpen(event);
}

void COpenGLWidgetBase::FollowView()
{
    if (CX11View* pView = CX11View::FromHandle(m_pView))
        m_pSurface->Follow(pView);
}

void COpenGLWidgetBase::ReshapeNow()
{
    if (MakeCurrent())
    {
        Reshape();
        ClearCurrent();
    }
}

void COpenGLWidgetBase::OnDraw(INativeEvent&)
{
    if (!EnsureSurface())
        return;
    FollowView();
    if (!MakeCurrent())
        return;
    Render();
    // The swap comes before ClearCurrent, while this context is still the current one.
    m_pSurface->SwapBuffers();
    ClearCurrent();
}

void COpenGLWidgetBase::OnFrameChanged()
{
    CWidget::OnFrameChanged();
    if (!EnsureSurface())
        return;
    // The GL window is brought in line with the view first, then the projection is set for the new
    // size.
    FollowView();
    ReshapeNow();
}

void COpenGLWidgetBase::NotifyNativeEvent(INativeEvent& nativeEvent)
{
    CWidget::NotifyNativeEvent(nativeEvent);
    FollowView();
}

void COpenGLWidgetBase::OnNativeDestroyed(INativeEvent& nativeEvent)
{
    // The window lives inside the view's top level: it goes with the view.
    m_pSurface->Destroy();
    CWidget::OnNativeDestroyed(nativeEvent);
}

void COpenGLWidgetBase::OnWindowChanged()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    // Without a context there is nothing to move, and under an unchanged parent window the surface
    // is kept.
    if (!m_pSurface->HasContext() || CX11GLSurface::GetParentWindowFor(pView) == m_pSurface->GetParentWindow())
        return;
    m_pSurface->Destroy();
    // The replacement window starts without a frame, so a full repaint is requested. If no surface
    // can be made yet, a later paint or frame change makes it.
    if (EnsureSurface())
        InvalidateAll();
}

void COpenGLWidgetBase::OnExposed()
{
    // Repaint through the top level, which sends the paint pass to the view.
    if (CX11View* pView = CX11View::FromHandle(m_pView))
        Private::AddViewDamage(pView, pView->GetBounds());
}

bool COpenGLWidgetBase::MakeCurrent()
{
    return m_pSurface->MakeCurrent();
}

void COpenGLWidgetBase::ClearCurrent()
{
    m_pSurface->RestorePrevious();
}

bool COpenGLWidgetBase::HasContext() const
{
    return m_pSurface->HasContext();
}

unsigned long COpenGLWidgetBase::GetGLWindow() const
{
    return m_pSurface->GetWindow();
}

int32_t COpenGLWidgetBase::GetSampleCount() const
{
    return m_pSurface->GetSamples();
}

}  // namespace Tarsk::GUI::OpenGL
