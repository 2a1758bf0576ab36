/*
 * Implements the scene tree and the viewer at its top. Drawing runs downwards from DrawScene
 * through Draw, each level adding its offset to the matrix; changes run upwards, since a parent
 * listens to each child's event and the viewer listens to the root's. Parents delete their
 * children and the viewer deletes the root, detaching their commands first.
 */
#include "gui/opengl/3DObjects.h"

#include <GL/gl.h>

namespace Tarsk::GUI::OpenGL
{

C3DObjectBase::C3DObjectBase() : m_ChangeCommand(this, &C3DObjectBase::NotifyIfVisible) {}

C3DObjectBase::~C3DObjectBase()
{
    for (I3DObject* pChild : m_Children)
    {
        pChild->GetChangedEvent()->RemoveAllListeners(&m_ChangeCommand);
        delete pChild;
    }
    m_Children.clear();
}

void C3DObjectBase::NotifyIfVisible()
{
    if (m_bVisible)
        m_ChangedEvent.Notify();
}

void C3DObjectBase::SetVisible(bool bVisible)
{
    if (bVisible == m_bVisible)
        return;
    m_bVisible = bVisible;
    // Hiding must repaint too: the object disappears.
    m_ChangedEvent.Notify();
}

void C3DObjectBase::SetOpacity(float opacity)
{
    if (opacity == m_Opacity)
        return;
    m_Opacity = opacity;
    NotifyIfVisible();
}

void C3DObjectBase::SetPosition(float x, float y, float z)
{
    if (x == m_Offset[0] && y == m_Offset[1] && z == m_Offset[2])
        return;
    m_Offset[0] = x;
    m_Offset[1] = y;
    m_Offset[2] = z;
    NotifyIfVisible();
}

void C3DObjectBase::Draw()
{
    glMatrixMode(GL_MODELVIEW);
    // Pushed before the translation, so the offset carries over to the children but is gone again
    // for the next sibling.
    glPushMatrix();
    glTranslatef(m_Offset[0], m_Offset[1], m_Offset[2]);
    DrawObject();
    for (I3DObject* pChild : m_Children)
        if (pChild->IsVisible())
            pChild->Draw();
    // Selected again because drawing code may have changed the matrix mode, and the pop has to hit
    // the same stack as the push.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void C3DObjectBase::AddChild(I3DObject* pChild)
{
    // An object that was its own child would recurse without end in Draw and be deleted from its
    // own destructor.
    if (!pChild || pChild == this)
        return;
    pChild->GetChangedEvent()->AddListener(m_ChangeCommand);
    m_Children.push_back(pChild);
    m_ChangedEvent.Notify();
}

CGUI3DObjectViewer::CGUI3DObjectViewer(I3DObject* pRoot)
    : m_pRoot(pRoot), m_RedrawCommand(this, &CGUI3DObjectViewer::Redraw)
{
    if (m_pRoot)
        m_pRoot->GetChangedEvent()->AddListener(m_RedrawCommand);
}

CGUI3DObjectViewer::~CGUI3DObjectViewer()
{
    if (m_pRoot)
    {
        m_pRoot->GetChangedEvent()->RemoveAllListeners(&m_RedrawCommand);
        delete m_pRoot;
        m_pRoot = nullptr;
    }
}

void CGUI3DObjectViewer::DrawScene()
{
    // Draw checks the visibility of children but not of the object itself, so the root is checked
    // here.
    if (m_pRoot && m_pRoot->IsVisible())
        m_pRoot->Draw();
}

}  // namespace Tarsk::GUI::OpenGL
