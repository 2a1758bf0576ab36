#pragma once
// A skin of the user's that hosts another plug-in, in the real module: one load-plug-in slot whose name and
// message lines stand over a button that opens the slot's menu; "Load VST..." loads the file typed in the
// file dialog, and the slot shows the plug-in's editor in a window of its own.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"

namespace E2E
{

class HostedSlotE2E : public EditorE2E
{
protected:
    // Takes the skin away from the user's skins folder.
    void TearDown() override;

    static constexpr int kSkinWidth = 300;
    static constexpr int kSkinHeight = 140;
    static constexpr int kButtonTop = 40;

    // Writes the skin into the user's skins folder (where the module trusts skins) and has the editor load
    // it through a state, as a project that names it does. keepsPosition: the skin keeps the hosted
    // editor's position in two parameters of its own.
    bool UseSlotSkin(bool keepsPosition = false);
    std::vector<uint32_t> SkinPixels() { return Screen().GrabEditor(SRect{0, 0, kSkinWidth, kSkinHeight}); }
    // The skin's picture stops changing (the hosted editor's window, elsewhere, may animate).
    bool SkinSettled();
    // The slot's menu, from its button, and the plug-in's file typed in the file dialog; true once the
    // hosted editor's window (a managed window whose title holds `title`) shows.
    bool LoadHostedPlugin(const std::string& path, const std::string& title);
    // A click on a slot's button, `item` ("Load VST..." or "Load VST3...") in the slot's menu and `path`
    // typed in the file dialog it opens.
    bool ChooseInSlotMenu(SPoint button, const std::string& item, const std::string& path);
    // The hosted editor's window, once shown.
    bool WaitForHostedEditor(const std::string& title, SWindowInfo& found);
    // Whether a window shows more than one colour (drawn, not a blank or black rectangle).
    bool IsDrawn(XWindow window);

private:
    // The skin written into the user's skins folder.
    std::string m_skinPath;
};

}  // namespace E2E
