// Skins written to hurt (tests/data/hostile-skins), installed in the user skins folder and loaded through
// the editor as a host opens it: each is refused or bounded with a message in the skin's log, crashes
// nothing, opens nothing on the desktop and stays within a few seconds and a few hundred megabytes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorInHostWindowFixture.h"
#include "OnScreenSupport.h"
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinGesture.h"
#include "SkinEngine/SkinModel.h"
#include "StereoCoreFixture.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/GUITestResponder.h"
#include "gui/UserGesture.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/LoadAudioPluginAction.h"
#include "hosting/PluginEditorWindow.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XTestInput.h"
#include "tests/support/OpenCommandStandIn.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/ProcessMeasures.h"
#include "tests/support/ImageFileWriters.h"
#include "tests/support/ScopedEnvironment.h"

#include <X11/keysym.h>

namespace PublicationTest
{
namespace
{

using PluginUITest::Pump;

using TarskTest::ResidentKiB;

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A PNG whose header declares width x height of 8-bit RGBA, valid up to its image data, which is not: the
// decoder reads the header and asks its size, then fails. The file is as long as the rows' data can be when
// compressed the most (so that its header is not refused for declaring more than its bytes can describe).
void WriteDeclaredPng(const std::string& path, uint32_t width, uint32_t height)
{
    WriteFile(path, TarskTest::DeclaredPngBytes(width, height, 8, 6, size_t(height) * (1 + 4 * size_t(width)) / 1032 + 1));
}

class HostileSkins : public CEditorInHostWindow
{
protected:
    void ConnectEditor() override
    {
        m_stereo = std::make_unique<SStereoCore>();
        m_gui.Connect(&m_stereo->core->GetGUIConnections());
    }

    // Copies the fixture folder into the user skins folder of the core; answers the copy.
    std::string Install(const char* name)
    {
        const std::string skins = m_stereo->root + "/user/Skins";
        const std::string folder = skins + "/" + name;
        std::filesystem::create_directories(skins);
        std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/hostile-skins/" + name, folder,
                              std::filesystem::copy_options::recursive);
        return folder;
    }

    // Loads the skin as the editor does and lets it run for idleMs; records time and memory.
    bool Load(const std::string& path, int idleMs = 0)
    {
        const auto start = std::chrono::steady_clock::now();
        const long before = ResidentKiB();
        if (!m_opened)
        {
            m_opened = m_gui.Open(reinterpret_cast<void*>(m_host));
            m_gui.SetVisible(true);
        }
        const bool loaded = m_gui.BuildModelAndLoadSkin(path);
        Pump(idleMs / 2);
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_growthKiB = ResidentKiB() - before;
        // A bound far above what a case takes, checked loosely: the sanitizer build keeps freed memory back
        // for a while. The time is only reported: a loaded machine makes any bound on it a lottery, and a
        // skin that never finishes loading ends the program at its time limit.
        EXPECT_LT(m_growthKiB, 300L * 1024) << path;
        std::printf("[ hostile ] %s: %s, %.2f s, %+ld KiB\n", path.substr(path.rfind("/hostile") + 1).c_str(),
                    loaded ? "loaded" : "refused", m_seconds, m_growthKiB);
        return loaded;
    }

    template <class T>
    T* Get(const char* id, Tarsk::Audio::Plugin::CAudioPluginSkinGUI* gui = nullptr)
    {
        Tarsk::AppEngine::CGUISkinWidget* skin = (gui ? gui : &m_gui)->GetSkinWidget();
        return skin ? Tarsk::Runtime::QueryInterface<T>(skin->GetModel().GetObjects().Find(id)) : nullptr;
    }
    // Whom the loaded skin's gestures belong to.
    Tarsk::GUI::CUserGesture::TOwner SkinOwner()
    {
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        return skin ? Tarsk::AppEngine::GestureOwnerOf(&skin->GetModel()) : nullptr;
    }
    // A viewable top-level window with the title; 0 for none.
    Window FindTopLevel(const std::string& title) { return TarskTest::FindTopLevel(m_display, title); }


