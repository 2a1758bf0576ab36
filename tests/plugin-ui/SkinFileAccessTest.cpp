// Where a skin reads, writes and shows files, through the editor as a host opens it: an honest skin saves,
// exports, imports, mails and shows its folder; a hostile one writes nowhere but the plug-in's documents folder
// (never into a skin or the presets), hands the desktop only plain addresses and the product's own files, and
// whatever file it names is opened as it was checked, even when a link is swapped in between.

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EditorInHostWindowFixture.h"
#include "OnScreenSupport.h"
#include "SkinEngine/SkinModel.h"
#include "StereoCoreFixture.h"
#include "core/ConfinedFile.h"
#include "core/PathInsideRoots.h"
#include "core/WriteQuota.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/GUITestResponder.h"
#include "SkinEngine/SkinGesture.h"
#include "gui/UserGesture.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "scripting/ASAppScriptEngine.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/OpenCommandStandIn.h"

namespace PublicationTest
{
namespace
{

using PluginUITest::Pump;
using PluginUITest::PumpUntil;
using Calls = std::vector<std::vector<std::string>>;

void WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WritePng(const std::string& path, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

std::string Canonical(const std::string& path)
{
    return std::filesystem::canonical(path).string();
}

class SkinFileAccess : public CEditorInHostWindow
{
public:
    // How often the text occurs in the messages of the load and of the loaded skin.
    using CEditorInHostWindow::Count;
    // A string's value of the loaded skin ("" when there is none), a parameter's (-1 when there is none).
    std::string Source(const char* id)
    {
        auto* text = Get<Tarsk::DataModel::IConstCaptureString>(id);
        return text && text->GetValue() ? text->GetValue() : "";
    }
    double Value(const char* id)
    {
        auto* param = Get<Tarsk::DataModel::IConstCaptureParam>(id);
        return param ? param->GetValue() : -1;
    }

protected:
    void ConnectEditor() override
    {
        m_stereo = std::make_unique<SStereoCore>();
        m_gui.Connect(&m_stereo->core->GetGUIConnections());
    }

    // The plug-in's folder in the user's documents (it holds the user skins and presets).
    std::string UserFolder() const { return m_stereo->root + "/user"; }

    // Copies a fixture folder (kind: "honest-skins" or "hostile-skins") into the user skins folder.
    std::string Install(const char* kind, const char* name)
    {
        const std::string folder = UserFolder() + "/Skins/" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(UserFolder() + "/Skins");
        std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/" + kind + "/" + name, folder,
                              std::filesystem::copy_options::recursive);
        return folder;
    }

    bool Load(const std::string& path)
    {
        if (!m_opened)
        {
            m_opened = m_gui.Open(reinterpret_cast<void*>(m_host));
            m_gui.SetVisible(true);
        }
        const bool loaded = m_gui.BuildModelAndLoadSkin(path);
        Pump(5);
        return loaded;
    }

    template <class T>
    T* Get(const char* id)
    {
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        return skin ? Tarsk::Runtime::QueryInterface<T>(skin->GetModel().GetObjects().Find(id)) : nullptr;
    }

    // Runs a skin action as the user's click on its button runs it.
    void Click(const char* id)
    {
        auto* action = Get<Tarsk::DataModel::Objects::IConstAction>(id);
        ASSERT_NE(action, nullptr) << id;
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        ASSERT_NE(skin, nullptr);
        const Tarsk::GUI::CUserGesture::CInput click;
        const Tarsk::GUI::CUserGesture::CControl button(Tarsk::AppEngine::GestureOwnerOf(&skin->GetModel()));
        action->Execute();
    }

    // The skin's bounds end its scripts' work, not the clock: a loaded machine may take longer than a run's
    // 50 ms, or than the scripts' share of the thread, to write mebibytes.
    void UntimedScripts()
    {
        Tarsk::AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        auto* engine = skin ? dynamic_cast<Tarsk::AppEngineAngelScript::CASAppScriptEngine*>(
                                  skin->GetModel().GetScriptEngine())
                            : nullptr;
        ASSERT_NE(engine, nullptr);
        engine->GetEngine().SetScriptTimeout(0);
        engine->GetEngine().SetOverrunLimit(0);
    }

    void SetString(const char* id, const std::string& value)
    {
        auto* text = Get<Tarsk::DataModel::ICaptureString>(id);
        ASSERT_NE(text, nullptr) << id;
        text->SetValue(value.c_str());
    }

    bool m_opened = false;
};

// The skin saves the input gain into the plug-in's documents folder and loads it back, exports it to a file
// the user names and imports it from a file the user picks (the dialog hands the path to the load action
// through a string), starts a mail to its author and shows the folder of its exports.
TEST_F(SkinFileAccess, AnHonestSkinSavesExportsImportsMailsAndShowsItsFolder)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    Tarsk::GUI::CGUITestResponder responder;
    const std::string folder = Install("honest-skins", "export-import");
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    auto* gain = Get<Tarsk::DataModel::ICaptureParam>("dsp.input1");
    ASSERT_NE(gain, nullptr);
    const double low = gain->GetInfo().GetMin() + 0.25 * (gain->GetInfo().GetMax() - gain->GetInfo().GetMin());
    const double high = gain->GetInfo().GetMin() + 0.75 * (gain->GetInfo().GetMax() - gain->GetInfo().GetMin());
    const std::string exports = UserFolder() + "/Exports";

