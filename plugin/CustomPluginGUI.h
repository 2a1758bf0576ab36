#pragma once
// The skin-based plug-in user interface as a host of other plug-ins sees it: it can be given a skin file and
// switched to hosted mode without linking the user-interface library. Objects are created through the
// run-time object factory (class id kSkinGUIClassId, interface ICustomPluginGUI) once the user-interface
// library's registration function has run.

#include "plugin/PluginGUI.h"

namespace Tarsk::Audio::Plugin
{

class ICustomPluginGUI : public virtual IPluginGUI
{
public:
    static constexpr const char* kTypeId = "{6F3B2C1E-8A94-4D57-B1E2-3C7D9A0F5E21}";
    static constexpr const char* kTypeName = "ICustomPluginGUI";
    // The class id of the skin user interface in the run-time object factory.
    static constexpr const char* kSkinGUIClassId = "{A2E85D13-47C6-4F0B-9D3A-81B6E0C4F7D9}";

    // The skin the next first open loads; the choice becomes the interface's own (not the global skin). A
    // null or empty path is ignored.
    virtual void SetSkinFile(const char* path) = 0;
    // Hosted mode: the interface is the editor of a plug-in hosted by another one; the skin's publication
    // is told so.
    virtual void SetHostedMode(bool hosted) = 0;

    ~ICustomPluginGUI() override = default;
};

}  // namespace Tarsk::Audio::Plugin
