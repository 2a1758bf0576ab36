// VIEW_3D, the 3-D object elements and the scripted 3-D object.

#include "skin-ui/elements/View3DElements.h"

#include <string>
#include <type_traits>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/CurveViewerAttributes.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/StringInfo.h"
#include "gui/graphics/Color.h"
#include "gui/opengl/3DDataObjects.h"
#include "scripting/AppScriptEngine.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::GUIWidgets::C3DColorSurface;
using DataModel::GUIWidgets::C3DGrid;
using DataModel::GUIWidgets::C3DXYZCurves;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using GUI::OpenGL::C3DCompositeObject;
using GUI::OpenGL::CGUI3DObjectViewer;
using GUI::OpenGL::COpenGLWidget;
using GUI::OpenGL::I3DObject;

// The command is null when there was no model to own it, and the object then draws nothing. The
// command is owned by the model, not by this object.
void C3DGLScriptObject::DrawObject()
{
    if (m_renderCommand)
        m_renderCommand->Execute();
}

// The prefix goes in front of the attribute name: "x_" reads "x_draw_style", null or "" reads
// "draw_style". A missing or unknown value gives solid.
int32_t Read3DDrawStyle(const IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string name = std::string(prefix ? prefix : "") + "draw_style";
    if (Containers::AttributeEquals(attributes, name.c_str(), "points"))
        return DataModel::GUIWidgets::DrawStylePoints;
    if (Containers::AttributeEquals(attributes, name.c_str(), "wireframe"))
        return DataModel::GUIWidgets::DrawStyleWireframe;
    return DataModel::GUIWidgets::DrawStyleSolid;
}