    bool m_opened = false;
    double m_seconds = 0;
    long m_growthKiB = 0;
};

// A trigger script that writes model strings, compiled before the skin's closing tag rebuilt the script
// model, reaches the strings it was compiled against (the sanitizer build would report any freed proxy).
TEST_F(HostileSkins, ScriptProxiesOutliveTheSkinsClosingTag)
{
    const std::string folder = Install("script-proxies");
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    auto* go = Get<Tarsk::DataModel::ICaptureParam>("go");
    ASSERT_NE(go, nullptr);
    go->SetValue(1);
    auto* first = Get<Tarsk::DataModel::IConstCaptureString>("first");
    auto* second = Get<Tarsk::DataModel::IConstCaptureString>("second");
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first->GetValue(), "x");
    EXPECT_STREQ(second->GetValue(), "xy");
    EXPECT_EQ(Count("Dead object"), 0) << Messages();
}

// A link the skin folder ships leads nowhere: includes, images, fonts, scripts, the script file type and
// the load action refuse what lies behind it, and nothing reaches the desktop.
TEST_F(HostileSkins, LinksOutOfTheSkinFolderLeadNowhere)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string folder = Install("links");
    const std::string outside = m_stereo->root + "/outside";
    std::filesystem::create_directories(outside);
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/out").c_str()), 0);
    WriteFile(outside + "/part.xml", "<TEXT text=\"from outside\" width=\"10\" height=\"10\"/>");
    WriteDeclaredPng(outside + "/pic.png", 4, 4);
    WriteFile(outside + "/font.ttf", "not read");
    WriteFile(outside + "/lib.as", "int fromOutside() { return 1; }");
    WriteFile(outside + "/secret.txt", "private-key-material\n");
    WriteFile(outside + "/export.xml", "<Export content=\"0.75\"/>");

    const struct
    {
        const char* skin;
        bool loads;
        const char* message;
    } cases[] = {
        {"include.xml", false, "out/part.xml: file is outside the skin folders"},
        {"image.xml", false, "out/pic.png: file is outside the skin folders"},
        {"image-parent.xml", false, "outside/pic.png: file is outside the skin folders"},
        {"font.xml", false, "out/font.ttf: file is outside the skin folders"},
        {"script.xml", false, "is outside"},
        {"exfiltrate.xml", true, "OpenUrl: nothing to open"},
        {"loadobject.xml", true, "LoadObject: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skin);
        EXPECT_EQ(Load(folder + "/" + c.skin, 200), c.loads) << Messages();
        EXPECT_GE(Count(c.message), 1) << Messages();
        EXPECT_EQ(Count("from outside"), 0);
    }
    // The leaked text never formed; the load action left its object alone.
    ASSERT_TRUE(Load(folder + "/exfiltrate.xml", 200));
    auto* leaked = Get<Tarsk::DataModel::IConstCaptureString>("leaked");
    ASSERT_NE(leaked, nullptr);
    EXPECT_STREQ(leaked->GetValue(), "");
    ASSERT_TRUE(Load(folder + "/loadobject.xml", 200));
    auto* gain = Get<Tarsk::DataModel::IConstCaptureParam>("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.25);
    EXPECT_EQ(Count("LoadObject: "), 1) << "a timer's failure is logged once";
    EXPECT_TRUE(opener.GetCalls().empty());

    // A folder menu lists the skin's own folder; the link, a full path elsewhere and a relative path (which
    // would start wherever the host runs) are named in the log and list nothing.
    ASSERT_TRUE(Load(folder + "/listing.xml")) << Messages();
    for (const std::string& away : {folder + "/out", std::string("/etc"), std::string("out")})
        EXPECT_EQ(Count("Folder not listed: " + away + " "), 1) << Messages();
    auto* own = Get<Tarsk::DataModel::IConstCaptureParam>("own.selected_file_index");
    auto* none = Get<Tarsk::DataModel::IConstCaptureParam>("away.selected_file_index");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(own->GetInfo().GetMax(), 7.0) << "the eight skins of its folder";
    EXPECT_LT(none->GetInfo().GetMax(), 0.0) << "nothing listed";
}

// Script text nested thousands deep, from a file or through exec on a timer, is refused before the
// engine's recursive parser sees it.
TEST_F(HostileSkins, DeepScriptsAreRefusedBeforeParsing)
{
    const std::string folder = Install("deep-script");
    WriteFile(folder + "/deep.as", "int deep() { return " + std::string(8000, '(') + "1" + std::string(8000, ')') + "; }");
    EXPECT_FALSE(Load(folder + "/file.xml"));
    EXPECT_GE(Count("Script nests too deeply"), 1) << Messages();
    ASSERT_TRUE(Load(folder + "/exec.xml")) << Messages();
    auto* ran = Get<Tarsk::DataModel::IConstCaptureParam>("ran");
    ASSERT_NE(ran, nullptr);
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return ran->GetValue() >= 1.0; }))
        << "the script goes on after the refused text\n" << Messages();
    EXPECT_GE(Count("Script nests too deeply"), 1) << Messages();
}

