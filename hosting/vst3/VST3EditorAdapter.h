#pragma once
// A hosted VST3 plug-in's own editor view as the framework's plug-in editor. The adapter is also the view's
// frame, through which the view asks for a new size; the size is reported through the size-changed event
// and the editor window resizes itself on it.
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "hosting/vst3/VST3Utilities.h"
#include "plugin/PluginEditor.h"

namespace Tarsk::Audio::VST3Host
{

class CVST3EditorAdapter : public virtual Plugin::IPluginEditor, public Steinberg::IPlugFrame, public VST3FUnknown
{
public:
    // Takes a reference to the view and becomes its frame; the reference count starts at 1.
    explicit CVST3EditorAdapter(Steinberg::IPlugView* view);
    ~CVST3EditorAdapter() override;

    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() const override { return m_sizeChanged; }
    // The parent is the X11 window id the view embeds itself in.
    bool Open(void* parentView) override;
    void Close() override;
    void Idle() override {}

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::IPlugView* GetView() const { return m_view; }
    // Closes, then lets go of the view (before the plug-in is terminated).
    void Detach();

private:
    void SetSize(const Core::C2DSize& size);

    Steinberg::IPlugView* m_view;
    mutable Core::CEventProvider m_sizeChanged;
    Core::C2DSize m_size;
    void* m_parent = nullptr;
};

}  // namespace Tarsk::Audio::VST3Host