namespace
{

using namespace ElementHelpers;

// Describes the range and display of an exposed number. With names, the list holds one per whole
// value from min to max, as in 0 to 1 with "false;true".
struct SNumber
{
    uint32_t type;
    double min;
    double max;
    const char* names;  // null: "%.2f"
};

// Registers a parameter wrapper under the name; a refused one is disconnected so that the model, which keeps
// it, never reaches the object through it.
template <class TWrapper>
bool ExposeNumber(CSkinUIElementsHandler& handler, const std::string& name, TWrapper* wrapper, const SNumber& number,
                  double defaultValue)
{
    // The info is completed before the wrapper is exposed, so the model never gets a parameter
    // without a name or range.
    CParamInfo& info = wrapper->GetInfo();
    info.SetType(number.type);
    info.SetName(name.c_str());
    info.SetMin(number.min);
    info.SetMax(number.max);
    info.SetDefault(defaultValue);
    if (number.names)
        info.SetValueToText(new DataModel::Objects::CEnumToText(number.names), 1);
    else
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.2f", false, "{value}"), 1);
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    // False both when there is no target model and when the model refuses the name; the two cases
    // differ below in who frees the wrapper.
    const bool registered = model && model->ExposeDisconnectableParam(name.c_str(), wrapper, builder.GetReferencedIds(), 1);
    if (!registered)
    {
        wrapper->Disconnect();
        // Without a model nobody has taken the wrapper, so it is freed here. After a refusal it
        // must not be deleted, because the model still holds it.
        if (!model)
            delete wrapper;
    }
    return registered;
}

// ---------------------------------------------------------------------------------------------------
// VIEW_3D

using CViewWrapper = DataModel::TCaptureValueWrapper<COpenGLWidget, IConstParamInfo, CParamInfo, float, float>;
using CViewTextWrapper = DataModel::TConstCaptureValueWrapper<CGUI3DObjectViewer, DataModel::Objects::IConstStringInfo,
                                                              DataModel::Objects::CStringInfo, const char*>;

// One row per viewpoint value. The member pointers let a single loop build all six wrappers; the
// event tells a wrapper that the value was changed on the view itself.
struct SViewpoint
{
    const char* suffix;
    float (COpenGLWidget::*get)() const;
    void (COpenGLWidget::*set)(float);
    Core::IEventProvider* (COpenGLWidget::*event)();
    double min;
    double max;
};

// Exposes the view's values as "<id>.<suffix>", but only names that are referenced, so an unused
// view adds nothing to the model. Values must already be set on the viewer, because each wrapper
// takes the current one as its default. One refused name makes the result false without stopping
// the rest.
bool ExposeView(CSkinUIElementsHandler& handler, CGUI3DObjectViewer& viewer, const std::string& id, bool persistent)
{
    bool ok = true;
    const struct
    {
        const char* suffix;
        float (COpenGLWidget::*get)() const;
        void (COpenGLWidget::*set)(float);
    } ratios[] = {
        {"x_ratio", &COpenGLWidget::GetXRatio, &COpenGLWidget::SetXRatio},
        {"y_ratio", &COpenGLWidget::GetYRatio, &COpenGLWidget::SetYRatio},
        {"z_ratio", &COpenGLWidget::GetZRatio, &COpenGLWidget::SetZRatio},
    };
    for (const auto& ratio : ratios)
    {
        const std::string name = id + "." + ratio.suffix;
        if (!IsReferenced(handler, name))
            continue;
        // The ratios are given no change or capture events, unlike the viewpoint values further
        // down.
        auto* wrapper = new CViewWrapper(&viewer, ratio.get, ratio.set, nullptr, nullptr, nullptr);
        // The exposure stands before "&& ok", so an earlier failure does not keep the remaining
        // names from being registered.
        ok = ExposeNumber(handler, name, wrapper, {DataModel::Objects::kParamTypeReal, 0, 1, nullptr},
                          double((viewer.*ratio.get)())) && ok;
    }
    // A drag or a wheel turn on the view is a gesture of the skin.
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddCaptureSource(viewer.GetCapture());

    // The ranges bound the exposed parameters: rotations run from -180 to 180 and depth from -20
    // to 0, which contains the default "transform.tz" of -2.
    const SViewpoint viewpoints[] = {
        {"transform.rx", &COpenGLWidget::GetRotationX, &COpenGLWidget::SetRotationX, &COpenGLWidget::GetRotationXEvent, -180, 180},
        {"transform.ry", &COpenGLWidget::GetRotationY, &COpenGLWidget::SetRotationY, &COpenGLWidget::GetRotationYEvent, -180, 180},
        {"transform.rz", &COpenGLWidget::GetRotationZ, &COpenGLWidget::SetRotationZ, &COpenGLWidget::GetRotationZEvent, -180, 180},
        {"transform.tx", &COpenGLWidget::GetTranslationX, &COpenGLWidget::SetTranslationX, &COpenGLWidget::GetTranslationXEvent, -10, 10},
        {"transform.ty", &COpenGLWidget::GetTranslationY, &COpenGLWidget::SetTranslationY, &COpenGLWidget::GetTranslationYEvent, -10, 10},
        {"transform.tz", &COpenGLWidget::GetTranslationZ, &COpenGLWidget::SetTranslationZ, &COpenGLWidget::GetTranslationZEvent, -20, 0},
    };
    Core::ICapture* capture = viewer.GetCapture();
    for (const SViewpoint& viewpoint : viewpoints)
    {
        const std::string name = id + "." + viewpoint.suffix;
        if (!IsReferenced(handler, name))
            continue;
        // The begin and end events of the view's own capture are passed on, so a drag on the view
        // also appears as a capture of each exposed viewpoint parameter.
        auto* wrapper = new CViewWrapper(&viewer, viewpoint.get, viewpoint.set, nullptr, nullptr,
                                         (viewer.*viewpoint.event)(), capture->GetBeginCaptureEventProvider(),
                                         capture->GetEndCaptureEventProvider());
        // ResetView has already run, so the default equals the "transform." attribute:
        // transform.rx="30" gives a parameter with default 30.
        ok = ExposeNumber(handler, name, wrapper, {DataModel::Objects::kParamTypeReal, viewpoint.min, viewpoint.max, nullptr},
                          double((viewer.*viewpoint.get)())) && ok;
        // Reached only for referenced names. With id "view" and only "view.transform.rx"
        // referenced, that one rotation is persistent and the other five values are not.
        if (persistent)
            handler.GetModelBuilder().AddPersistentObjectId(name.c_str());
    }

    // These getters are members of the widget's base class, hence the different pointer type from
    // the tables above.
    const struct
    {
        const char* suffix;
        const char* (GUI::OpenGL::COpenGLWidgetBase::*get)() const;
    } texts[] = {
        {"vendor", &GUI::OpenGL::COpenGLWidgetBase::GetGLVendor},
        {"renderer", &GUI::OpenGL::COpenGLWidgetBase::GetGLRenderer},
        {"version", &GUI::OpenGL::COpenGLWidgetBase::GetGLVersion},
    };
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    for (const auto& text : texts)
    {
        const std::string name = id + "." + text.suffix;
        if (!IsReferenced(handler, name))
            continue;
        // Read-only strings without a change event. ExposeNumber handles parameters only, so
        // registration and clean-up are repeated here by the same ownership rules.
        auto* wrapper = new CViewTextWrapper(&viewer, text.get, nullptr);
        wrapper->GetInfo().SetName(name.c_str());
        const bool registered =
            model && model->ExposeDisconnectableConstString(name.c_str(), wrapper, builder.GetReferencedIds(), 1);
        if (!registered)
        {
            wrapper->Disconnect();
            if (!model)
                delete wrapper;
        }
        ok = registered && ok;
    }
    return ok;
}

}  // namespace