// A timer that asks the desktop to open addresses and files gets nothing; a click opens a web page or the
// skin's own page once, never a program it ships or a file outside it.
TEST_F(HostileSkins, TheDesktopOpensOnlyForTheUser)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string folder = Install("opener");
    ASSERT_TRUE(Load(folder + "/skin.xml", 300)) << Messages();
    EXPECT_TRUE(opener.GetCalls().empty());
    EXPECT_EQ(Count("https://example.org/: opened only when the user clicks or types"), 1) << Messages();

    std::vector<std::vector<std::string>> expected;
    for (const char* id : {"web", "root", "passwd", "setup", "page", "home"})
    {
        auto* action = Get<Tarsk::DataModel::Objects::IConstAction>(id);
        ASSERT_NE(action, nullptr) << id;
        // A control of the skin runs the action twice for one click.
        const Tarsk::GUI::CUserGesture::CInput click;
        const Tarsk::GUI::CUserGesture::CControl button(SkinOwner());
        action->Execute();
        action->Execute();
    }
    const auto calls = opener.GetCalls();
    ASSERT_EQ(calls.size(), 3u) << Messages();
    EXPECT_EQ(calls[0], std::vector<std::string>{"https://example.org/"});
    ASSERT_EQ(calls[1].size(), 1u);
    EXPECT_EQ(calls[1][0], std::filesystem::canonical(folder + "/page.html").string());
    // A web address that names the user's documents folder is a web address like any other.
    ASSERT_EQ(calls[2].size(), 1u);
    EXPECT_EQ(calls[2][0].rfind("https://example.org/?u=/", 0), 0u) << calls[2][0];
    EXPECT_GE(Count("/etc/passwd: file is outside the folders a skin may show"), 1) << Messages();
    EXPECT_GE(Count("setup.exe: only documents"), 1) << Messages();
}

