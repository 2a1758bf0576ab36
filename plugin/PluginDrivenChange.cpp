#include "plugin/PluginDrivenChange.h"

namespace Tarsk::Audio::Plugin
{

namespace
{
thread_local int t_depth = 0;
}  // namespace

CPluginDrivenChange::CPluginDrivenChange()
{
    ++t_depth;
}

CPluginDrivenChange::~CPluginDrivenChange()
{
    --t_depth;
}

bool CPluginDrivenChange::IsActive()
{
    return t_depth > 0;
}

}  // namespace Tarsk::Audio::Plugin
