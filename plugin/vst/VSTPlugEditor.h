#pragma once
// The effect's VST editor: forwards the host's editor calls to the plug-in user interface, and asks the
// host to resize its window when the interface changes size while it is open. The user interface belongs
// to the plug-in core; the editor only borrows it.

#include <cstdint>

#include "core/Command.h"
#include "plugin/PluginGUI.h"
#include "plugin/vst/AEffEditor.h"
#include "plugin/vst/AudioEffect.h"

namespace TarskExt::VSTPlugin
{

class CVSTPlug;

class VSTPlugEditor : public AEffEditor
{
public:
    // Registers on the user interface's size-changed event when there is one.
    VSTPlugEditor(AudioEffectX* effect, Tarsk::Audio::Plugin::IPluginGUI* userInterface);
    // Removes the size listener; never deletes the user interface.
    ~VSTPlugEditor() override;

    // Opens the interface into the stand-by view first when it is not open, so that its size is known.
    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    // The host view handle stays recorded.
    void close() override;
    // Pumps the user interface's events: without it nothing repaints in the host's window.
    void idle() override;

    // (0, 0) without a user interface.
    void GetGUISize(int32_t& width, int32_t& height) const;
    void OnGUISizeChanged();
    bool IsGUIOpen() const { return m_open; }

    // A hidden parent in which the interface can load before the host shows anything; none until the
    // platform layer supplies one.
    void SetStandbyView(void* view) { m_standbyView = view; }

private:
    Tarsk::Audio::Plugin::IPluginGUI* m_userInterface;
    AudioEffectX* m_plug;
    // The wrapper when the effect is ours: told of the host's user-interface thread and of the editor's
    // state, and asked to report waiting values at each idle call.
    CVSTPlug* m_vstPlug = nullptr;
    bool m_open = false;
    ERect m_rect{0, 0, 0, 0};
    Tarsk::Core::TCommand<VSTPlugEditor> m_sizeListener;
    void* m_standbyView = nullptr;
};

}  // namespace TarskExt::VSTPlugin
