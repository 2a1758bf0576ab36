/*
 * Drives an editor whose skin hosts another plug-in, acting as the user does through the X server.
 * UseSlotSkin writes the skin file and points the host's state chunk at it, and it has to succeed
 * before the loading helpers, which click where that skin puts its button. Each step waits for a
 * visible result, such as a window, a keyboard grab or pixels, before the next input goes out.
 * TearDown deletes the file whose path UseSlotSkin stored.
 */
#include "tests/e2e/E2EHostedSlot.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"

namespace E2E
{

namespace
{

constexpr const char* kSkinName = "hosting-slot.xml";

std::string SlotSkin(int width, int height, bool keepsPosition)
{
    const std::string position =
        keepsPosition
            ? R"( plugin_editor_h_position_param_id="editor_x" plugin_editor_v_position_param_id="editor_y")"
            : "";
    const std::string positionParams =
        keepsPosition ? R"(<PARAM id="editor_x" min="-100000" max="10000000" default="9999999"/>)"
                        R"(<PARAM id="editor_y" min="-100000" max="10000000" default="9999999"/>)"
                      : "";
    // The column's heights have to agree with the header's constants: two 20-pixel text lines put
    // the button at 40 (kButtonTop), and its 100 pixels end at 140 (kSkinHeight). The background
    // colour is the one UseSlotSkin looks for on screen.
    return std::string(R"(<SKIN width=")") + std::to_string(width) + R"(" height=")" +
           std::to_string(height) + R"(" background_color="#203040">)" +
           R"(<PROPERTY id="slot" persistent="true"/><STRING id="slot_name"/><STRING id="slot_message"/>)" +
           positionParams + R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="slot")" +
           position +
           R"( plugin_name_string_id="slot_name" message_string_id="slot_message"/>)"
           R"(<COLUMN><TEXT string_id="slot_name" width="300" height="20" text_color="#FFFFFF"/>)"
           R"(<TEXT string_id="slot_message" width="300" height="20" text_color="#F0C030" text_h_align="left"/>)"
           R"(<INVISIBLE_ACTION_BUTTON action_id="loader" width="300" height="100"/></COLUMN></SKIN>)";
}

}  // namespace

bool HostedSlotE2E::UseSlotSkin(bool keepsPosition)
{
    const std::string module = std::filesystem::weakly_canonical(ModulePath(Variant())).string();
    const Tarsk::Audio::Plugin::CAudioPluginDllFilePaths paths(&Tarsk::Audio::Plugin::GetPluginPackageInfo(),
                                                               module.c_str());
    // Stored before the write, so TearDown also removes the file when a later step fails.
    m_skinPath = std::string(paths.GetUserSkinsFolder()) + kSkinName;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SetChunk makes the plug-in read it.
    std::ofstream(m_skinPath) << SlotSkin(kSkinWidth, kSkinHeight, keepsPosition);
    std::string chunk = Host().GetChunk();
    // Matched literally: a state that doesn't use the default skin, or an empty chunk, ends in
    // false.
    const std::string global = R"(<GUI version="1" useDefault="1">)";
    const size_t at = chunk.find(global);
    if (at == std::string::npos)
        return false;
    chunk.replace(
        at, global.size(),
        std::string(R"(<GUI version="1" useDefault="0" skinFile="%USER_SKINS_PATH%/)") + kSkinName + R"(">)");
    if (!Host().SetChunk(chunk))
        return false;
    int width = 0, height = 0;
    // The width alone could change before anything is painted, so the top left pixel must also
    // show the skin's background.
    return WaitUntil([&] { return Host().GetEditorSize(width, height) && width == kSkinWidth; }) &&
           WaitUntil([&] { return !SkinPixels().empty() && SkinPixels().front() == 0x203040; });
}

void HostedSlotE2E::TearDown()
{
    EditorE2E::TearDown();
    // The skin leaves the user's skins folder with its case: the skin menus of the cases after it list what
    // that folder holds.
    std::error_code ignored;
    // Empty when the case never called UseSlotSkin; the error code keeps a failed removal from
    // throwing.
    if (!m_skinPath.empty())
        std::filesystem::remove(m_skinPath, ignored);
}

bool HostedSlotE2E::SkinSettled()
{
    std::vector<uint32_t> previous;
    // Settled means two equal, non-empty grabs in a row, 150 ms apart. The first pass can't
    // succeed, as previous is still empty.
    return WaitUntil(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::vector<uint32_t> current = SkinPixels();
            const bool same = !current.empty() && current == previous;
            previous = std::move(current);
            return same;
        });
}

bool HostedSlotE2E::WaitForHostedEditor(const std::string& title, SWindowInfo& found)
{
    return WaitForWindow(
        [&](const SWindowInfo& w)
        { return w.mapped && !w.overrideRedirect && w.title.find(title) != std::string::npos; },
        found);
}

bool HostedSlotE2E::LoadHostedPlugin(const std::string& path, const std::string& title)
{
    const SPoint origin = Screen().EditorOrigin();
    // The button's middle: 150 across and 40 + 50 = 90 down from the editor's origin.
    if (!ChooseInSlotMenu(SPoint{origin.x + kSkinWidth / 2, origin.y + kButtonTop + 50}, "Load VST...", path))
        return false;
    SWindowInfo hosted;
    return WaitForHostedEditor(title, hosted);
}

bool HostedSlotE2E::ChooseInSlotMenu(SPoint button, const std::string& item, const std::string& path)
{
    Screen().Click(button);
    SWindowInfo menu;
    // The menu's window can show before it holds the keyboard; keys sent earlier could go
    // elsewhere.
    if (!WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu) ||
        !WaitUntil([&] { return Screen().IsKeyboardGrabbed(); }))
        return false;
    // A copy of the slot's menu, from which MenuKeys works out the keys; it must match the real
    // entries in order and enabled state.
    std::vector<SMenuItem> slotMenu(3);
    slotMenu[0].title = "Not in the audio path: editor and parameters only";
    slotMenu[0].enabled = false;
    slotMenu[1].title = "Load VST...";
    slotMenu[2].title = "Load VST3...";
    for (const unsigned long key : MenuKeys(slotMenu, {item.c_str()}))
        Screen().TapKey(key);
    // "Load VST3..." opens "Open VST3 ...", "Load VST..." "Open VST ...".
    const std::string dialogTitle = "Open " + item.substr(5, item.size() - 8) + " ";
    SWindowInfo dialog;
    // "Load VST..." has 11 characters, so substr(5, 3) gives "VST" and the search is for "Open VST
    // ". The closing blank keeps it from matching "Open VST3", and the one added to the window's
    // title lets a title ending in "Open VST" match.
    if (!WaitForWindow(
            [&](const SWindowInfo& w)
            { return !w.overrideRedirect && (w.title + " ").find(dialogTitle) != std::string::npos; },
            dialog) ||
        !WaitForKeys(dialog.window))
        return false;
    Screen().Type(path);
    // True means only that the path was entered; LoadHostedPlugin then waits for the editor's
    // window.
    Screen().TapKey(XK_Return);
    return true;
}

bool HostedSlotE2E::IsDrawn(XWindow window)
{
    const SWindowInfo info = Screen().Describe(window);
    const std::vector<uint32_t> pixels =
        Screen().Grab(window, SRect{0, 0, info.rect.width, info.rect.height});
    // Compares with the first pixel, so one differing pixel is enough, and an empty grab counts as
    // not drawn.
    return !pixels.empty() &&
           std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels.front(); });
}

}  // namespace E2E
