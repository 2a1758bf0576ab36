#pragma once
// Changes the plug-in makes by itself, as opposed to a user's gesture in its editor: a preset or a state
// it loads, a value a MIDI controller sets, an undo. They open edit gestures on the parameter objects like
// any edit (the editor and the undo history follow gestures), but a host must hear of them as values only:
// a host that records automation takes a gesture for the user's hand on a control. The scope marks such
// changes on the calling thread while it lives; scopes nest.
//
// A restore (a state, a preset or an undo step applied) is quieter still: its values are not even
// automation, since a host in write mode would record them. The host is told once, when the outermost
// restore on the thread ends, that its view of the parameters is out of date: whoever keeps that view
// asks to be told (NotifyAtRestoreEnd) while the restore runs.

namespace Tarsk::Audio::Plugin
{

class IRestoreEndListener
{
public:
    virtual void OnRestoreEnded() = 0;

protected:
    ~IRestoreEndListener() = default;
};

class CPluginDrivenChange
{
public:
    enum class EKind
    {
        kControl,  // a controller or another change of the plug-in's own, heard as values
        kRestore,  // a state, preset or undo step: not heard as values either
    };

    explicit CPluginDrivenChange(EKind kind = EKind::kControl);
    ~CPluginDrivenChange();
    CPluginDrivenChange(const CPluginDrivenChange&) = delete;
    CPluginDrivenChange& operator=(const CPluginDrivenChange&) = delete;

    // Whether a scope is open on the calling thread.
    static bool IsActive();
    // Whether a restore scope is open on the calling thread.
    static bool IsRestoring();
    // Calls the listener once when the outermost restore scope of the calling thread closes; false (and
    // nothing registered) outside a restore, or when the thread already waits on too many listeners.
    // A listener registered twice is called once.
    static bool NotifyAtRestoreEnd(IRestoreEndListener& listener);

private:
    const bool m_restore;
};

}  // namespace Tarsk::Audio::Plugin
