#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EventProvider.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginGUI.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;

// Records the calls it receives, in order.
class CRecordingGUI : public virtual IPluginGUI
{
public:
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    void Connect(const IPluginGUIConnections*) override { calls.push_back("Connect"); }
    Core::IEventProvider* GetStateChangedEvent() override { return &stateChanged; }
    void BeginStateLoad() override {}
    void EndStateLoad() override {}
    void GetSize(int32_t& w, int32_t& h) const override
    {
        w = width;
        h = height;
    }
    Core::IEventProvider* GetSizeChangedEvent() override { return &sizeChanged; }
    // Logs the call before judging the parent, so even a refused attempt leaves a trace in calls.
    bool Open(void* parent) override
    {
        calls.push_back("Open");
        openedIn = parent;
        return parent != nullptr;
    }
    void SetVisible(bool visible) override { calls.push_back(visible ? "SetVisible(true)" : "SetVisible(false)"); }
    void Close() override { calls.push_back("Close"); }
    void* GetNativeView() const override { return openedIn; }

    std::vector<std::string> calls;
    void* openedIn = nullptr;
    int32_t width = 640;
    int32_t height = 480;
    Core::CEventProvider stateChanged;
    Core::CEventProvider sizeChanged;
};

TEST(PluginEditor, WithoutAParentNothingOpens)
{
    CRecordingGUI gui;
    CPluginEditor editor(&gui);
    EXPECT_FALSE(editor.Open(nullptr));
    // An empty list proves that the editor itself turned the null parent down; the interface was
    // not asked.
    EXPECT_TRUE(gui.calls.empty());
}

TEST(PluginEditor, OpeningOpensThenShowsTheInterfaceAndClosingForwards)
{
    CRecordingGUI gui;
    // Any non-null address will do as a parent, since it is only stored and compared.
    int parent = 0;
    {
        CPluginEditor editor(&gui);
        EXPECT_TRUE(editor.Open(&parent));
        EXPECT_EQ(&parent, gui.openedIn);
        // Idle leaves no entry in the list compared below.
        editor.Idle();
        editor.Close();
        EXPECT_EQ((std::vector<std::string>{"Open", "SetVisible(true)", "Close"}), gui.calls);
    }
    // Deleting the handle leaves the interface alone and usable.
    EXPECT_EQ(3u, gui.calls.size());
    EXPECT_TRUE(gui.Open(&parent));
}

TEST(PluginEditor, TheSizeAndItsEventAreTheInterfaces)
{
    CRecordingGUI gui;
    CPluginEditor editor(&gui);
    IPluginEditor& handle = editor;
    EXPECT_EQ(Core::C2DSize(640, 480), handle.GetSize());
    // The second result follows this change, so the handle asks for the size on each call and
    // keeps no copy.
    gui.width = 800;
    EXPECT_EQ(Core::C2DSize(800, 480), handle.GetSize());
    // The addresses are compared: listeners added through the handle land directly on the
    // interface's own event.
    EXPECT_EQ(&gui.sizeChanged, &handle.GetSizeChangedEvent());
}

}  // namespace