// Sets up the view in a fixed order: the root object is pushed for nested elements, the viewpoint
// is set and applied, the values are exposed, and only then is the widget placed.
// CloseView3DElement undoes the push.
bool OpenView3DElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    // A current 3-D object means that a view, or an object in one, is still open.
    if (handler.GetCurrent3D())
    {
        LogError(handler, "Cannot instantiate a 3D viewer within another");
        // What the close pops, so that the following elements keep their parents.
        handler.PushCurrent3D();
        handler.PushCurrentWidgetItem();
        handler.PushLayoutParent(handler.GetCurrentLayoutParent());
        return false;
    }
    auto* root = new C3DCompositeObject;
    // CurrentParent casts the current object back to I3DObject*, so exactly that pointer type has
    // to be pushed, not the derived one.
    handler.Push3D(static_cast<I3DObject*>(root));
    auto* viewer = new CGUI3DObjectViewer(root);
    // Set before ExposeView, which reads them back as the defaults of the exposed ratios.
    viewer->SetXRatio(Containers::GetFloatAttribute(attributes, "x_ratio", 1.0f));
    viewer->SetYRatio(Containers::GetFloatAttribute(attributes, "y_ratio", 1.0f));
    viewer->SetZRatio(Containers::GetFloatAttribute(attributes, "z_ratio", 1.0f));
    // These six calls only set what a reset returns to; ResetView below makes them the current
    // viewpoint. Leaving it out would expose values that do not match the attributes.
    viewer->SetDefaultTranslationX(Containers::GetFloatAttribute(attributes, "transform.tx", 0.0f));
    viewer->SetDefaultTranslationY(Containers::GetFloatAttribute(attributes, "transform.ty", 0.0f));
    viewer->SetDefaultTranslationZ(Containers::GetFloatAttribute(attributes, "transform.tz", -2.0f));
    viewer->SetDefaultRotationX(Containers::GetFloatAttribute(attributes, "transform.rx", 0.0f));
    viewer->SetDefaultRotationY(Containers::GetFloatAttribute(attributes, "transform.ry", 0.0f));
    viewer->SetDefaultRotationZ(Containers::GetFloatAttribute(attributes, "transform.rz", 0.0f));
    viewer->ResetView();

    const std::string id = IdOf(attributes);
    const int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    const int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    // A missing dimension stays 0 here and is flagged to PlaceWidget below: width="300" alone
    // gives a size of 300 x 0 with the flags false for width and true for height.
    Core::C2DSize size(0, 0);
    if (width != -1)
        size.width = width;
    if (height != -1)
        size.height = height;
    viewer->SetSize(size);
    const bool persistent = Containers::AttributeEquals(attributes, "persistent_viewpoint", "true");

    bool ok = true;
    // Without an id there is no name to build, so nothing is exposed and "persistent_viewpoint"
    // has no effect.
    if (!id.empty())
        ok = ExposeView(handler, *viewer, id, persistent);
    ok = handler.ReadWidgetAttributes(viewer, attributes) && ok;
    ok = handler.PlaceWidget(viewer, attributes, size, width == -1, height == -1, true) && ok;
    return ok;
}

