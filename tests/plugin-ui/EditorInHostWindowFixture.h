#pragma once
// The editor over a stereo core, opened into a window of a second X connection that stands for the host's
// editor window, with skins written as small files next to the core's folders.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "OnScreenSupport.h"
#include "StereoCoreFixture.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

namespace PublicationTest
{

class CEditorInHostWindow : public ::testing::Test
{
protected:
    // Makes m_stereo and connects m_gui to it, with whatever the tests need before a skin is chosen.
    virtual void ConnectEditor() = 0;

    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        static Display* display = XOpenDisplay(nullptr);
        m_display = display;
        ASSERT_NE(m_display, nullptr);
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
        ConnectEditor();
        ASSERT_NE(m_stereo, nullptr);
        // Open loads the chosen skin first; a plain one keeps the fallback dialogs away. The choice is not
        // an edit of the preset for these tests.
        m_gui.SetSkinFile(WriteSkin("").c_str());
        m_gui.SetChangedSincePresetLoaded(false);
    }
    void TearDown() override
    {
        m_gui.Close();
        m_gui.Connect(nullptr);
        m_stereo.reset();
        if (m_display)
        {
            XDestroyWindow(m_display, m_host);
            XSync(m_display, False);
        }
    }

    std::string WriteSkin(const std::string& body)
    {
        const std::string path = m_stereo->root + "/skin" + std::to_string(m_skinCount++) + ".xml";
        std::ofstream(path) << R"(<SKIN width="120" height="60" background_color="#202020">)" << body
                            << "</SKIN>";
        return path;
    }

    // Opens the editor into the host window, shows it and loads a skin of the given body.
    bool OpenWith(const std::string& skinBody)
    {
        if (!m_gui.Open(reinterpret_cast<void*>(m_host)))
            return false;
        m_gui.SetVisible(true);
        const bool loaded = m_gui.BuildModelAndLoadSkin(WriteSkin(skinBody));
        for (int32_t i = 0; !loaded && i < m_gui.GetLoadLog().GetRecords().GetSize(); ++i)
            ADD_FAILURE() << m_gui.GetLoadLog().GetRecords()[i].text.GetCString();
        return loaded;
    }

    // Every message of the load and of the loaded skin since, one a line.
    std::string Messages() const
    {
        std::string all;
        const auto& load = m_gui.GetLoadLog().GetRecords();
        for (int32_t i = 0; i < load.GetSize(); ++i)
            all += std::string(load[i].text.GetCString()) + "\n";
        if (const Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget())
        {
            const auto& records = skin->GetMessageLog().GetRecords();
            for (int32_t i = 0; i < records.GetSize(); ++i)
                all += std::string(records[i].text.GetCString()) + "\n";
        }
        return all;
    }
    // How often the text occurs in those messages.
    int Count(const std::string& part) const
    {
        const std::string all = Messages();
        int count = 0;
        for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
            ++count;
        return count;
    }

    // A click of the user's on the screen (the host's window is at the top-left corner).
    void ClickAt(int x, int y)
    {
        m_input.MovePointer(x, y);
        m_input.Sync();
        PluginUITest::Pump(4);
        m_input.Click(1);
        m_input.Sync();
        PluginUITest::Pump(4);
    }

    TarskTest::CXTestInput m_input;
    Display* m_display = nullptr;
    Window m_host = 0;
    std::unique_ptr<SStereoCore> m_stereo;
    Tarsk::Audio::Plugin::CAudioPluginSkinGUI m_gui;
    int m_skinCount = 0;
};

}  // namespace PublicationTest
