#pragma once
// Small readers shared by the element handlers.

#include <string>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinUI.h"
#include "SkinEngine/elements/SkinUIElementsHandler.h"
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

}  // namespace Tarsk::AppEngine::ElementHelpers
