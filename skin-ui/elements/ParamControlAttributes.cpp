// Viewer configuration, control and viewer attributes of the parameter widgets, their exposures, and the
// read-only bindings of viewers.

#include "skin-ui/elements/ParamControlAttributes.h"

#include <string>
#include <type_traits>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "datamodel/DropConnection.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamTextViewer.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/ParamViewer.h"
#include "datamodel/StringViewer.h"
#include "widgets/PushableWidgetState.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
using DataModel::Controls::IParamViewer;
using DataModel::Controls::IParamViewerConfig;
using DataModel::GUIWidgets::CPushableWidgetState;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

namespace
{

using namespace ElementHelpers;

using CCountWrapper = DataModel::TCaptureValueWrapper<IParamViewerConfig, IConstParamInfo, CParamInfo, int, int>;
using CRealWrapper =
    DataModel::TCaptureValueWrapper<IParamViewerConfig, IConstParamInfo, CParamInfo, double, double>;
using CControlValueWrapper =
    DataModel::TCaptureValueWrapper<CParamControl, IConstParamInfo, CParamInfo, double, double>;
using CViewerValueWrapper = DataModel::TConstCaptureValueWrapper<IParamViewer, IConstParamInfo, CParamInfo, double>;
using CLoopWrapper = DataModel::TCaptureValueWrapper<DataModel::GUIWidgets::CButtonUserControl, IConstParamInfo,
                                                     CParamInfo, bool, bool>;
using CPushedWrapper = DataModel::TCaptureValueWrapper<CPushableWidgetState, IConstParamInfo, CParamInfo, bool, bool>;

// What Register copies into the wrapper's CParamInfo. The callers fill it in braces by position,
// so the order of the fields matters.
struct SDescriptor
{
    const char* displayName;  // null: the full name
    uint32_t type;
    double min;
    double max;
    const char* names;  // null: the type's plain number text
};

// Registers the wrapper under the name, writable or read-only; a refused wrapper is disconnected at once
// so that the model, which keeps it until it is released, never reaches the widget through it.
template <class TWrapper>
bool Register(CSkinUIElementsHandler& handler, const std::string& name, TWrapper* wrapper,
              const SDescriptor& descriptor, double defaultValue, bool readOnly)
{
    // The info is completed before the wrapper is offered to the model, so the model never
    // receives one without type, range or default.
    CParamInfo& info = wrapper->GetInfo();
    info.SetType(descriptor.type);
    info.SetName(descriptor.displayName ? descriptor.displayName : name.c_str());
    info.SetMin(descriptor.min);
    info.SetMax(descriptor.max);
    info.SetDefault(defaultValue);
    // Three cases: listed names give enum text, such as "up;down" for the pushed state; a type
    // other than real without names prints with no decimals; a real without names keeps the text
    // conversion the wrapper came with.
    if (descriptor.names)
        info.SetValueToText(new DataModel::Objects::CEnumToText(descriptor.names), 1);
    else if (descriptor.type != DataModel::Objects::kParamTypeReal)
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    bool registered = false;
    if (model)
    {
        // Decided at compile time, so the writable call is not compiled for wrappers that are not
        // an IParamWrapperObject. Those are published read-only whatever readOnly says.
        if constexpr (std::is_base_of_v<SkinModelTypes::IParamWrapperObject, TWrapper>)
            registered = readOnly ? model->ExposeDisconnectableConstParam(name.c_str(), wrapper,
                                                                           builder.GetReferencedIds(), 1)
                                  : model->ExposeDisconnectableParam(name.c_str(), wrapper,
                                                                     builder.GetReferencedIds(), 1);
        else
            registered =
                model->ExposeDisconnectableConstParam(name.c_str(), wrapper, builder.GetReferencedIds(), 1);
    }
    if (!registered)
    {
        wrapper->Disconnect();
        // With no model nobody else has received the wrapper, so it is deleted here. If a model
        // refused it, it must not be deleted, since the model keeps it. Either way callers must
        // not touch the wrapper after a false result.
        if (!model)
            delete wrapper;
    }
    return registered;
}

// A viewer without a connection interface of its own, connected through its SetParam or SetString.
// The skin data keeps it until it is cleared, after the release commands have run.
template <class TViewer, class TKind>
class TViewerConnector : public Core::TIConnect<TKind>, public ISharedObjectReference, public virtual Core::IDropConnection
{
public:
    // Keeps only a reference to the viewer and owns nothing, so the viewer must still exist
    // whenever Connect or DropConnection is called.
    explicit TViewerConnector(TViewer& viewer) : m_viewer(viewer) {}
    // The parameter viewers let go quietly (a text viewer without a parameter shows nothing new).
    bool DropConnection() override
    {
        // The branch follows the viewer's base class at compile time. A viewer of neither base,
        // such as a string viewer, is left untouched and the result is false, which tells the
        // caller that nothing was dropped.
        if constexpr (std::is_base_of_v<DataModel::Controls::CBaseParamViewer, TViewer>)
            m_viewer.ForgetParam();
        else if constexpr (std::is_base_of_v<DataModel::Controls::CBaseParamTextViewer, TViewer>)
            m_viewer.SetParam(nullptr);
        else
            return false;
        return true;
    }
    void Connect(TKind& object) override
    {
        // TKind, not the viewer type, selects the setter: string sources go to SetString and
        // parameter sources to SetParam.
        if constexpr (std::is_same_v<TKind, DataModel::IConstCaptureString>)
            m_viewer.SetString(&object);
        else
            m_viewer.SetParam(&object);
    }

private:
    TViewer& m_viewer;
};

// Common part of the three BindConstViewer overloads. The bind step comes in as a callable because
// parameters and strings are bound through different handler methods. Without skin data no
// connector is made and the viewer stays unbound, with no error.
template <class TKind, class TViewer, class TBind>
void BindThroughConnector(CSkinUIElementsHandler& handler, TViewer& viewer, TBind bind)
{
    ISkinUI* skinData = handler.GetSkinData();
    if (!skinData)
        return;
    auto* connector = new TViewerConnector<TViewer, TKind>(viewer);
    // The connector is given to the skin data before bind passes its pointer on, so it already has
    // an owner when the binding starts to use it.
    skinData->AddSharedObject(connector);
    bind(connector);
}

// The model's reverse reader leaves the display name empty; the parameter widgets show the full name.
void NameReverseObject(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, const char* prefix)
{
    // Must run after ReadReverseAttribute, whose object it looks up. For id "pad" and prefix "x_"
    // the name sought is "pad.x_reverse". It gives up quietly without an id, a model or a
    // reference to that name.
    const std::string id = IdOf(attributes);
    ISkinModel* model = handler.GetModelBuilder().GetTargetModel();
    if (id.empty() || !model)
        return;
    const std::string full = id + "." + Prefixed(prefix, "reverse");
    if (!IsReferenced(handler, full))
        return;
    using CReverseWrapper = DataModel::TCaptureValueWrapper<DataModel::IReverse, IConstParamInfo, CParamInfo, bool, bool>;
    // The cast yields null when no object has this id or when the object is of another kind, and
    // then nothing is renamed.
    auto* wrapper = dynamic_cast<CReverseWrapper*>(
        FindObjectById<DataModel::ICaptureParam>(model->GetObjects(), full.c_str(), false, nullptr));
    // Only a null or empty name is filled in, so a display name that is already set survives.
    if (wrapper && (!wrapper->GetInfo().GetName() || !*wrapper->GetInfo().GetName()))
        wrapper->GetInfo().SetName(full.c_str());
}

}  // namespace