bool CloseView3DElement(CSkinUIElementsHandler& handler)
{
    // Balances the root pushed on opening, or the repeated current object pushed when a nested
    // view was refused.
    handler.Pop3D();
    return handler.CloseElement();
}

// ---------------------------------------------------------------------------------------------------
// 3-D objects

namespace
{

// Returns the innermost open 3-D object, which is the view's root when no object element is open.
// Null means the error has already been logged and the caller has to stop.
I3DObject* CurrentParent(CSkinUIElementsHandler& handler)
{
    auto* parent = static_cast<I3DObject*>(handler.GetCurrent3D());
    if (!parent)
        LogError(handler, "Cannot create 3D Object outside of a 3D Viewer");
    return parent;
}

using C3DOpacityWrapper = DataModel::TCaptureValueWrapper<I3DObject, IConstParamInfo, CParamInfo, float, float>;
using CVisibleWrapper = DataModel::TCaptureValueWrapper<I3DObject, IConstParamInfo, CParamInfo, bool, bool>;
using CPositionsWrapper = DataModel::TCaptureValueWrapper<C3DXYZCurves, IConstParamInfo, CParamInfo, int32_t, int32_t>;
using CDrawStyleWrapper = DataModel::TCaptureValueWrapper<C3DColorSurface, IConstParamInfo, CParamInfo, int32_t, int32_t>;

// Opacity, visibility and position, and the "opacity" and "visible" exposures.
bool Place3DObject(CSkinUIElementsHandler& handler, I3DObject& object, const IConstNamedAttributes& attributes)
{
    object.SetOpacity(Containers::GetFloatAttribute(attributes, "opacity", 1.0f));
    // Any value other than exactly "false", or none at all, leaves the object visible.
    object.SetVisible(!Containers::AttributeEquals(attributes, "visible", "false"));
    object.SetPosition(Containers::GetFloatAttribute(attributes, "x_position", 0.0f),
                       Containers::GetFloatAttribute(attributes, "y_position", 0.0f),
                       Containers::GetFloatAttribute(attributes, "z_position", 0.0f));
    // The state above has to be set by now, because the exposures below read it back from the
    // object as their defaults.
    const std::string id = IdOf(attributes);
    if (id.empty())
        return true;
    bool ok = true;
    if (IsReferenced(handler, id + ".opacity"))
        ok = ExposeNumber(handler, id + ".opacity",
                          new C3DOpacityWrapper(&object, &I3DObject::GetOpacity, &I3DObject::SetOpacity, nullptr, nullptr,
                                              nullptr),
                          {DataModel::Objects::kParamTypeReal, 0, 1, nullptr}, object.GetOpacity()) &&
             ok;
    // The boolean is exposed as a number from 0 to 1, shown as "false" or "true"; visible="false"
    // therefore gives the default 0.
    if (IsReferenced(handler, id + ".visible"))
        ok = ExposeNumber(handler, id + ".visible",
                          new CVisibleWrapper(&object, &I3DObject::IsVisible, &I3DObject::SetVisible, nullptr, nullptr,
                                              nullptr),
                          {DataModel::Objects::kParamTypeBoolean, 0, 1, "false;true"}, object.IsVisible() ? 1 : 0) &&
             ok;
    return ok;
}

// Hands the object to the current parent, makes it the parent of the nested elements and places it.
bool Add3DObject(CSkinUIElementsHandler& handler, I3DObject* parent, I3DObject* object,
                 const IConstNamedAttributes& attributes)
{
    parent->AddChild(object);
    // From here nested object elements become children of this object, until Close3DObjectElement
    // pops it.
    handler.Push3D(object);
    return Place3DObject(handler, *object, attributes);
}

// Connects a viewer that takes a constant object through its own connection interface; kept by the skin data.
template <class TViewer, class TKind>
class TConstViewerConnector : public Core::TIConnect<TKind>, public ISharedObjectReference
{
public:
    // Keeps only a reference, so Connect may be called only while the viewer, a part of its 3-D
    // object, is alive.
    explicit TConstViewerConnector(TViewer& viewer) : m_viewer(viewer) {}
    // Turns a connection made through the general interface into a call on the viewer itself,
    // which does not implement that interface.
    void Connect(TKind& object) override { m_viewer.Connect(object); }

private:
    TViewer& m_viewer;
};

// Wraps the viewer in a connector and gives it to the bind callback, which calls the handler's
// matching bind method. Without skin data nobody would keep the connector, so the viewer stays on
// its placeholder.
template <class TKind, class TViewer, class TBind>
void BindViewer(CSkinUIElementsHandler& handler, TViewer& viewer, TBind bind)
{
    ISkinUI* skinData = handler.GetSkinData();
    if (!skinData)
        return;
    auto* connector = new TConstViewerConnector<TViewer, TKind>(viewer);
    // Handed over before binding, so the connector already has a keeper when the handler receives
    // its pointer.
    skinData->AddSharedObject(connector);
    bind(connector);
}

// Splits a packed colour into the three components the object setters take: 0xFFFFFF calls set
// with 255, 255, 255.
void SetColor(uint32_t packed, auto&& set)
{
    const Graphics::CRGBColor color = Graphics::CRGBColor::FromPacked(packed);
    set(color.red, color.green, color.blue);
}

}  // namespace

