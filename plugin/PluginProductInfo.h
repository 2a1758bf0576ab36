#pragma once
// The names of the plug-in: its product information as hosts and the about box show it, in the stereo
// and the mono build, and its package information, which names the per-user folders. All three are
// objects of the library, built on first use and kept until the library is unloaded.

#include "datamodel/PackageInfo.h"
#include "dsp/FilterProductInfo.h"

namespace Tarsk::Audio::Plugin
{

inline constexpr const char* kPluginVendor = "Varnhold Audio";
inline constexpr const char* kPluginVersion = "1.11";
// The maker's web site: the about box shows it, and the editor's update and skins entries open pages below it.
inline constexpr const char* kPluginWebSite = "https://www.varnhold-audio.com";
// The framework's distortion category.
inline constexpr int32_t kPluginCategory = 5;

const DSP::CFilterProductInfo& GetStereoProductInfo();
const DSP::CFilterProductInfo& GetMonoProductInfo();
// The product information of one of the two builds.
const DSP::CFilterProductInfo& GetPluginProductInfo(bool monoBuild);

// Shared by both builds, so that they share one user data folder.
const CPackageInfo& GetPluginPackageInfo();

}  // namespace Tarsk::Audio::Plugin
