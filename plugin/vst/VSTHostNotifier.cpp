#include "plugin/vst/VSTHostNotifier.h"

#include "plugin/PluginDrivenChange.h"

namespace TarskExt::VSTPlugin
{

bool CVSTHostNotifier::IsUserGestureHere() const
{
    return CanReportHere() && !Tarsk::Audio::Plugin::CPluginDrivenChange::IsActive();
}

}  // namespace TarskExt::VSTPlugin