// Opens a curve in space drawn from two bound curves. The element's attributes are told apart by
// prefix: "x_" and "y_" select the curves, while "x_curve." and "y_curve." configure their
// viewers.
bool OpenXYCurves3DElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    I3DObject* parent = CurrentParent(handler);
    ISkinUI* skinData = handler.GetSkinData();
    ISkinModel* model = skinData ? skinData->GetModel() : nullptr;
    // The model is required because the object is constructed on its placeholder curve; a view
    // without bound curves still has something to show.
    if (!parent || !model)
        return false;
    auto* curves = new C3DXYZCurves(model->GetMissingCurve(), model->GetMissingCurve());
    // The object joins the tree before it is bound, so it is already the current parent if one of
    // the later steps fails.
    bool ok = Add3DObject(handler, parent, curves, attributes);
    BindViewer<DataModel::IConstCaptureCurve>(handler, curves->GetXCurveViewer(),
                                              [&](auto* target) { handler.BindCurve(target, attributes, "x_"); });
    BindViewer<DataModel::IConstCaptureCurve>(handler, curves->GetYCurveViewer(),
                                              [&](auto* target) { handler.BindCurve(target, attributes, "y_"); });
    ok = ReadCurveViewerAttributes(handler, curves->GetXCurveViewer(), attributes, "x_curve.") && ok;
    ok = ReadCurveViewerAttributes(handler, curves->GetYCurveViewer(), attributes, "y_curve.") && ok;
    // Without a "color" the curve takes the current text colour, which the enclosing VIEW_3D may
    // have set through its text style.
    SetColor(Containers::GetColorAttribute(attributes, "color", handler.GetCurrentTextColor()),
             [&](uint8_t r, uint8_t g, uint8_t b) { curves->SetColor(r, g, b); });
    curves->SetPositionsCount(Containers::GetIntAttribute(attributes, "positions_count", 1024));
    const std::string id = IdOf(attributes);
    // Exposed last, so the default is the count just read: 1024 unless "positions_count" says
    // otherwise. The upper limit is the largest 32-bit signed integer.
    if (!id.empty() && IsReferenced(handler, id + ".positions_count"))
        ok = ExposeNumber(handler, id + ".positions_count",
                          new CPositionsWrapper(curves, &C3DXYZCurves::GetPositionsCount,
                                                &C3DXYZCurves::SetPositionsCount, nullptr, nullptr, nullptr),
                          {DataModel::Objects::kParamTypeInteger, 0, 2147483647.0, nullptr},
                          curves->GetPositionsCount()) &&
             ok;
    return ok;
}