// A gesture is one editor's and one control's: a click on plain text lets the skin's timer open nothing, a
// click in one editor lets another editor's skin open nothing (not even run inside the click's chain),
// and the honest button that opens the skin's page still does, once per click.
TEST_F(HostileSkins, AClickBelongsToOneEditorAndOneControl)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string folder = Install("gestures");
    ASSERT_TRUE(Load(folder + "/button.xml")) << Messages();

    // Another instance beside it, whose skin's timer hopes for someone's click.
    SStereoCore otherCore;
    Tarsk::Audio::Plugin::CAudioPluginSkinGUI other;
    other.Connect(&otherCore.core->GetGUIConnections());
    const Window otherHost = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 400, 0, 300, 200, 0, 0, 0);
    XMapWindow(m_display, otherHost);
    XSync(m_display, False);
    other.SetSkinFile(WriteSkin("").c_str());
    ASSERT_TRUE(other.Open(reinterpret_cast<void*>(otherHost)));
    other.SetVisible(true);
    ASSERT_TRUE(other.BuildModelAndLoadSkin(folder + "/timer.xml"));
    Pump(20);
    EXPECT_TRUE(opener.GetCalls().empty());

    // A click on the other editor's plain text, then on this editor's button.
    for (int round = 0; round < 3; ++round)
        ClickAt(460, 30);
    Pump(20);
    EXPECT_TRUE(opener.GetCalls().empty()) << "the timer rode a click on plain text";
    ClickAt(60, 30);
    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return !opener.GetCalls().empty(); }));
    Pump(20);
    EXPECT_EQ(opener.GetCalls(), (std::vector<std::vector<std::string>>{{"https://example.org/skin-site"}}))
        << "the honest button opens its page once, the other editor's timer nothing";

    // The other skin's action, run from inside this editor's control's own chain, is still refused.
    auto* otherWeb = Get<Tarsk::DataModel::Objects::IConstAction>("web", &other);
    ASSERT_NE(otherWeb, nullptr);
    {
        const Tarsk::GUI::CUserGesture::CInput click;
        const Tarsk::GUI::CUserGesture::CControl button(SkinOwner());
        otherWeb->Execute();
    }
    EXPECT_EQ(opener.GetCalls().size(), 1u);

    other.Close();
    other.Connect(nullptr);
    XDestroyWindow(m_display, otherHost);
    XSync(m_display, False);
}

// A skin's box asks whether to open its page: the user's "Yes" in the box is the gesture that opens it
// (the box holds nobody meanwhile); "No" opens nothing.
TEST_F(HostileSkins, TheYesOfASkinsBoxOpensItsPage)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string folder = Install("gestures");
    ASSERT_TRUE(Load(folder + "/box.xml")) << Messages();
    for (const unsigned long key : {XK_Escape, XK_Return})
    {
        ClickAt(60, 30);
        Window box = 0;
        ASSERT_TRUE(PluginUITest::PumpUntil([&] { return (box = FindTopLevel("New Version")) != 0; })) << Messages();
        EXPECT_TRUE(opener.GetCalls().empty());
        ASSERT_TRUE(PluginUITest::PumpUntil([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_display, &focus, &revert);
            return focus == box;
        }));
        m_input.TapKey(key);
        m_input.Sync();
        ASSERT_TRUE(PluginUITest::PumpUntil([&] { return FindTopLevel("New Version") == 0; }));
        Pump(10);
    }
    EXPECT_EQ(opener.GetCalls(), (std::vector<std::vector<std::string>>{{"https://example.org/new-version"}}));
}

// Small skins that would build without end, read without end or run without end are refused or bounded,
// each with a message that names the limit.
TEST_F(HostileSkins, BudgetsRefuseOrBoundWhatSmallSkinsAskFor)
{
    Tarsk::GUI::CGUITestResponder responder;
    const std::string folder = Install("budgets");
    WriteFile(folder + "/part.xml", "<TEXT text=\"" + std::string(500 * 1024, 'p') + "\" width=\"1\" height=\"1\"/>" +
                                        std::string(4u << 20, ' '));
    WriteFile(folder + "/attribute.xml",
              "<SKIN width=\"20\" height=\"20\"><TEXT text=\"" + std::string(2u << 20, 'a') + "\"/></SKIN>");
    for (const char* name : {"big1.png", "big2.png", "big3.png"})
        WriteDeclaredPng(folder + "/" + name, 4096, 4096);

    const struct
    {
        const char* skin;
        bool loads;
        const char* message;
        bool once;  // a timer's message that must not repeat at every tick
        int idleMs;
    } cases[] = {
        {"widgets.xml", false, "more than 8192 widgets", false, 0},
        {"subskins.xml", false, "more than 8192 widgets", false, 0},
        {"variable.xml", false, "the skin's attributes together are longer than 8 MiB", false, 0},
        {"attribute.xml", false, "an attribute is longer than 1024 KiB", false, 0},
        {"include.xml", false, "the skin's documents together are larger than 16 MiB", false, 0},
        {"svg.xml", false, "blur.svg: no PNG, JPEG, GIF, BMP or TIFF image", false, 0},
        {"pixels.xml", false, "more than 16777216 image pixels", false, 0},
        {"size.xml", false, "the skin is 16000 x 16000 pixels", false, 0},
        {"collections.xml", false, "more than 4096 collection item models", false, 0},
        {"loop.xml", true, "Scripts stopped: 3 runs in a row took longer than 50 ms", true, 600},
        {"memory.xml", true, "Exception: Out of memory", false, 200},
        {"loadobject.xml", true, "LoadObject: ", true, 300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skin);
        EXPECT_EQ(Load(folder + "/" + c.skin, c.idleMs), c.loads) << Messages();
        if (c.once)
            EXPECT_EQ(Count(c.message), 1) << Messages();
        else
            EXPECT_GE(Count(c.message), 1) << Messages();
    }
    // No failure, of a timer or a sub-skin, showed a box.
    for (const auto& record : responder.GetRecords())
        ADD_FAILURE() << "a box was shown: " << record.title.GetCString() << ": " << record.text.GetCString();
}

