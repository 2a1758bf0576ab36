// A skin of the user's own, with art in GIF, BMP, TIFF, JPEG and PNG, loaded as a user loads one ("Preset
// Skin", "Load...", the path typed in the file dialog): the editor shows every picture. A stranger's skin whose
// art is a TIFF naming its size twice (libtiff would decode 16384 x 16384 pixels behind the 64 x 48 checked)
// is refused from its header: one box says so and the current skin keeps showing.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ImageFileWriters.h"

namespace E2E
{
namespace
{

// Quarters of red, green, blue and half-transparent white.
uint32_t ArtQuarters(int32_t x, int32_t y)
{
    if (y < 16)
        return x < 24 ? 0xFFFF0000u : 0xFF00FF00u;
    return x < 24 ? 0xFF0000FFu : 0x80FFFFFFu;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

TEST_P(EditorE2E, ASkinWithGifBmpAndTiffArtShowsItsPictures)
{
    const std::string folder = std::string(std::getenv("HOME")) + "/art-skin-" + VariantName(Variant());
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TARSK_TEST_DATA_DIR "/plugin-ui/art-formats/skin.xml", folder + "/skin.xml",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/quarters.gif", TarskTest::GifBytes(48, 32, ArtQuarters)));
    ASSERT_TRUE(TarskTest::WritePixbufFile(folder + "/quarters.bmp", "bmp", 48, 32, ArtQuarters, false));
    ASSERT_TRUE(TarskTest::WritePixbufFile(folder + "/quarters.tif", "tiff", 48, 32, ArtQuarters, true,
                                           {{"compression", "5"}}));
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/quarters.jpg", TarskTest::JpegBytes(48, 32, ArtQuarters, {true})));
    ASSERT_TRUE(TarskTest::WritePixbufFile(folder + "/quarters.png", "png", 48, 32, ArtQuarters, true));

    ASSERT_TRUE(LoadSkinFromMenu(folder + "/skin.xml")) << "the dialog goes, and no message comes";

    // The skin's own layout: pictures of 48 x 32 six pixels apart, six from the corner.
    auto pixel = [&](int x, int y) {
        const std::vector<uint32_t> one = Screen().GrabEditor(SRect{x, y, 1, 1});
        return one.empty() ? 0xFFFFFFFFu : one[0];
    };
    // Every picture drawn (the last one's corner last).
    ASSERT_TRUE(WaitUntil([&] { return pixel(6 + 12, 6 + 8) == 0xFF0000u && pixel(6 + 4 * 54 + 12, 6 + 24) == 0x0000FFu; }))
        << "the new skin is shown";
    SavePicture(Screen().GetEditorWindow(), "skin-art-formats");
    const struct
    {
        const char* format;
        uint32_t transparentQuarter;  // over the skin's #404040
    } formats[] = {
        {"GIF", 0x404040}, {"BMP", 0xFFFFFF}, {"TIFF", 0xA0A0A0}, {"JPEG", 0xFFFFFF}, {"PNG", 0xA0A0A0},
    };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(formats[i].format);
        const int x = 6 + i * (48 + 6);
        const int y = 6;
        EXPECT_TRUE(Near(pixel(x + 12, y + 8), 0xFF0000)) << std::hex << pixel(x + 12, y + 8);
        EXPECT_TRUE(Near(pixel(x + 36, y + 8), 0x00FF00)) << std::hex << pixel(x + 36, y + 8);
        EXPECT_TRUE(Near(pixel(x + 12, y + 24), 0x0000FF)) << std::hex << pixel(x + 12, y + 24);
        EXPECT_TRUE(Near(pixel(x + 36, y + 24), formats[i].transparentQuarter)) << std::hex << pixel(x + 36, y + 24);
    }
}

TEST_P(EditorE2E, ASkinWhoseArtNamesItsSizeTwiceIsRefusedWithOneBox)
{
    const std::string folder = std::string(std::getenv("HOME")) + "/size-twice-skin-" + VariantName(Variant());
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/art.tif", TarskTest::TiffNamingItsSizeTwice(16384, 16384, 64, 48)));
    std::ofstream(folder + "/skin.xml")
        << R"(<SKIN width="300" height="200"><IMAGE image="art.tif" width="300" height="200"/></SKIN>)";
    ASSERT_TRUE(WaitSettled());
    const SRect top{0, 0, Layout().GetWidth(), 60};
    const std::vector<uint32_t> shown = Screen().GrabEditor(top);
    const auto titled = [](const char* title) {
        return [title](const SWindowInfo& w) { return !w.overrideRedirect && w.title == title; };
    };

    SWindowInfo dialog;
    ASSERT_TRUE(ChooseMainMenuItem({"Preset Skin", "Load..."}));
    ASSERT_TRUE(WaitForWindow(titled("Choose skin for current preset"), dialog));
    ASSERT_TRUE(WaitForKeys(dialog.window));
    Screen().Type(folder + "/skin.xml");
    Screen().TapKey(XK_Return);
    SWindowInfo error;
    ASSERT_TRUE(WaitForWindow(titled("Error"), error)) << "one box tells why";
    WaitSettled();
    EXPECT_EQ(PluginTopLevels().size(), 1u) << "only the box";
    SavePicture(error.window, "size-twice-skin-box");
    ASSERT_TRUE(WaitForKeys(error.window));
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitForWindow(titled("Choose skin for current preset"), dialog)) << "back in the dialog";
    ASSERT_TRUE(WaitForKeys(dialog.window));
    Screen().TapKey(XK_Escape);
    EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo& w) { return !w.overrideRedirect; }));
    ASSERT_TRUE(WaitSettled());
    // The same skin: its meters may have moved, the rest is as it was.
    const std::vector<uint32_t> now = Screen().GrabEditor(top);
    size_t same = 0;
    for (size_t i = 0; i < std::min(now.size(), shown.size()); ++i)
        same += now[i] == shown[i];
    EXPECT_TRUE(now.size() == shown.size() && !now.empty() && same * 10 >= now.size() * 9)
        << "the current skin still shows";
    EXPECT_EQ(Host().GetChunk().find("size-twice-skin"), std::string::npos) << "the state names no refused skin";
}

}  // namespace
}  // namespace E2E