// Follows the same steps as the curves: placeholder, adding to the parent, binding, then settings.
// It uses one surface viewer, whose attributes need no prefix.
bool OpenColorSurface3DElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    I3DObject* parent = CurrentParent(handler);
    ISkinUI* skinData = handler.GetSkinData();
    ISkinModel* model = skinData ? skinData->GetModel() : nullptr;
    if (!parent || !model)
        return false;
    auto* surface = new C3DColorSurface(model->GetMissingSurface());
    bool ok = Add3DObject(handler, parent, surface, attributes);
    BindViewer<DataModel::IConstCaptureSurface>(handler, surface->GetSurfaceViewer(),
                                                [&](auto* target) { handler.BindSurface(target, attributes); });
    ok = ReadSurfaceAxisConfigs(handler, surface->GetSurfaceViewer(), attributes, "") && ok;
    // The colours default to black at the low end and white at the high end.
    SetColor(Containers::GetColorAttribute(attributes, "low_color", 0x000000),
             [&](uint8_t r, uint8_t g, uint8_t b) { surface->SetLowColor(r, g, b); });
    SetColor(Containers::GetColorAttribute(attributes, "high_color", 0xFFFFFF),
             [&](uint8_t r, uint8_t g, uint8_t b) { surface->SetHighColor(r, g, b); });
    // Set before the exposure below, which reads the style back as its default.
    surface->SetDrawStyle(Read3DDrawStyle(attributes));
    const std::string id = IdOf(attributes);
    if (!id.empty() && IsReferenced(handler, id + ".draw_style"))
        ok = ExposeNumber(handler, id + ".draw_style",
                          new CDrawStyleWrapper(surface, &C3DColorSurface::GetDrawStyle, &C3DColorSurface::SetDrawStyle,
                                                nullptr, nullptr, nullptr),
                          {DataModel::Objects::kParamTypeInteger, 1, 2, "wireframe;solid"}, surface->GetDrawStyle()) &&
             ok;
    return ok;
}

// A grid shows no values, only the ranges of three axes. It therefore takes parameter infos and
// needs neither viewers nor connectors.
bool OpenGrid3DElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    I3DObject* parent = CurrentParent(handler);
    ISkinUI* skinData = handler.GetSkinData();
    ISkinModel* model = skinData ? skinData->GetModel() : nullptr;
    if (!parent || !model)
        return false;
    // All three axes start on the info of the model's missing parameter, which is why a model is
    // needed, until BindParamInfo connects them.
    const IConstParamInfo* placeholder = &model->GetMissingParam()->GetInfo();
    auto* grid = new C3DGrid(placeholder, placeholder, placeholder);
    bool ok = Add3DObject(handler, parent, grid, attributes);
    // The configs are held by reference, so the loop changes the grid's own axes and not copies.
    const struct
    {
        const char* prefix;
        DataModel::Controls::CParamViewerConfig& config;
    } axes[] = {{"x_", grid->GetXConfig()}, {"y_", grid->GetYConfig()}, {"z_", grid->GetZConfig()}};
    for (const auto& axis : axes)
    {
        // The prefix keeps the axes apart in both calls, so "x_" attributes reach only the x axis.
        // Each axis is processed even if an earlier one failed.
        ok = ReadViewerConfigAttributes(handler, axis.config, attributes, axis.prefix) && ok;
        handler.BindParamInfo(&axis.config, attributes, axis.prefix);
    }
    return ok;
}