// An image of every format at the most pixels one image may have (4096 x 4096) loads, in a skin of its own
// (it takes the skin's whole budget); one row more, or a file of a few bytes declaring millions of pixels
// (which decoders would fill in from nothing, for seconds and hundreds of megabytes), is refused before it is
// decoded, with one message that says why. Decoding at the bound is what is tested: about a second a case
// under the sanitizers.
TEST_F(HostileSkins, ImagesOfEveryFormatAtTheBoundLoadAndBeyondAreRefusedWithOneMessage)
{
    const std::string folder = Install("images");
    const int32_t side = 4096;
    std::string hugeHeader = "BM";
    for (const uint32_t value : {45u, 0u, 54u, 0xFFFFFFF0u, 16u, 16u})
        for (int shift = 0; shift < 32; shift += 8)
            hugeHeader += char((value >> shift) & 0xFF);
    hugeHeader.resize(45, '\0');
    // The rows of a CCITT image 100 rows high, under a header of 4096 rows (the second entry of the directory
    // the writer makes is the height).
    std::string rows = TarskTest::CcittTiffBytes(side, 100, true);
    rows[8 + 2 + 12 + 8] = char(side & 0xFF);
    rows[8 + 2 + 12 + 9] = char((side >> 8) & 0xFF);
    const auto tiff = [&](const char* compression, bool alpha) {
        return [=](const std::string& path) {
            return TarskTest::WritePixbufFile(path, "tiff", side, side, nullptr, alpha, {{"compression", compression}});
        };
    };
    const auto bytes = [](std::string content) {
        return [content](const std::string& path) { return TarskTest::WriteBytes(path, content); };
    };
    const struct
    {
        const char* file;
        std::function<bool(const std::string&)> write;
        const char* problem;  // null: loads
    } cases[] = {
        {"bound.png", [&](const std::string& p) { return TarskTest::WritePixbufFile(p, "png", side, side, nullptr, true); }, nullptr},
        {"bound.jpg", bytes(TarskTest::JpegBytes(side, side, nullptr, {})), nullptr},
        {"bound-progressive.jpg", bytes(TarskTest::JpegBytes(side, side, nullptr, {true, false, 75, true})), nullptr},
        {"bound.gif", bytes(TarskTest::SolidGifBytes(side, side)), nullptr},
        {"bound.bmp", [&](const std::string& p) { return TarskTest::WritePixbufFile(p, "bmp", side, side, nullptr, false); }, nullptr},
        {"bound-runs.bmp", bytes(TarskTest::RleBmpBytes(side, side)), nullptr},
        {"bound-none.tif", tiff("1", false), nullptr},
        {"bound-lzw.tif", tiff("5", true), nullptr},
        {"bound-deflate.tif", tiff("8", true), nullptr},
        {"bound-packbits.tif", tiff("32773", false), nullptr},
        {"bound-g3.tif", bytes(TarskTest::CcittTiffBytes(side, side, false)), nullptr},
        {"bound-g4.tif", bytes(TarskTest::CcittTiffBytes(side, side, true)), nullptr},
        {"over.gif", bytes(TarskTest::SolidGifBytes(side, side + 1)),
         "the image is 4096 x 4097 pixels, more than one image may have"},
        {"screen.gif", bytes(TarskTest::SolidGifBytes(1, 1, 0x808080, 5657, 5657)),
         "a GIF declaring 5657 x 5657 pixels, more than its"},
        {"runs.bmp", bytes(TarskTest::RleBmpBytes(5657, 5657, true)),
         "a BMP declaring 5657 x 5657 pixels, more than its 2 bytes can describe"},
        {"header.bmp", bytes(hugeHeader), "no PNG, JPEG, GIF, BMP or TIFF image"},
        {"rows.tif", bytes(rows), "a TIFF image declaring 4096 x 4096 pixels, more than its"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string image = folder + "/" + c.file;
        ASSERT_TRUE(c.write(image));
        const std::string skin = image + ".xml";
        WriteFile(skin, std::string("<SKIN width=\"200\" height=\"100\"><IMAGE image=\"") + c.file +
                            "\" width=\"200\" height=\"100\"/></SKIN>");
        EXPECT_EQ(Load(skin), c.problem == nullptr) << Messages();
        EXPECT_EQ(Count(std::string(c.file) + ": "), c.problem ? 1 : 0) << Messages();
        if (c.problem)
            EXPECT_EQ(Count(std::string(c.file) + ": " + c.problem), 1) << Messages();
        std::remove(image.c_str());
    }
}

// Image files whose header the checks would read otherwise than the decoder does, as a hostile skin writes
// them: a TIFF naming ImageWidth and ImageLength twice (libtiff takes the first pair, 16384 x 16384, behind a
// second of 64 x 48), or Compression twice (JPEG, old JPEG or JPEG 2000 behind LZW), and files declaring
// 2^31 - 1 pixels a side whose sizes overflow 64 bits when multiplied. Each is refused from its header with one
// message that says why, before any decoder allocates anything, at every load (the second time from the
// reason kept with the refused file), in moments and without memory to speak of.
TEST_F(HostileSkins, ImagesWhoseHeadersDisagreeWithTheirDecodersAreRefusedWithOneMessage)
{
    const std::string folder = Install("images");
    const uint32_t big = 0x7FFFFFFF;
    std::string bmp = "BM";
    for (const uint32_t value : {70u, 0u, 54u, 40u, big, big})
        for (int shift = 0; shift < 32; shift += 8)
            bmp += char((value >> shift) & 0xFF);
    bmp += std::string("\x01\x00\x20\x00", 4);
    bmp.resize(70, '\0');
    const struct
    {
        const char* file;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"size-twice.tif", TarskTest::TiffNamingItsSizeTwice(16384, 16384, 64, 48), "a TIFF image naming ImageWidth twice"},
        {"size-twice-8192.tif", TarskTest::TiffNamingItsSizeTwice(8192, 8192, 64, 48), "a TIFF image naming ImageWidth twice"},
        {"jpeg-then-lzw.tif", TarskTest::TiffNamingCompressionTwice(7, 5, 64, 48), "a TIFF image naming Compression twice"},
        {"old-jpeg-then-lzw.tif", TarskTest::TiffNamingCompressionTwice(6, 5, 64, 48), "a TIFF image naming Compression twice"},
        {"jpeg2000-then-lzw.tif", TarskTest::TiffNamingCompressionTwice(34712, 5, 64, 48), "a TIFF image naming Compression twice"},
        {"overflow.png", TarskTest::DeclaredPngBytes(big, big, 16, 6), "a PNG declaring 2147483647 x 2147483647 pixels, more than its"},
        {"overflow.bmp", bmp, "a BMP declaring 2147483647 x 2147483647 pixels, more than its"},
        {"overflow.tif",
         TarskTest::HandTiffBytes({{256, 4, {big}}, {257, 4, {big}}, {258, 3, std::vector<uint32_t>(64, 64)},
                                   {259, 3, {5}}, {262, 3, {2}}, {273, 4, {TarskTest::kTiffDataOffset}},
                                   {277, 3, {64}}, {279, 4, {64}}},
                                  std::string(64, 'x')),
         "a TIFF image declaring 2147483647 x 2147483647 pixels, more than its"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string image = folder + "/" + c.file;
        ASSERT_TRUE(TarskTest::WriteBytes(image, c.bytes));
        const std::string skin = image + ".xml";
        WriteFile(skin, std::string("<SKIN width=\"200\" height=\"100\"><IMAGE image=\"") + c.file +
                            "\" width=\"200\" height=\"100\"/></SKIN>");
        for (int load = 0; load < 2; ++load)
        {
            EXPECT_FALSE(Load(skin)) << Messages();
            EXPECT_EQ(Count(std::string(c.file) + ": "), 1) << Messages();
            EXPECT_EQ(Count(std::string(c.file) + ": " + c.problem), 1) << Messages();
            EXPECT_LT(m_growthKiB, 150L * 1024) << "nothing of the declared size was allocated";
        }
        std::remove(image.c_str());
    }
}

// An image file whose header passes and whose data its decoder cannot read shows nothing, as a missing file
// shows nothing: the skin loads, and its log names the file once, as a warning, at every load.
TEST_F(HostileSkins, AnImageItsDecoderCannotReadIsLeftOutWithAWarning)
{
    const std::string folder = Install("images");
    ASSERT_TRUE(TarskTest::WriteBytes(folder + "/broken.png", TarskTest::DeclaredPngBytes(64, 48, 8, 6, 200)));
    const std::string skin = folder + "/broken.xml";
    WriteFile(skin, "<SKIN width=\"200\" height=\"100\"><IMAGE image=\"broken.png\" width=\"200\" height=\"100\"/></SKIN>");
    for (int load = 0; load < 2; ++load)
    {
        EXPECT_TRUE(Load(skin)) << Messages();
        EXPECT_EQ(Count("broken.png: "), 1) << Messages();
        EXPECT_EQ(Count("broken.png: the PNG image cannot be decoded: "), 1) << Messages();
        EXPECT_EQ(Count("; it is left out"), 1) << Messages();
    }
}

// Model objects named like the script engine's functions and types are named and left out; the rest of
// the model loads and its scripts run.
TEST_F(HostileSkins, ObjectsNamedLikeScriptFunctionsAreLeftOut)
{
    const std::string folder = Install("clashing-ids");
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    for (const char* id : {"log", "sqrt", "print", "any"})
        EXPECT_EQ(Count(std::string(id) + ": the script engine has a name \"" + id + "\" already"), 1) << Messages();
    auto* go = Get<Tarsk::DataModel::ICaptureParam>("go");
    ASSERT_NE(go, nullptr);
    go->SetValue(1);
    EXPECT_DOUBLE_EQ(Get<Tarsk::DataModel::IConstCaptureParam>("gain")->GetValue(), 4.0);
}

// Named pipes as a font, an image or the skin file itself are never opened for reading; the editor's
// size is read without waiting on one either.
TEST_F(HostileSkins, NamedPipesAreNeverRead)
{
    const std::string folder = Install("pipes");
    for (const char* name : {"font.ttf", "pic.png", "skin-pipe.xml"})
        ASSERT_EQ(mkfifo((folder + "/" + name).c_str(), 0600), 0) << name;
    EXPECT_FALSE(Load(folder + "/font.xml"));
    EXPECT_GE(Count("font.ttf: not a regular file"), 1) << Messages();
    EXPECT_FALSE(Load(folder + "/image.xml"));
    EXPECT_GE(Count("pic.png: not a regular file"), 1) << Messages();
    EXPECT_FALSE(Load(folder + "/skin-pipe.xml"));
    // The host asks for the editor's size before the skin loads.
    Tarsk::Audio::Plugin::CAudioPluginSkinGUI fresh;
    fresh.Connect(&m_stereo->core->GetGUIConnections());
    fresh.SetSkinFile((folder + "/skin-pipe.xml").c_str());
    int32_t width = 0;
    int32_t height = 0;
    fresh.GetSize(width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    fresh.Connect(nullptr);
}

// A timer that loads a kept slot description into the skin's plug-in slot loads nothing, shows no editor
// and says so once, and its pops of the slot's menu show nothing either; the user's click on the skin's
// button loads the same description, and a click on the slot shows its menu.
TEST_F(HostileSkins, OnlyTheUsersClickLoadsAPluginIntoASkinsSlot)
{
    // As the module does: stored slot values are made by their type (the editor's own class stays unregistered
    // for the registration test of this program).
    ASSERT_TRUE(Tarsk::Audio::PluginHost::RegisterHostingObjectTypes());
    TarskTest::CScopedEnvironment environment;
    const std::string plugins = m_stereo->root + "/vst";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_symlink(TARSK_VST2_FIXTURE, plugins + "/Fixture.so");
    environment.Set("VST_PATH", plugins);
    environment.Set("LXVST_PATH", "");
    const std::string folder = Install("plugin-slot");
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    auto* wrapper = dynamic_cast<Tarsk::AppEngine::CCustomActionWrapper*>(Get<Tarsk::DataModel::Objects::IAction>("loader"));
    auto* slot = wrapper ? dynamic_cast<Tarsk::Audio::PluginHost::CLoadAudioPluginAction*>(wrapper->GetCustomAction())
                         : nullptr;
    ASSERT_NE(slot, nullptr);
    auto name = [&] { return std::string(Get<Tarsk::DataModel::IConstCaptureString>("slot_name")->GetValue()); };
    auto editorShown = [&] {
        return slot->GetEditorWindow() && slot->GetEditorWindow()->IsCreated() && slot->GetEditorWindow()->IsVisible();
    };

    // The user loads the plug-in through the slot's menu and keeps the slot's description; then unloads it.
    {
        Tarsk::GUI::CGUITestResponder responder;
        responder.QueueTexts({(plugins + "/Fixture.so").c_str()});
        slot->LoadPlugin(Tarsk::Audio::PluginHost::CLoadAudioPluginAction::kVST);
    }
    ASSERT_NE(slot->GetLoadedPlugin(), nullptr) << Messages();
    {
        const Tarsk::GUI::CUserGesture::CInput click;
        const Tarsk::GUI::CUserGesture::CControl button(SkinOwner());
        Get<Tarsk::DataModel::Objects::IConstAction>("keep")->Execute();
    }
    slot->UnloadPlugin();
    ASSERT_EQ(slot->GetLoadedPlugin(), nullptr);
    Pump(10);
    ASSERT_FALSE(editorShown());

    // Armed, the timer tries at every tick: nothing is loaded, no editor or menu shows, one message each says
    // why.
    Tarsk::GUI::CGUITestResponder menus;
    Get<Tarsk::DataModel::ICaptureParam>("armed")->SetValue(1);
    Pump(40);
    EXPECT_EQ(slot->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(name(), Tarsk::Audio::PluginHost::CLoadAudioPluginAction::kNoPluginName);
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(Count("names a plug-in to load, which a skin loads only when the user clicks"), 1) << Messages();
    EXPECT_TRUE(menus.GetRecords().empty());
    EXPECT_EQ(Count("Plug-in menu: shown only when the user clicks or types"), 1) << Messages();

    // The user's click on the skin's button loads it.
    Get<Tarsk::DataModel::ICaptureParam>("armed")->SetValue(0);
    ClickAt(50, 30);
    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return slot->GetLoadedPlugin() != nullptr; })) << Messages();
    EXPECT_EQ(name(), "Fixture Effect");
    EXPECT_EQ(Count("names a plug-in to load"), 1) << Messages();
    menus.QueueIndex(-1);
    ClickAt(125, 30);
    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return !menus.GetRecords().empty(); })) << Messages();
    EXPECT_EQ(menus.GetRecords().size(), 1u);
    EXPECT_EQ(menus.GetRecords()[0].kind, Tarsk::GUI::CGUITestRecord::kMenu);
}

}  // namespace
}  // namespace PublicationTest
