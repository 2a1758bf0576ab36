#pragma once
// Whom the user's gestures belong to in skins: one loaded skin, its sub-skins and collection items
// included (see gui/UserGesture.h). The skin's budget is the one object all of them share, so its address
// stands for the skin; a model outside any loaded skin belongs to nobody (null).

#include "SkinEngine/SkinModel.h"
#include "gui/UserGesture.h"

namespace Tarsk::AppEngine
{

inline GUI::CUserGesture::TOwner GestureOwnerOf(ISkinModel* model)
{
    return model ? static_cast<GUI::CUserGesture::TOwner>(model->GetBudget()) : nullptr;
}

}  // namespace Tarsk::AppEngine
