#pragma once
// CANVAS: a windowless widget whose drawing runs a skin script with the script drawing library bound to the
// surface being painted.

#include "core/NamedAttributes.h"
#include "datamodel/Disconnect.h"
#include "gui/graphics/2DGraphics.h"

namespace Tarsk::Core
{
class ICommand;
}

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// Runs its render command at each paint while the painted surface is the current script draw surface. The
// command belongs to the skin model, which disconnects this object before it lets its commands go.
class CScriptCanvasGraphics : public Graphics::C2DGraphicsBase, public virtual Core::IDisconnect
{
public:
    CScriptCanvasGraphics(bool mouseSensitive, Core::ICommand* renderCommand, bool scriptHandlesOpacity)
        : m_scriptHandlesOpacity(scriptHandlesOpacity), m_renderCommand(renderCommand), m_mouseSensitive(mouseSensitive)
    {
    }

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) override { return m_mouseSensitive; }
    // The script applies the opacity itself when it says so; nothing is stored.
    bool SetOpacity(double) override { return m_scriptHandlesOpacity; }
    bool IsTransparent() const override { return true; }
    void Disconnect() override { m_renderCommand = nullptr; }

    Core::ICommand* GetRenderCommand() const { return m_renderCommand; }

private:
    bool m_scriptHandlesOpacity;
    Core::ICommand* m_renderCommand;
    bool m_mouseSensitive;
};

bool OpenScriptCanvasElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

void RegisterScriptCanvasElement(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
