#pragma once
// VIEW_3D and the 3-D objects placed inside it: XY_CURVES_3D, COLOR_SURFACE_3D, GRID_3D and GL_OBJECT_3D.

#include "core/NamedAttributes.h"
#include "datamodel/Disconnect.h"
#include "gui/opengl/3DObjects.h"

namespace Tarsk::Core
{
class ICommand;
}

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// A 3-D object drawn by a skin script through the OpenGL script library, in the view's context and matrix.
// The command belongs to the skin model, which disconnects this object before it lets its commands go.
class C3DGLScriptObject : public GUI::OpenGL::C3DObjectBase, public virtual Core::IDisconnect
{
public:
    explicit C3DGLScriptObject(Core::ICommand* renderCommand) : m_renderCommand(renderCommand) {}

    void DrawObject() override;
    void Disconnect() override { m_renderCommand = nullptr; }
    // Asks the view to redraw, when the object is visible.
    void Invalidate() { NotifyIfVisible(); }
    Core::ICommand* GetRenderCommand() const { return m_renderCommand; }

private:
    Core::ICommand* m_renderCommand;
};

// "points" 0, "wireframe" 1, anything else (or nothing) 2, from prefix + "draw_style".
int32_t Read3DDrawStyle(const Containers::IConstNamedAttributes& attributes, const char* prefix = nullptr);

bool OpenView3DElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool CloseView3DElement(CSkinUIElementsHandler& handler);
bool OpenXYCurves3DElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenColorSurface3DElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenGrid3DElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenGLObject3DElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool Close3DObjectElement(CSkinUIElementsHandler& handler);

void RegisterView3DElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