// Compiles "render_script" into a command that the new object runs each time it is drawn. The
// model owns the command and can disconnect the object.
bool OpenGLObject3DElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    I3DObject* parent = CurrentParent(handler);
    if (!parent)
        return false;
    CSkinModelFactory& builder = handler.GetModelBuilder();
    IAppScriptEngine* engine = builder.GetOrCreateScriptEngine();
    if (!engine)
    {
        LogError(handler, "no script engine available, cannot use script.");
        // No object is created on this path, so the current one is pushed again; otherwise the pop
        // on closing would remove the parent from under the following elements. The missing engine
        // is logged but not reported as a failure.
        handler.PushCurrent3D();
        return true;
    }
    const char* script = attributes.GetValue("render_script");
    if (!script || !*script)
    {
        LogError(handler, "render_script attribute is empty");
        // Pushed for the same reason as above, but an empty script counts as an error of the
        // element.
        handler.PushCurrent3D();
        return false;
    }
    // The ids the script names in "requires" are added to the builder's exposed ids before the
    // command is created.
    if (builder.GetExposedIds())
        builder.AddIdList(attributes.GetValue("requires"), builder.GetExposedIds());
    const std::string id = IdOf(attributes);
    // Imported before the command is created, so the library is there for the script to use.
    engine->ImportLibrary("OpenGL");
    CSkinParser* parser = handler.GetParser();
    Core::ICommand* command = engine->CreateCommand(script, id.c_str(), parser ? parser->GetCurrentFilePath() : nullptr,
                                                    parser ? parser->GetCurrentLineNumber() - 1 : 0);
    ISkinModel* model = builder.GetTargetModel();
    // The adapter lets the model own the command as a general object and destroy it with the rest.
    if (model)
        model->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<Core::ICommand>(command));
    else
    {
        // Without a model there is no owner, so the command is freed at once. The pointer must be
        // cleared too, because the object below is built with it and checks it for null when
        // drawing.
        delete command;
        command = nullptr;
    }
    auto* object = new C3DGLScriptObject(command);
    const bool ok = Add3DObject(handler, parent, object, attributes);
    if (model)
    {
        // Registered so that the model can cut the object off from it; the command the object
        // holds belongs to the model.
        model->AddDisconnectable(object, 0);
        ISkinModelExposure* referenced = builder.GetReferencedIds();
        const std::string invalidate = id + ".Invalidate";
        // The action is created only if it is named: for id "scope", something must reference
        // "scope.Invalidate".
        if (!id.empty() && referenced && referenced->Contains(invalidate.c_str()))
        {
            // The action's command calls the object through a plain pointer, so it must not run
            // once the object is gone.
            auto* action = new DataModel::Objects::CAction(
                new Core::TCommand<C3DGLScriptObject>(object, &C3DGLScriptObject::Invalidate), true);
            action->GetInfo().SetName("Invalidate");
            // Disconnected with the model, before the view and its objects go.
            model->ExposeDisconnectableAction(invalidate.c_str(), action, referenced, 1);
        }
    }
    return ok;
}

// Pops what the opener pushed, either the new object or the repeated current one. Unlike a view,
// an object placed no widget, so CloseElement is not called.
bool Close3DObjectElement(CSkinUIElementsHandler& handler)
{
    handler.Pop3D();
    return true;
}

namespace
{

// Adapts a plain close function to the handler interface the parser calls, so the elements here
// can share one class. The handler is held by reference and must outlive the command.
class CElementCloseCommand : public virtual CSkinUIElementsHandler::CCloseHandler
{
public:
    CElementCloseCommand(CSkinUIElementsHandler& handler, bool (*close)(CSkinUIElementsHandler&))
        : m_handler(handler), m_close(close)
    {
    }
    bool Execute() override { return m_close(m_handler); }

private:
    CSkinUIElementsHandler& m_handler;
    bool (*m_close)(CSkinUIElementsHandler&);
};

}  // namespace

// Registers directly with the parser rather than through RegisterElementTable, because each
// element here brings its own close function. Without a parser nothing is registered.
void RegisterView3DElements(CSkinUIElementsHandler& handler)
{
    CSkinParser* parser = handler.GetParser();
    if (!parser)
        return;
    // Each opener is paired with the close that undoes its pushes. A new object element has to
    // push exactly one 3-D object to go with Close3DObjectElement.
    const struct
    {
        const char* name;
        TElementOpenFunction open;
        bool (*close)(CSkinUIElementsHandler&);
    } elements[] = {
        {"VIEW_3D", &OpenView3DElement, &CloseView3DElement},
        {"XY_CURVES_3D", &OpenXYCurves3DElement, &Close3DObjectElement},
        {"COLOR_SURFACE_3D", &OpenColorSurface3DElement, &Close3DObjectElement},
        {"GRID_3D", &OpenGrid3DElement, &Close3DObjectElement},
        {"GL_OBJECT_3D", &OpenGLObject3DElement, &Close3DObjectElement},
    };
    for (const auto& element : elements)
    {
        // Every name gets its own pair of commands, created here and handed to the parser; the
        // table itself is not needed afterwards.
        parser->RegisterOpenElementHandler(element.name, new CElementOpenCommand(handler, element.open));
        parser->RegisterCloseElementHandler(element.name, new CElementCloseCommand(handler, element.close));
    }
}

}  // namespace Tarsk::AppEngine
