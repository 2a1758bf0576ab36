#pragma once
// A hosted plug-in's editor for the window and action tests: it records what the host asks of it and
// changes its size on request.

#include "core/EventProvider.h"
#include "plugin/PluginEditor.h"

namespace HostingTest
{

class CFakeEditor : public virtual Tarsk::Audio::Plugin::IPluginEditor
{
public:
    CFakeEditor(int32_t width, int32_t height) : size(width, height) {}

    Tarsk::Core::C2DSize GetSize() const override { return size; }
    Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override { return sizeEvent; }
    bool Open(void* parentView) override
    {
        ++opens;
        if (failOpen)
            return false;
        parent = parentView;
        open = true;
        sizeEvent.Notify();
        return true;
    }
    void Close() override
    {
        ++closes;
        open = false;
    }
    void Idle() override { ++idles; }

    void Resize(int32_t width, int32_t height)
    {
        size = Tarsk::Core::C2DSize(width, height);
        sizeEvent.Notify();
    }

    Tarsk::Core::C2DSize size;
    mutable Tarsk::Core::CEventProvider sizeEvent;
    void* parent = nullptr;
    bool open = false;
    bool failOpen = false;
    int opens = 0;
    int closes = 0;
    int idles = 0;
};

}  // namespace HostingTest
