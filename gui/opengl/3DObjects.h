#pragma once
// The tree of 3-D objects an OpenGL view shows, and the view that draws it. Each object draws itself at
// its offset, then its visible children; a change of an object reaches its parent, and so the view,
// only through visible objects, which is what keeps hidden parts of a scene from repainting it.

#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "gui/opengl/OpenGLWidget.h"

namespace Tarsk::GUI::OpenGL
{

class I3DObject
{
public:
    virtual void SetVisible(bool bVisible) = 0;
    virtual bool IsVisible() const = 0;
    // The alpha of the object's colours.
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    // Draws the object and its visible children into the current context.
    virtual void Draw() = 0;
    // Takes ownership of the child.
    virtual void AddChild(I3DObject* pChild) = 0;
    virtual Tarsk::Core::IEventProvider* GetChangedEvent() = 0;
    virtual ~I3DObject() = default;
};

class C3DObjectBase : public I3DObject
{
public:
    C3DObjectBase();
    // Stops listening to the children, then deletes them.
    ~C3DObjectBase() override;

    C3DObjectBase(const C3DObjectBase&) = delete;
    C3DObjectBase& operator=(const C3DObjectBase&) = delete;

    void SetVisible(bool bVisible) override;
    bool IsVisible() const override { return m_bVisible; }
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return m_Opacity; }
    // Notifies once when the object is visible; a hidden object's move waits for it to show.
    void SetPosition(float x, float y, float z) override;
    void Draw() override;
    void AddChild(I3DObject* pChild) override;
    Tarsk::Core::IEventProvider* GetChangedEvent() override { return &m_ChangedEvent; }

    // The object's own geometry, relative to its offset.
    virtual void DrawObject() = 0;

    int32_t GetChildrenCount() const { return int32_t(m_Children.size()); }
    // Null outside the children's range.
    I3DObject* GetChild(int32_t index) const
    {
        return index >= 0 && index < GetChildrenCount() ? m_Children[size_t(index)] : nullptr;
    }

protected:
    // Notifies the change event when the object is visible (what the children's changes run too).
    void NotifyIfVisible();
    Tarsk::Core::TCommand<C3DObjectBase> m_ChangeCommand;

private:
    float m_Opacity = 1.0f;
    bool m_bVisible = true;
    float m_Offset[3] = {0, 0, 0};
    Tarsk::Core::CEventProvider m_ChangedEvent;
    std::vector<I3DObject*> m_Children;  // owned, drawn first to last
};

// Only groups its children.
class C3DCompositeObject : public C3DObjectBase
{
public:
    void DrawObject() override {}
};

// An OpenGL view whose scene is a tree of 3-D objects; it repaints whenever the root notifies.
class CGUI3DObjectViewer : public COpenGLWidget
{
public:
    // Takes ownership of the root.
    explicit CGUI3DObjectViewer(I3DObject* pRoot);
    ~CGUI3DObjectViewer() override;

    void DrawScene() override;
    I3DObject* GetRoot() const { return m_pRoot; }

private:
    void Redraw() { InvalidateAll(); }

    I3DObject* m_pRoot;  // owned
    Tarsk::Core::TCommand<CGUI3DObjectViewer> m_RedrawCommand;
};

}  // namespace Tarsk::GUI::OpenGL