// Works in two stages: first the attributes are written into config, then positions_count, zoom
// and offset are exposed as parameters if the skin refers to them. The order matters because the
// exposures take their default values from the config just set. The result is false if the reverse
// reader or any registration failed, but no failure stops the rest.
bool ReadViewerConfigAttributes(CSkinUIElementsHandler& handler, IParamViewerConfig& config,
                                const IConstNamedAttributes& attributes, const char* prefix)
{
    auto name = [prefix](const char* base) { return Prefixed(prefix, base); };
    const int count = Containers::GetIntAttribute(attributes, name("positions_count").c_str(), -1);
    // A missing count leaves the one config already has. Most settings below are different: they
    // are written each time, so a missing attribute resets them to the default given here, such as
    // zoom 1.0 and offset 0.0.
    if (count != -1)
        config.SetPositionsCount(count);
    config.SetResponseCurve(int(ParseResponseCurveKind(attributes, name("response_curve").c_str())));
    CSkinModelFactory& builder = handler.GetModelBuilder();
    bool ok = builder.ReadReverseAttribute(config, attributes, prefix);
    NameReverseObject(handler, attributes, prefix);
    config.SetZoom(Containers::GetDoubleAttribute(attributes, name("zoom").c_str(), 1.0));
    config.SetOffset(Containers::GetDoubleAttribute(attributes, name("offset").c_str(), 0.0));
    // Off unless the attribute says "true". The parameter curve further down has the opposite
    // default and is on unless it says "false".
    config.SetPositionsZoomEnabled(Containers::AttributeEquals(attributes, name("enable_positions_zoom").c_str(), "true"));
    config.SetPositionsZoomBaseFactor(
        Containers::GetIntAttribute(attributes, name("positions_zoom_base_factor").c_str(), 1));
    // Here -1 is not filtered out as it is for positions_count; it is passed to config when the
    // attribute is missing.
    config.SetMaxPositionsZoom(Containers::GetIntAttribute(attributes, name("max_positions_zoom").c_str(), -1));
    config.SetLogScale(Containers::AttributeEquals(attributes, name("scale").c_str(), "log"));
    config.SetUseParameterCurve(!Containers::AttributeEquals(attributes, name("use_parameter_curve").c_str(), "false"));

    const std::string id = IdOf(attributes);
    // Exposed names start with the element's id, so without one there is nothing to publish and
    // the configuration alone decides the result.
    if (id.empty())
        return ok;
    // For id "pad" and prefix "x_" this is "pad.x_", and the blocks below complete it to
    // "pad.x_positions_count", "pad.x_zoom" and "pad.x_offset".
    const std::string base = id + "." + Prefixed(prefix, "");
    {
        const std::string full = base + "positions_count";
        // A wrapper is made only for a name the skin refers to; an unreferenced setting costs
        // nothing and is not an error.
        if (IsReferenced(handler, full))
        {
            auto* wrapper = new CCountWrapper(&config, &IParamViewerConfig::GetPositionsCount,
                                              &IParamViewerConfig::SetPositionsCount, nullptr, nullptr, nullptr);
            // The default is the effective count rather than the configured one. Register stands
            // left of && so it runs even if ok is already false; the other exposures follow the
            // same pattern.
            ok = Register(handler, full, wrapper,
                          {nullptr, DataModel::Objects::kParamTypeInteger, kPositionsCountMin, kPositionsCountMax,
                           nullptr},
                          config.GetEffectivePositionsCount(), false) &&
                 ok;
        }
    }
    {
        // max_zoom only limits the range of the exposed parameter and is not stored in config.
        // With max_zoom 8 the parameter runs from 1 to 8, while the zoom attribute itself was
        // applied above without that limit.
        const double maxZoom = Containers::GetDoubleAttribute(attributes, name("max_zoom").c_str(), kDefaultMaxZoom);
        const std::string full = base + "zoom";
        if (IsReferenced(handler, full))
        {
            // Zoom and offset pass their changed events to the wrapper, so changes made in the
            // widget can be followed from outside. The positions count wrapper has none.
            auto* wrapper = new CRealWrapper(&config, &IParamViewerConfig::GetZoom, &IParamViewerConfig::SetZoom,
                                             nullptr, nullptr, config.GetZoomChangedEvent());
            ok = Register(handler, full, wrapper,
                          {nullptr, DataModel::Objects::kParamTypeReal, 1.0, maxZoom, nullptr}, config.GetZoom(),
                          false) &&
                 ok;
        }
    }
    {
        const std::string full = base + "offset";
        if (IsReferenced(handler, full))
        {
            auto* wrapper = new CRealWrapper(&config, &IParamViewerConfig::GetOffset,
                                             &IParamViewerConfig::SetOffset, nullptr, nullptr,
                                             config.GetOffsetChangedEvent());
            // The exposed offset is limited to 0 to 1, a range not enforced here on the offset
            // attribute read above.
            ok = Register(handler, full, wrapper, {nullptr, DataModel::Objects::kParamTypeReal, 0.0, 1.0, nullptr},
                          config.GetOffset(), false) &&
                 ok;
        }
    }
    return ok;
}

// Full reading of one control: the viewer configuration it shares with plain viewers, then the
// fine ratio, the exposed value and the capture source. The pads call it once per axis with that
// axis's prefix.
bool ReadParamControlAttributes(CSkinUIElementsHandler& handler, CParamControl& control,
                                const IConstNamedAttributes& attributes, const char* prefix)
{
    bool ok = ReadViewerConfigAttributes(handler, control, attributes, prefix);
    control.SetFineRatio(
        Containers::GetIntAttribute(attributes, Prefixed(prefix, "fine_ratio").c_str(), kDefaultFineRatio));
    ok = ExposeControlValue(handler, control, attributes, prefix) && ok;
    // Done even if an exposure failed, because capture on the control does not depend on its value
    // being published. Without skin data the step is skipped and the result is unaffected.
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddCaptureSource(&control);
    return ok;
}

// Publishes the control's position, for example as "pad.x_value". Having no id or no reference is
// a normal case and returns true; false comes only from a refused registration.
bool ExposeControlValue(CSkinUIElementsHandler& handler, CParamControl& control,
                        const IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string id = IdOf(attributes);
    if (id.empty())
        return true;
    const std::string full = id + "." + Prefixed(prefix, "value");
    if (!IsReferenced(handler, full))
        return true;
    // Besides the getter and setter, the wrapper gets the control's begin and end capture methods
    // and the matching events. A user of the exposed parameter can thus open and close a capture
    // on the control as well as follow one made with the mouse.
    auto* wrapper = new CControlValueWrapper(&control, &CParamControl::GetPosition, &CParamControl::SetPosition,
                                             &CParamControl::BeginCapture, &CParamControl::EndCapture,
                                             control.GetPositionChangedEvent(),
                                             control.GetBeginCaptureEventProvider(),
                                             control.GetEndCaptureEventProvider());
    // The range is 0 to 1 because the control's position is exposed, not the value in the units of
    // the bound parameter.
    return Register(handler, full, wrapper, {nullptr, DataModel::Objects::kParamTypeReal, 0.0, 1.0, nullptr},
                    control.GetPosition(), false);
}

// The counterpart of ReadParamControlAttributes for widgets that only display. It takes no prefix,
// sets no fine ratio, adds no capture source and exposes the position read-only.
bool ReadParamViewerAttributes(CSkinUIElementsHandler& handler, IParamViewer& viewer,
                               const IConstNamedAttributes& attributes)
{
    bool ok = ReadViewerConfigAttributes(handler, viewer, attributes);
    const std::string id = IdOf(attributes);
    if (id.empty())
        return ok;
    const std::string full = id + ".value";
    if (!IsReferenced(handler, full))
        return ok;
    // This wrapper type takes a getter and events but no setter, so nothing can move the viewer
    // through it.
    auto* wrapper = new CViewerValueWrapper(&viewer, &IParamViewer::GetPosition, viewer.GetPositionChangedEvent(),
                                            viewer.GetBeginCaptureEventProvider(),
                                            viewer.GetEndCaptureEventProvider());
    return Register(handler, full, wrapper, {nullptr, DataModel::Objects::kParamTypeReal, 0.0, 1.0, nullptr},
                    viewer.GetPosition(), true) &&
           ok;
}

// Used by widgets with a pushable state, such as the image joystick. As with the other exposures,
// a missing id or an unreferenced "pushed" name returns true without creating anything.
bool ExposePushedState(CSkinUIElementsHandler& handler, CPushableWidgetState& state,
                       const IConstNamedAttributes& attributes)
{
    const std::string id = IdOf(attributes);
    if (id.empty())
        return true;
    const std::string full = id + ".pushed";
    if (!IsReferenced(handler, full))
        return true;
    // Writable underneath, published read-only: only the widget's own presses move it.
    auto* wrapper = new CPushedWrapper(&state, &CPushableWidgetState::IsPushed, &CPushableWidgetState::SetPushed,
                                       nullptr, nullptr, &state.GetPushedChangedEvent());
    // The last argument, true, is what makes it read-only, since the wrapper itself has a setter.
    // The default mirrors the current state: 1.0 when pushed, otherwise 0.0, within the 0 to 1
    // range that "up;down" names.
    return Register(handler, full, wrapper, {"Pushed", DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, "up;down"},
                    state.IsPushed() ? 1.0 : 0.0, true);
}

// Unlike the pushed state, the loop flag is published writable, so the skin can switch it.
bool ExposeLoop(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CButtonUserControl& button,
                const IConstNamedAttributes& attributes)
{
    const std::string id = IdOf(attributes);
    if (id.empty())
        return true;
    const std::string full = id + ".loop";
    if (!IsReferenced(handler, full))
        return true;
    // No changed event is passed, so a loop flag altered directly on the button is not announced
    // through this parameter.
    auto* wrapper = new CLoopWrapper(&button, &DataModel::GUIWidgets::CButtonUserControl::GetLoop,
                                     &DataModel::GUIWidgets::CButtonUserControl::SetLoop, nullptr, nullptr, nullptr);
    return Register(handler, full, wrapper, {"Loop", DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, "false;true"},
                    button.GetLoop() ? 1.0 : 0.0, false);
}

// The lambda takes auto* because the connector's type depends on the viewer class, which lets the
// same binding code serve this overload and the next.
void BindConstViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseParamViewer& viewer,
                     const IConstNamedAttributes& attributes)
{
    BindThroughConnector<DataModel::IConstCaptureParam>(
        handler, viewer, [&](auto* connector) { handler.BindConstParamById(connector, attributes); });
}

// Same path as above, but the connector lets go of a text viewer by setting its parameter to null
// instead of calling ForgetParam.
void BindConstViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseParamTextViewer& viewer,
                     const IConstNamedAttributes& attributes)
{
    BindThroughConnector<DataModel::IConstCaptureParam>(
        handler, viewer, [&](auto* connector) { handler.BindConstParamById(connector, attributes); });
}

// Binds a string source instead of a parameter, so the connector ends in SetString. Only this
// overload takes a prefix, which it hands on to BindConstString.
void BindConstViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseStringViewer& viewer,
                     const IConstNamedAttributes& attributes, const char* prefix)
{
    BindThroughConnector<DataModel::IConstCaptureString>(
        handler, viewer, [&](auto* connector) { handler.BindConstString(connector, attributes, prefix); });
}

}  // namespace Tarsk::AppEngine