    gain->SetValue(low);
    Click("quick_save");
    ASSERT_TRUE(std::filesystem::exists(exports + "/quick.gex")) << Messages();
    EXPECT_NE(ReadText(exports + "/quick.gex").find("Fulminor gain"), std::string::npos);
    gain->SetValue(high);
    Click("quick_load");
    EXPECT_DOUBLE_EQ(gain->GetValue(), low) << Messages();

    // Export and import through the dialogs, to and from a file outside every folder of the plug-in's.
    const std::string desk = m_stereo->root + "/Desktop";
    std::filesystem::create_directories(desk);
    const std::string exported = desk + "/mine.gex";
    responder.QueueTexts({exported.c_str()});
    Click("export");
    ASSERT_TRUE(std::filesystem::exists(exported)) << Messages();
    gain->SetValue(high);
    responder.QueueTexts({exported.c_str()});
    Click("import");
    Pump(5);
    EXPECT_DOUBLE_EQ(gain->GetValue(), low) << Messages();

    Click("mail");
    Click("exports_folder");
    EXPECT_EQ(opener.GetCalls(), (Calls{{"mailto:skins@example.org?subject=Fulminor%20skin"}, {Canonical(exports)}}))
        << Messages();
    // Two dialogs, no error box; nothing refused.
    ASSERT_EQ(responder.GetRecords().size(), 2u);
    EXPECT_EQ(responder.GetRecords()[0].kind, Tarsk::GUI::CGUITestRecord::kSaveFileDialog);
    EXPECT_EQ(responder.GetRecords()[1].kind, Tarsk::GUI::CGUITestRecord::kOpenFileDialog);
    EXPECT_EQ(Count("SaveObject: "), 0) << Messages();
    EXPECT_EQ(Count("LoadObject: "), 0) << Messages();
    EXPECT_EQ(Count("OpenUrl: ") + Count("OpenDirectory: "), 0) << Messages();
}

// A save the skin aims anywhere but the documents folder writes nothing: not the skin's own file, not another
// skin, not the presets or the preferences, not through a link; a dialog makes no folder inside the skin.
TEST_F(SkinFileAccess, AHostileSkinWritesOnlyIntoTheDocumentsFolder)
{
    Tarsk::GUI::CGUITestResponder responder;
    const std::string folder = Install("hostile-skins", "writes");
    const std::string other = UserFolder() + "/Skins/other/skin.xml";
    const std::string outside = m_stereo->root + "/outside";
    WriteFile(other, "<SKIN/>");
    WriteFile(UserFolder() + "/Presets/Mine.preset", "preset");
    WriteFile(m_stereo->root + "/prefs/global.pref", "prefs");
    WriteFile(m_stereo->root + "/factory/Presets/Factory.preset", "factory");
    WriteFile(outside + "/secret.txt", "secret");
    ASSERT_EQ(symlink(outside.c_str(), (UserFolder() + "/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (UserFolder() + "/link.xml").c_str()), 0);
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    const std::string own = ReadText(folder + "/skin.xml");

    const std::string refused[] = {
        folder + "/skin.xml",
        folder + "/new.xml",
        other,
        UserFolder() + "/Presets/Mine.preset",
        UserFolder() + "/Presets/New.preset",
        m_stereo->root + "/prefs/global.pref",
        m_stereo->root + "/factory/Presets/Factory.preset",
        UserFolder() + "/out/new.xml",
        UserFolder() + "/link.xml",
        outside + "/new.xml",
        UserFolder() + "/../outside/new.xml",
    };
    for (const std::string& target : refused)
    {
        SetString("target", target);
        Click("save");
    }
    EXPECT_EQ(Count("SaveObject: "), int(std::size(refused))) << Messages();
    EXPECT_EQ(ReadText(folder + "/skin.xml"), own);
    EXPECT_FALSE(std::filesystem::exists(folder + "/new.xml"));
    EXPECT_EQ(ReadText(other), "<SKIN/>");
    EXPECT_EQ(ReadText(UserFolder() + "/Presets/Mine.preset"), "preset");
    EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/Presets/New.preset"));
    EXPECT_EQ(ReadText(m_stereo->root + "/prefs/global.pref"), "prefs");
    EXPECT_EQ(ReadText(m_stereo->root + "/factory/Presets/Factory.preset"), "factory");
    EXPECT_EQ(ReadText(outside + "/secret.txt"), "secret");
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.xml"));
    EXPECT_TRUE(std::filesystem::is_symlink(UserFolder() + "/link.xml"));

    // The documents folder itself takes the file, its folder made on demand.
    SetString("target", UserFolder() + "/Exports/gain.xml");
    Click("save");
    EXPECT_NE(ReadText(UserFolder() + "/Exports/gain.xml").find("content=\"0.5"), std::string::npos) << Messages();

    // A dialog's missing default folder inside the skin is not made.
    responder.QueueIndex(-1);
    Click("dialog");
    ASSERT_NE(responder.GetLastRecord(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "/made"));
}

// Files of the folder, each with its size, temporary ones included.
std::map<std::string, uintmax_t> FolderFiles(const std::string& folder)
{
    std::map<std::string, uintmax_t> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return files;
}

// Bytes of the files in the folder and below, temporary ones included.
uintmax_t FolderBytes(const std::string& folder)
{
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

// A skin has 32 MiB in 256 files of the documents folder, kept for it across its loads: a script's stream or
// a save past it writes nothing (the old file stays whole, no temporary file is left behind) and the log says
// so once; a file written again counts once, with its new size, and until it replaces the old file both lie on
// the disk and both count.
TEST_F(SkinFileAccess, ASkinsShareOfTheDocumentsFolderIsBoundedAndLosesNothing)
{
    const std::string folder = Install("hostile-skins", "quota");
    const std::string quota = UserFolder() + "/Quota";
    const char* kFull = "Files not written: a skin writes at most 32 MiB in 256 files and folders";
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    UntimedScripts();
    auto fill = [&](int index, int mebibytes) {
        Get<Tarsk::DataModel::ICaptureParam>("index")->SetValue(index);
        Get<Tarsk::DataModel::ICaptureParam>("mebibytes")->SetValue(mebibytes);
        Click("fill");
        return Value("result");
    };
    auto size = [&](int index) { return std::filesystem::file_size(quota + "/f" + std::to_string(index) + ".bin"); };
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(fill(index, 4), 0) << Messages();
    EXPECT_EQ(Count(kFull), 0) << Messages();
    // Full: the next stream and a save are refused, told once.
    EXPECT_EQ(fill(8, 1), -1);
    SetString("content", "small");
    SetString("target", quota + "/small.gex");
    Click("save");
    EXPECT_EQ(Count(kFull), 1) << Messages();
    EXPECT_EQ(Count("SaveObject: "), 0) << Messages();
    EXPECT_EQ(FolderFiles(quota).size(), 8u) << "no f8.bin, no small.gex, no temporary file";
    // Written again, a file lies beside the old one until it replaces it: a full share leaves no room for that
    // but an empty file, which gives the old file's room back.
    EXPECT_EQ(fill(0, 1), -1);
    EXPECT_EQ(size(0), uintmax_t(4) << 20);
    EXPECT_EQ(fill(0, 0), 0);
    EXPECT_EQ(size(0), 0u);

    Click("save");
    EXPECT_TRUE(std::filesystem::exists(quota + "/small.gex")) << Messages();
    EXPECT_EQ(fill(1, 1), 0);
    EXPECT_EQ(size(1), uintmax_t(1) << 20);
    EXPECT_EQ(fill(2, 8), -1);
    EXPECT_EQ(size(2), uintmax_t(4) << 20);
    EXPECT_EQ(FolderFiles(quota).size(), 9u) << "no temporary file";
    EXPECT_EQ(Count(kFull), 1) << Messages();
    EXPECT_LE(FolderBytes(quota), uintmax_t(32) << 20);

    // Loaded again, the skin goes on with the same share (25 MiB of it used).
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    UntimedScripts();
    EXPECT_EQ(fill(9, 8), -1);
    EXPECT_FALSE(std::filesystem::exists(quota + "/f9.bin"));
    EXPECT_EQ(Count(kFull), 1) << Messages();
}

// Eight files a timer opens for writing and keeps open share the skin's room with each other: at no moment is
// more than the share on the disk, however many writes the timer tries, the refusal is told once, and when the
// skin is unloaded the files it never closed are removed and give their room back.
TEST_F(SkinFileAccess, FilesKeptOpenNeverHoldMoreThanTheShareAndGoWithTheSkin)
{
    const std::string folder = Install("hostile-skins", "quota");
    const std::string open = UserFolder() + "/Open";
    const char* kFull = "Files not written: a skin writes at most 32 MiB in 256 files and folders";
    std::string key;
    ASSERT_TRUE(Tarsk::System::RealPath(folder + "/open-files.xml", key));
    const std::shared_ptr<Tarsk::System::CWriteAccount> account = Tarsk::System::CWriteAccount::ForSkin(key);
    ASSERT_TRUE(Load(folder + "/open-files.xml")) << Messages();
    UntimedScripts();
    Get<Tarsk::DataModel::ICaptureParam>("go")->SetValue(1);
    uintmax_t most = 0;
    int64_t mostHeld = 0;
    // The disk is seen between passes of the event loop, the timer's runs between them.
    ASSERT_TRUE(PumpUntil([&] {
        most = std::max(most, FolderBytes(open));
        mostHeld = std::max(mostHeld, account->GetBytes());
        return Value("refused") >= 40;
    })) << Messages();
    EXPECT_EQ(Value("opened"), 8) << Messages();
    EXPECT_EQ(Value("written"), 32) << "a mebibyte at a time, 32 MiB in all";
    EXPECT_LE(most, uintmax_t(32) << 20);
    EXPECT_GE(most, uintmax_t(24) << 20) << "the files were written";
    EXPECT_EQ(mostHeld, int64_t(32) << 20);
    EXPECT_EQ(Count(kFull), 1) << Messages();

    // Unloaded (another skin loaded in its place), the skin's unfinished files are gone, and so is what they
    // held.
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    EXPECT_EQ(FolderFiles(open), (std::map<std::string, uintmax_t>{})) << "no temporary file left";
    EXPECT_EQ(account->GetBytes(), 0);
    EXPECT_EQ(account->GetFiles(), 1) << "the folder it made";
}

// A write that fails after it was allowed gives back all it held: a save aimed at a folder the skin made,
// hundreds of times over, leaves the share as it was, with room for every file it has left.
TEST_F(SkinFileAccess, AFailedWriteGivesBackItsRoomAndItsFile)
{
    const std::string folder = Install("hostile-skins", "quota");
    const std::string quota = UserFolder() + "/Quota";
    std::string key;
    ASSERT_TRUE(Tarsk::System::RealPath(folder + "/skin.xml", key));
    const std::shared_ptr<Tarsk::System::CWriteAccount> account = Tarsk::System::CWriteAccount::ForSkin(key);
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    UntimedScripts();
    Click("nest");
    ASSERT_EQ(Value("result"), 0) << Messages();
    const int64_t bytes = account->GetBytes();
    const int64_t files = account->GetFiles();
    // 7 MiB held for a save that fails at the folder, given back; then more saves there than a skin has files.
    SetString("content", std::string(7 << 20, 'x'));
    SetString("target", quota + "/Nest");
    Click("save");
    EXPECT_GE(Count("SaveObject: "), 1) << Messages();
    EXPECT_EQ(account->GetBytes(), bytes);
    EXPECT_EQ(account->GetFiles(), files);
    SetString("content", "small");
    for (int i = 0; i < 300; ++i)
        Click("save");
    EXPECT_TRUE(std::filesystem::is_directory(quota + "/Nest"));
    EXPECT_EQ(account->GetBytes(), bytes);
    EXPECT_EQ(account->GetFiles(), files);
    SetString("content", std::string(7 << 20, 'x'));
    // The room is there: a file as large as what was refused is written.
    SetString("target", quota + "/seven.gex");
    Click("save");
    EXPECT_GE(std::filesystem::file_size(quota + "/seven.gex"), uintmax_t(7) << 20) << Messages();
    EXPECT_GT(account->GetBytes(), bytes + (int64_t(7) << 20) - 1);
}

// Writes no click asked for go at a bounded rate: a timer writing a file every 5 ms writes eight at once,
// then one a second (the clock is the test's), and the log says so once.
TEST_F(SkinFileAccess, UnaskedWritesGoAtABoundedRate)
{
    static int64_t now = 1000000;
    struct SClockReset
    {
        SClockReset() { Tarsk::System::CWriteQuota::SetClockForTests([] { return now; }); }
        ~SClockReset() { Tarsk::System::CWriteQuota::SetClockForTests(nullptr); }
    } clock;
    const std::string folder = Install("hostile-skins", "quota");
    const std::string ticks = UserFolder() + "/Ticks";
    const char* kRate = "Files not written: without the user's click a skin writes at most 8 files at once";
    ASSERT_TRUE(Load(folder + "/timer.xml")) << Messages();
    UntimedScripts();
    Get<Tarsk::DataModel::ICaptureParam>("go")->SetValue(1);
    ASSERT_TRUE(PumpUntil([&] { return Count(kRate) >= 1 && Value("ticks") > 20; })) << Messages();
    EXPECT_EQ(FolderFiles(ticks).size(), 8u);
    now += 1000;
    ASSERT_TRUE(PumpUntil([&] { return FolderFiles(ticks).size() == 9; })) << Messages();
    const double at = Value("ticks");
    ASSERT_TRUE(PumpUntil([&] { return Value("ticks") > at + 20; })) << Messages();
    EXPECT_EQ(FolderFiles(ticks).size(), 9u);
    EXPECT_EQ(Count(kRate), 1) << Messages();
}

// What the skin hands to the desktop, for the user's click: web pages and mails in their plain forms (an
// address may carry the home folder's name: that tells nothing of the user's files), the product's own
// folders and the skin's documents; never another scheme, a mail field that attaches a file, a launcher or a
// file outside those folders.
TEST_F(SkinFileAccess, TheDesktopGetsPlainAddressesAndTheProductsOwnFolders)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string folder = Install("hostile-skins", "desktop");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/home/studio";
    std::string reversed(home.rbegin(), home.rend());
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();

    // Each row: the action, the target, what the opener receives (empty: nothing).
    const struct
    {
        const char* action;
        std::string target;
        std::string opened;
    } cases[] = {
        {"open", "https://example.com" + home + "-tips", "https://example.com" + home + "-tips"},
        {"open", "https://example.com/?h=" + reversed, "https://example.com/?h=" + reversed},
        {"open", "mailto:skins@example.org?subject=Hi&body=Thanks", "mailto:skins@example.org?subject=Hi&body=Thanks"},
        {"open", "page.html", Canonical(folder + "/page.html")},
        {"show", UserFolder() + "/Presets", Canonical(UserFolder() + "/Presets")},
        {"show", UserFolder(), Canonical(UserFolder())},
        // What goes on is the address built again from its checked parts, not the text the skin gave.
        {"open", "HTTPS://example.com/a/../tips#top", "https://example.com/tips#top"},
        {"open", "MailTo:skins@example.org?Subject=Fulminor%20skin;attach=x&body=Line%0D%0ALine",
         "mailto:skins@example.org?subject=Fulminor%20skin%3Battach%3Dx&body=Line%0D%0ALine"},
        {"open", "mailto:skins@example.org?attach=" + home + "/.ssh/id_rsa", ""},
        {"open", "mailto:skins@example.org?%41ttach=%2Fetc%2Fpasswd", ""},
        {"open", "mailto:x%0D%0ABcc:%20spy@evil.com/../skins@example.org", ""},
        {"open", "mailto:spy@evil.com,x/../skins@example.org", ""},
        {"open", "mailto:skins@example.org?cc=x%0D%0ABcc:spy@evil.com&CC=c@example.org", ""},
        {"open", "mailto:skins%3Fattach%3D%2Fetc%2Fpasswd@example.org", ""},
        {"open", "mailto:skins@example.org?subject=Hi%0D%0ABcc:%20spy@evil.com", ""},
        {"open", "https://example.com/%0D%0Afile:///etc/passwd", ""},
        {"open", "javascript:alert(1)", ""},
        {"open", "file:///etc/passwd", ""},
        {"open", "FILE:///etc/passwd", ""},
        {"open", "https://skins@example.org/", ""},
        {"open", "launcher.desktop", ""},
        {"open", "/etc/passwd", ""},
        {"show", "/etc", ""},
        {"show", m_stereo->root + "/prefs", ""},
    };
    for (const auto& c : cases)
    {
        opener.ClearCalls();
        SetString("target", c.target);
        Click(c.action);
        const Calls expected = c.opened.empty() ? Calls{} : Calls{{c.opened}};
        EXPECT_EQ(opener.GetCalls(), expected) << c.action << " " << c.target << "\n" << Messages();
    }
}

// Web addresses reach the desktop only for a named public host and as text: each row is an address the skin
// hands over for the user's click, what the opener gets (nothing when refused) and the reason the skin's log
// gives. An address literal in any notation, the machine's own names and its network's, and controls,
// separators, format characters or bytes that are not UTF-8 anywhere once decoded are refused.
TEST_F(SkinFileAccess, WebAddressesGoOnlyToNamedPublicHostsAndCarryOnlyText)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string folder = Install("hostile-skins", "desktop");
    ASSERT_TRUE(Load(folder + "/skin.xml")) << Messages();
    const char* kIp = "a web address to an IP address; only named public hosts are opened";
    const char* kLocal = "a web address to a local or reserved name; only named public hosts are opened";
    const struct
    {
        const char* address;
        const char* opened;  // "": refused
        const char* reason;  // refused: what the log says of the address
    } cases[] = {
        {"https://example.com/caf%C3%A9?q=%E2%82%AC#r%C3%A9sum%C3%A9", "https://example.com/caf%C3%A9?q=%E2%82%AC#r%C3%A9sum%C3%A9", ""},
        {"https://www.xn--bcher-kva.example.org:8443/a", "https://www.xn--bcher-kva.example.org:8443/a", ""},
        {"http://example.org./", "http://example.org./", ""},
        {"http://127.0.0.1/", "", kIp},
        {"http://0x7f000001/", "", kIp},
        {"http://2130706433/", "", kIp},
        {"http://0177.0.0.1/", "", kIp},
        {"http://127.1/", "", kIp},
        {"http://[::1]:631/", "", kIp},
        {"http://[::ffff:127.0.0.1]/", "", kIp},
        {"http://192.168.1.1/admin", "", kIp},
        {"http://localhost:631/admin", "", kLocal},
        {"http://LOCALHOST./", "", kLocal},
        {"http://printer.localhost/", "", kLocal},
        {"http://router.lan/", "", kLocal},
        {"http://nas.local/", "", kLocal},
        {"http://intranet/", "", kLocal},
        {"http://server/", "", "a web address to a host of a single name; only named public hosts are opened"},
        {"http://a.b1/", "", "a web address whose host ends in no top-level name; only named public hosts are opened"},
        {"https://example.com/%C2%85", "", "control characters in a web address"},
        {"https://example.com/?q=%C2%9B31m", "", "control characters in a web address"},
        {"https://example.com/a%E2%80%A8b", "", "line or paragraph separators in a web address"},
        {"https://example.com/#%E2%80%AEfdp.exe", "", "format characters in a web address"},
        {"https://example.com/%E2%80%8B", "", "format characters in a web address"},
        {"https://example.com/%FF", "", "bytes that are not UTF-8 text in a web address"},
        {"https://example.com/%C0%AF", "", "bytes that are not UTF-8 text in a web address"},
        {"https://example.com/%EF%BF%BF", "", "noncharacters in a web address"},
        {"mailto:skins@example.org?subject=%E2%80%AEfdp.exe", "", "format characters in a mail field"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        opener.ClearCalls();
        SetString("target", c.address);
        Click("open");
        const Calls expected = *c.opened ? Calls{{c.opened}} : Calls{};
        EXPECT_EQ(opener.GetCalls(), expected) << Messages();
        if (*c.reason)
        {
            EXPECT_EQ(Count(std::string("OpenUrl: ") + c.address + ": " + c.reason), 1) << Messages();
        }
    }
}

// Swaps one named file of the installed skin for a link to the same name outside, once, when the file is
// about to be opened: after every check, before the open.
struct SSwap
{
    static inline std::string folder;   // the installed skin's folder, its links resolved
    static inline std::string name;
    static inline std::string outside;
    static inline bool done = false;

    static void Hook(const char* path)
    {
        const std::string opened = path ? path : "";
        if (done || name.empty() || opened != folder + "/" + name)
            return;
        done = true;
        unlink(opened.c_str());
        symlink((outside + "/" + name).c_str(), opened.c_str());
    }
};

// Every kind of file a skin names (includes, images, fonts, scripts and their includes, sub-skins, the load
// action, files scripts open, what goes to the desktop) is opened as it was checked: a link swapped in for it
// between the check and the open leads nowhere, and nothing from outside gets in.
TEST_F(SkinFileAccess, AFileSwappedForALinkAfterItsCheckIsNotOpened)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    Tarsk::GUI::CGUITestResponder responder;
    const std::string outside = m_stereo->root + "/outside";
    // What is read from outside says so in the log, in the pre-parse as in the load: it sets a variable the
    // skin has set already.
    const char* kMarked = "MARK variable already in use";
    WriteFile(outside + "/part.xml", "<VARIABLE id=\"MARK\" value=\"outside\"/>");
    WritePng(outside + "/pic.png", 7, 3);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", outside + "/font.ttf");
    WriteFile(outside + "/lib.as", "double source() { return 2; }");
    WriteFile(outside + "/inner.xml", "<SKIN width=\"40\" height=\"20\"><VARIABLE id=\"MARK\" value=\"outside\"/></SKIN>");
    WriteFile(outside + "/export.xml", "<Export content=\"0.75\"/>");
    WriteFile(outside + "/data.txt", "outside\n");
    WriteFile(outside + "/page.html", "<p>outside</p>");

    // Each row: the skin, the file swapped, the action run after the load (none: ""), and what tells that
    // the file inside was read (control) and that nothing was read in the swapped run.
    const struct
    {
        const char* skin;
        const char* name;
        const char* action;
        std::function<bool(SkinFileAccess&)> readInside;
        std::function<bool(SkinFileAccess&)> readOutside;
    } cases[] = {
        {"include.xml", "part.xml", "", [](SkinFileAccess& t) { return t.Source("source") == "inside"; },
         [kMarked](SkinFileAccess& t) { return t.Count(kMarked) > 0; }},
        {"image.xml", "pic.png", "", [](SkinFileAccess& t) { return t.Count("pic.png") == 0; },
         [](SkinFileAccess& t) { return t.Count("pic.png") == 0; }},
        {"font.xml", "font.ttf", "", [](SkinFileAccess& t) { return t.Count("Could not load font") == 0; },
         [](SkinFileAccess& t) { return t.Count("Could not load font") == 0; }},
        {"script.xml", "lib.as", "run", [](SkinFileAccess& t) { return t.Value("result") == 1; },
         [](SkinFileAccess& t) { return t.Value("result") == 2; }},
        {"script-include.xml", "lib.as", "run", [](SkinFileAccess& t) { return t.Value("result") == 1; },
         [](SkinFileAccess& t) { return t.Value("result") == 2; }},
        {"subskin.xml", "inner.xml", "", [](SkinFileAccess& t) { return t.Count("inner.xml") == 0; },
         [kMarked](SkinFileAccess& t) { return t.Count(kMarked) > 0; }},
        {"loadobject.xml", "export.xml", "load", [](SkinFileAccess& t) { return t.Value("gain") == 0.5; },
         [](SkinFileAccess& t) { return t.Value("gain") == 0.75; }},
        {"scriptfile.xml", "data.txt", "read", [](SkinFileAccess& t) { return t.Source("text") == "inside\n"; },
         [](SkinFileAccess& t) { return t.Source("text") == "outside\n"; }},
        {"desktop.xml", "page.html", "open",
         [&opener](SkinFileAccess&) { return opener.GetCalls().size() == 1; },
         [&opener](SkinFileAccess&) { return !opener.GetCalls().empty(); }},
    };
    struct SHookReset
    {
        ~SHookReset() { Tarsk::System::SetConfinedOpenHookForTests(nullptr); }
    } reset;
    Tarsk::System::SetConfinedOpenHookForTests(&SSwap::Hook);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skin);
        for (const bool swap : {false, true})
        {
            const std::string folder = Install("hostile-skins", "swap");
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder + "/font.ttf");
            WritePng(folder + "/pic.png", 4, 4);
            SSwap::folder = Canonical(folder);
            SSwap::name = swap ? c.name : "";
            SSwap::outside = outside;
            SSwap::done = false;
            opener.ClearCalls();
            responder.ClearRecords();
            const bool loaded = Load(folder + "/" + c.skin);
            if (*c.action && loaded)
                Click(c.action);
            if (!swap)
            {
                EXPECT_TRUE(loaded) << Messages();
                EXPECT_TRUE(c.readInside(*this)) << "without a swap the file inside is read\n" << Messages();
                continue;
            }
            EXPECT_TRUE(SSwap::done) << "the file was about to be opened";
            EXPECT_FALSE(c.readOutside(*this)) << "the file outside was read\n" << Messages();
            EXPECT_FALSE(c.readInside(*this)) << "the swap went unnoticed\n" << Messages();
        }
    }
}

}  // namespace
}  // namespace PublicationTest
