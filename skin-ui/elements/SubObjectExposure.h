#pragma once
// The properties of a created object exposed as parameters of the skin's model under "<id>.<suffix>",
// each made only when the skin refers to that name. Shared by the element handlers of this folder.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinModelFactory.h"
#include "core/NamedAttributes.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"

namespace Tarsk::AppEngine
{

// The first refused registration stops the rest of the same reader.
class CSubObjectExposure
{
public:
    CSubObjectExposure(CSkinModelFactory& builder, const Containers::IConstNamedAttributes& attributes)
        : m_model(builder.GetTargetModel()), m_referenced(builder.GetReferencedIds())
    {
        const char* id = attributes.GetValue("id");
        m_id = id ? id : "";
    }

    bool IsActive() const { return !m_id.empty() && m_model && m_referenced; }
    bool IsOk() const { return m_ok; }

    // Integer, boolean or real, with the number text or an enumeration's names.
    struct SInfo
    {
        const char* displayName;  // null: the exposed name
        uint32_t type;
        double min;
        double max;
        const char* names;            // enumeration names; null: a number
        const char* format = nullptr;  // number format; null: "%.0f"
    };

    template <class TWrapper, class... TArgs>
    void Expose(const char* suffix, const SInfo& description, double defaultValue, TArgs&&... args)
    {
        if (!m_ok || !IsActive())
            return;
        const std::string name = m_id + "." + suffix;
        if (!m_referenced->Contains(name.c_str()))
            return;
        auto* wrapper = new TWrapper(std::forward<TArgs>(args)...);
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetType(description.type);
        info.SetName(description.displayName ? description.displayName : name.c_str());
        info.SetMin(description.min);
        info.SetMax(description.max);
        info.SetDefault(defaultValue);
        if (description.names)
            info.SetValueToText(new DataModel::Objects::CEnumToText(description.names), 1);
        else
            info.SetValueToText(new DataModel::Objects::CParamValueToText(
                                    description.format ? description.format : "%.0f", false, "{value}"),
                                1);
        bool registered;
        if constexpr (std::is_base_of_v<SkinModelTypes::IParamWrapperObject, TWrapper>)
            registered = m_model->ExposeDisconnectableParam(name.c_str(), wrapper, m_referenced, 1);
        else
            registered = m_model->ExposeDisconnectableConstParam(name.c_str(), wrapper, m_referenced, 1);
        if (!registered)
        {
            // The model keeps what it refused: it must no longer reach the object.
            wrapper->Disconnect();
            m_ok = false;
        }
    }

private:
    ISkinModel* m_model;
    ISkinModelExposure* m_referenced;
    std::string m_id;
    bool m_ok = true;
};

}  // namespace Tarsk::AppEngine
