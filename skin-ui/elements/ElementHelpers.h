#pragma once
// Small readers shared by the element handlers.

#include <string>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

namespace Tarsk::AppEngine::ElementHelpers
{

inline bool Equals(const Containers::IConstNamedAttributes& attributes, const char* name, const char* text)
{
    return Containers::AttributeEquals(attributes, name, text);
}

inline int32_t ReadInt(const Containers::IConstNamedAttributes& attributes, const char* name, int32_t defaultValue)
{
    return Containers::GetIntAttribute(attributes, name, defaultValue);
}

// The name after the element's prefix (none when null).
inline std::string Prefixed(const char* prefix, const char* name) { return std::string(prefix ? prefix : "") + name; }

inline ISkinModel* ModelOf(ISkinUI* skinData) { return skinData ? skinData->GetModel() : nullptr; }

inline ISkinModel* ModelOf(CSkinUIElementsHandler& handler) { return ModelOf(handler.GetSkinData()); }

// The placeholder parameter that controls show until their own is bound.
inline DataModel::ICaptureParam* MissingParam(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = ModelOf(handler);
    return model ? model->GetMissingParam() : nullptr;
}

inline void LogError(CSkinUIElementsHandler& handler, const char* text)
{
    if (Core::IMessageLog* log = handler.GetMessageLog())
        log->AddMessage(Core::IMessageLog::kError, text, 0);
}

// The element's "id", empty when it has none.
inline std::string IdOf(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = attributes.GetValue("id");
    return id ? id : "";
}

// Whether the skin's model section refers to the name: sub-objects are made only when referenced.
inline bool IsReferenced(CSkinUIElementsHandler& handler, const std::string& name)
{
    ISkinModelExposure* referenced = handler.GetModelBuilder().GetReferencedIds();
    return referenced && referenced->Contains(name.c_str());
}

}  // namespace Tarsk::AppEngine::ElementHelpers
