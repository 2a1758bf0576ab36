#pragma once
// Small steps that every publication of plug-in objects into a skin model shares.

#include <cstdint>
#include <string>

#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/CallbackHelper.h"
#include "core/Command.h"
#include "core/EventProvider.h"

namespace Tarsk::Audio::Plugin::PublicationDetail
{

// A null set wants everything.
inline bool IsWanted(const AppEngine::ISkinModelExposure* exposure, const std::string& id)
{
    return !exposure || exposure->Contains(id.c_str());
}

// prefix + decimal index + suffix, e.g. "midi.input" 3 ".cc".
inline std::string IndexedId(const char* prefix, int32_t index, const char* suffix = "")
{
    return std::string(prefix) + std::to_string(index) + suffix;
}

// Registers the command on the event for as long as the model lives; nothing without a command.
inline void AttachListener(AppEngine::ISkinModel& model, Core::IEventProvider* event, Core::ICommand* command)
{
    if (!command || !event)
        return;
    model.AddOwnedObject(new CoreUtilities::TDestroyAdapter<CoreUtilities::CCallbackHelper>(
        new CoreUtilities::CCallbackHelper(event, command)));
}

}  // namespace Tarsk::Audio::Plugin::PublicationDetail
