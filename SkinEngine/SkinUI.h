#pragma once
// The loaded skin as the model factory and the skin's actions see it: a capture counter that brackets
// user gestures and the actions they trigger, the skin's model, and the sub-skins it hosts.
#include "core/Capture.h"

namespace Tarsk::AppEngine
{

class ISkinModel;

class ISkinUI : public virtual Core::ICapture
{
public:
    virtual ISkinModel* GetModel() = 0;
    // Keeps the sub-skin in the list of sub-skins and follows its capture.
    virtual void AddSubSkin(ISkinUI* subSkin) = 0;
    virtual void RemoveSubSkin(ISkinUI* subSkin) = 0;
    // Clears the skin's model and disconnects and releases its widgets.
    virtual void Unload() = 0;
    ~ISkinUI() override {}
};

}  // namespace Tarsk::AppEngine
