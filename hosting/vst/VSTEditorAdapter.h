#pragma once
// The editor of a hosted VST 2.4 plug-in as a plug-in editor: opened inside a native parent window (an X11
// window id), serviced by idle calls, and sized from the plug-in's rectangle. Until the plug-in announces
// that it reports its own size changes, every idle call asks it for its rectangle.

#include "core/EventProvider.h"
#include "hosting/vst/VSTEffectCalls.h"
#include "plugin/PluginEditor.h"
#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Audio::VSTHost
{

class CVSTEditorAdapter : public virtual Plugin::IPluginEditor
{
public:
    explicit CVSTEditorAdapter(const CVSTEffectCalls& calls);
    CVSTEditorAdapter(const CVSTEditorAdapter&) = delete;
    CVSTEditorAdapter& operator=(const CVSTEditorAdapter&) = delete;
    // Closes an open editor.
    ~CVSTEditorAdapter() override;

    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() const override { return m_sizeChanged; }

    // Answers true even when the plug-in fails to open its editor, as hosts do; false for a plug-in that is
    // refused (it threw), which shows nothing.
    bool Open(void* parentView) override;
    void Close() override;
    void Idle() override;

    // Requests of the plug-in, through the host callback.
    void SetSize(const Core::C2DSize& size);
    void SetPluginResizes() { m_pollsSize = false; }

    bool PollsSize() const { return m_pollsSize; }
    bool IsOpen() const { return m_open; }

private:
    void ReadRect();

    bool m_pollsSize = true;
    CVSTEffectCalls m_calls;
    mutable Core::CEventProvider m_sizeChanged;
    Core::C2DSize m_size;
    void* m_parentView = nullptr;
    bool m_open = false;
};

}  // namespace Tarsk::Audio::VSTHost
