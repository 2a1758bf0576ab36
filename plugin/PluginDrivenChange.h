#pragma once
// Changes the plug-in makes by itself, as opposed to a user's gesture in its editor: a preset or a state
// it loads, a value a MIDI controller sets, an undo. They open edit gestures on the parameter objects like
// any edit (the editor and the undo history follow gestures), but a host must hear of them as values only:
// a host that records automation takes a gesture for the user's hand on a control. The scope marks such
// changes on the calling thread while it lives; scopes nest.

namespace Tarsk::Audio::Plugin
{

class CPluginDrivenChange
{
public:
    CPluginDrivenChange();
    ~CPluginDrivenChange();
    CPluginDrivenChange(const CPluginDrivenChange&) = delete;
    CPluginDrivenChange& operator=(const CPluginDrivenChange&) = delete;

    // Whether a scope is open on the calling thread.
    static bool IsActive();
};

}  // namespace Tarsk::Audio::Plugin
