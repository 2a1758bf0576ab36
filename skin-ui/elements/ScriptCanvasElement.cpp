// CANVAS and its drawing object.

#include "skin-ui/elements/ScriptCanvasElement.h"

#include <string>

#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinModelFactory.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "datamodel/Action.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/LightWidget.h"
#include "scripting/AppScriptEngine.h"
#include "scripting/GraphicsLibrary.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

void CScriptCanvasGraphics::Draw(Graphics::IDrawSurface& surface)
{
    if (!m_renderCommand)
        return;
    // The script starts from an empty path and leaves neither its path nor its settings to what is painted
    // after it (a fill keeps its path).
    surface.SaveState();
    Graphics::IDrawPath* path = surface.GetPath();
    if (path)
        path->Clear();
    Graphics::IDrawSurface* previous = Graphics::SetCurrentScriptDrawSurface(&surface);
    m_renderCommand->Execute();
    Graphics::SetCurrentScriptDrawSurface(previous);
    if (path)
        path->Clear();
    surface.RestoreState();
}

namespace
{

using namespace ElementHelpers;

// A failed element still gets what its generic close pops, so that its siblings stay in its parent.
void PushPlaceholders(CSkinUIElementsHandler& handler)
{
    handler.PushCurrentWidgetItem();
    handler.PushLayoutParent(handler.GetCurrentLayoutParent());
}

}  // namespace

bool OpenScriptCanvasElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    CSkinModelFactory& builder = handler.GetModelBuilder();
    IAppScriptEngine* engine = builder.GetOrCreateScriptEngine();
    if (!engine)
    {
        LogError(handler, "No script engine available, cannot use script canvas.");
        PushPlaceholders(handler);
        return true;
    }
    const char* script = attributes.GetValue("render_script");
    if (!script || !*script)
    {
        LogError(handler, "render_script attribute is empty");
        PushPlaceholders(handler);
        return false;
    }
    if (builder.GetExposedIds())
        builder.AddIdList(attributes.GetValue("requires"), builder.GetExposedIds());
    engine->ImportLibrary("Ts::Graphics");
    const char* idText = attributes.GetValue("id");
    const std::string id = idText ? idText : "";

    Core::ICommand* command = engine->CreateCommand(script, id.c_str(), nullptr, 0);
    ISkinModel* model = builder.GetTargetModel();
    if (model)
        model->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<Core::ICommand>(command));
    else
    {
        // Nobody would release it: the canvas draws nothing.
        delete command;
        command = nullptr;
    }

    const bool mouseSensitive = Containers::AttributeEquals(attributes, "mouse_sensitive", "true");
    auto* graphics = new CScriptCanvasGraphics(mouseSensitive, command, Containers::AttributeEquals(
                                                                           attributes, "script_handles_opacity", "true"));
    // The model lets its commands go after it has disconnected its objects: the canvas never runs a released one.
    if (model)
        model->AddDisconnectable(graphics, 0);
    auto* widget = new GUI::LightWidgets::CGraphicsLightWidget(graphics, true);

    const int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    const int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    const Core::C2DSize size(width < 0 ? 0 : width, height < 0 ? 0 : height);
    const bool ok = handler.CreateLightWidget(widget, attributes, false, size, width == -1, height == -1, true, true);
    if (width != -1 && height != -1)
        graphics->SetSize(Core::C2DSize(width, height));

    ISkinModelExposure* referenced = builder.GetReferencedIds();
    const std::string invalidate = id + ".Invalidate";
    if (!id.empty() && model && referenced && referenced->Contains(invalidate.c_str()))
    {
        auto* action = new DataModel::Objects::CAction(
            new Core::TCommand<GUI::CLightWidget>(widget, &GUI::CLightWidget::InvalidateAll), true);
        action->GetInfo().SetName("Invalidate");
        // Disconnected with the model, before the widget goes.
        model->ExposeDisconnectableAction(invalidate.c_str(), action, referenced, 1);
    }
    return ok;
}

void RegisterScriptCanvasElement(CSkinUIElementsHandler& handler)
{
    static const SElementEntry kElements[] = {
        {"CANVAS", &OpenScriptCanvasElement, SElementEntry::kGenericClose},
    };
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine
