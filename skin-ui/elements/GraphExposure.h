#pragma once
// Exposure of a graph widget's settings as parameters of the skin's model under "<id>.<suffix>": made only
// when "id" is not empty and the skin refers to the full name. The descriptor starts as an empty real
// descriptor (number text "%.2f"), takes the full name, the range and default, then its type, which
// leaves the number text as it is; enumerations get their names. A refused registration does not stop
// the next one.

#include <cstdint>
#include <string>
#include <type_traits>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinModelFactory.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"

namespace Tarsk::AppEngine
{

struct SGraphExposureInfo
{
    uint32_t type;
    double min;
    double max;
    const char* names;  // enumeration names; null: a number shown with two decimals
};

// The full name "<id>.<suffix>" when the element has an identifier and the skin refers to that name;
// empty otherwise.
inline std::string ReferencedExposureName(CSkinUIElementsHandler& handler,
                                          const Containers::IConstNamedAttributes& attributes,
                                          const std::string& suffix)
{
    const char* id = attributes.GetValue("id");
    if (!id || !*id)
        return std::string();
    ISkinModelExposure* referenced = handler.GetModelBuilder().GetReferencedIds();
    std::string name = std::string(id) + "." + suffix;
    if (!referenced || !referenced->Contains(name.c_str()))
        return std::string();
    return name;
}

// Registers the wrapper that make() creates, when the name is referenced. True when nothing was to be
// made or the model took it.
template <class TMake>
bool ExposeGraphSetting(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                        const std::string& suffix, const SGraphExposureInfo& description, double defaultValue,
                        TMake make)
{
    const std::string name = ReferencedExposureName(handler, attributes, suffix);
    if (name.empty())
        return true;
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    if (!model)
        return false;
    auto* wrapper = make();
    DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
    info.SetName(name.c_str());
    info.SetMin(description.min);
    info.SetMax(description.max);
    info.SetDefault(defaultValue);
    if (description.names)
        info.SetValueToText(new DataModel::Objects::CEnumToText(description.names), 1);
    info.SetType(description.type);
    using TWrapper = std::remove_pointer_t<decltype(wrapper)>;
    bool registered;
    if constexpr (std::is_base_of_v<SkinModelTypes::IParamWrapperObject, TWrapper>)
        registered = model->ExposeDisconnectableParam(name.c_str(), wrapper, builder.GetReferencedIds(), 1);
    else
        registered =
            model->ExposeDisconnectableConstParam(name.c_str(), wrapper, builder.GetReferencedIds(), 1);
    // The model keeps what it refused until it is cleared: it must no longer reach the widget.
    if (!registered)
        wrapper->Disconnect();
    return registered;
}

}  // namespace Tarsk::AppEngine
