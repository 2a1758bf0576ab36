// A whole skin from the fuzzer's bytes, loaded as the editor loads one: the skin-hosting widget in a window
// of a private X server, its model section with scripts and its user-interface section, the skin's own
// folder holding images of every format a skin may use (PNG, JPEG, GIF, BMP, TIFF), a script and sub-skins
// to name, and the budgets on. After the skin's document the input may carry files of its own, each after a
// line "<!--file:NAME-->" (NAME of letters, digits, '.' and '-'): a sub-skin, a script, an image's bytes,
// written into the folder for this run. The skin's timers and scripts run for a few passes of the event
// loop, then it unloads. Checks: no sanitizer report, what the skin built and did stays within its budget,
// and unloading gives every charge back.

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SkinEngine/SkinBudget.h"
#include "fuzz/FuzzSupport.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "skin-ui/GUISkinWidget.h"
#include "scripting/ScriptBudget.h"
#include "skin-ui/SkinWidgetsRegistration.h"
#include "tests/support/ImageFileWriters.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using AppEngine::CSkinBudget;

namespace
{

// Larger inputs only take longer: the readers' own bounds are what the fuzzer is after.
constexpr size_t kMaxInput = 64 * 1024;
constexpr int kPasses = 8;

struct SHost
{
    Display* display = nullptr;
    Window window = 0;
    GUI::IWidget* widget = nullptr;
    std::string folder;
};

SHost& Host()
{
    static SHost host;
    return host;
}

void WriteFile(const std::string& path, const char* bytes, size_t size)
{
    std::ofstream(path, std::ios::binary).write(bytes, std::streamsize(size));
}

// The files a fuzzed skin may name beside itself.
void WriteSkinFolder(const std::string& folder)
{
    // A 2 x 2 PNG.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00,
        0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x18, 0x80, 0x04, 0x00,
        0x2B, 0xFE, 0x05, 0xFB, 0x8A, 0xC7, 0x4E, 0x35, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
        0x60, 0x82};
    WriteFile(folder + "/pic.png", reinterpret_cast<const char*>(kPng), sizeof(kPng));
    // The other formats, 8 x 6 pixels with transparency where the format keeps it.
    const auto pixel = [](int32_t x, int32_t y) { return x < 4 ? 0xFF2060A0u : y < 3 ? 0x80F0F0F0u : 0xFFC03010u; };
    TarskTest::WriteBytes(folder + "/pic.gif", TarskTest::GifBytes(8, 6, pixel, 2));
    TarskTest::WriteBytes(folder + "/pic.jpg", TarskTest::JpegBytes(8, 6, pixel, {true}));
    TarskTest::WritePixbufFile(folder + "/pic.bmp", "bmp", 8, 6, pixel, false);
    TarskTest::WritePixbufFile(folder + "/pic.tif", "tiff", 8, 6, pixel, true, {{"compression", "5"}});
    const std::string script = "int twice(int x) { return 2 * x; }\n";
    WriteFile(folder + "/lib.as", script.data(), script.size());
    const std::string sub = R"(<SKIN width="20" height="10"><TEXT value="sub" width="20" height="10"/></SKIN>)";
    WriteFile(folder + "/sub.xml", sub.data(), sub.size());
    const std::string scripted = R"(<SKIN width="20" height="10"><MODEL><SCRIPT src="lib.as"/>)"
                                 R"(<PARAM id="n" max="100"/><ACTION type="Script" id="a" requires="n" )"
                                 R"(script="n = twice(3);"/></MODEL><IMAGE image="pic.gif"/></SKIN>)";
    WriteFile(folder + "/sub-scripted.xml", scripted.data(), scripted.size());
}

// The files an input carries after its skin document, as (name, bytes); the document is what precedes them.
std::vector<std::pair<std::string, std::string>> SplitFiles(const std::string& input, std::string& document)
{
    static const std::string kMarker = "<!--file:";
    std::vector<std::pair<std::string, std::string>> files;
    size_t at = input.find(kMarker);
    document = input.substr(0, at);
    while (at != std::string::npos)
    {
        const size_t nameStart = at + kMarker.size();
        const size_t nameEnd = input.find("-->", nameStart);
        if (nameEnd == std::string::npos)
            break;
        std::string name = input.substr(nameStart, nameEnd - nameStart);
        size_t contentStart = nameEnd + 3;
        if (contentStart < input.size() && input[contentStart] == '\n')
            ++contentStart;
        at = input.find(kMarker, contentStart);
        const bool plain = !name.empty() && name.size() <= 32 && name[0] != '.' &&
                           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos;
        if (plain && name != "skin.xml")
            files.emplace_back(name, input.substr(contentStart, at == std::string::npos ? at : at - contentStart));
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TARSK_FUZZ_CHECK(TarskTest::EnsureXvfb() != nullptr, "a private X server runs");
    SHost& host = Host();
    host.folder = TarskFuzz::ScratchFolder();
    // Fonts' caches and the skins' preferences stay in the scratch folder.
    setenv("HOME", host.folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (host.folder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (host.folder + "/cache").c_str(), 1);
    WriteSkinFolder(host.folder);
    AppEngine::RegisterSkinWidgetClasses();

    host.display = XOpenDisplay(nullptr);
    TARSK_FUZZ_CHECK(host.display != nullptr, "the X server answers");
    host.window = XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(host.display, host.window);
    XSync(host.display, False);
    GUI::HostEmbedding::RunPendingEvents();
    void* view = GUI::HostEmbedding::GetHostWindowView(uintptr_t(host.window));
    host.widget = view ? GUI::GetOrAdaptWidget(view) : nullptr;
    TARSK_FUZZ_CHECK(host.widget != nullptr, "the host window takes the editor");
    // The host goes at exit, as a host closes its window.
    std::atexit([] {
        SHost& closing = Host();
        GUI::HostEmbedding::ReleaseHostWindowView(uintptr_t(closing.window));
        GUI::HostEmbedding::RunPendingEvents();
        XDestroyWindow(closing.display, closing.window);
        XCloseDisplay(closing.display);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    SHost& host = Host();
    const std::string path = host.folder + "/skin.xml";
    std::string document;
    const auto files = SplitFiles(std::string(reinterpret_cast<const char*>(data), size), document);
    WriteFile(path, document.data(), document.size());
    for (const auto& [name, bytes] : files)
        WriteFile(host.folder + "/" + name, bytes.data(), bytes.size());

    auto* root = new GUI::CIsolationWidget;
    root->SetPosition(Core::C2DPoint(0, 0));
    root->SetSize(Core::C2DSize(400, 300));
    TARSK_FUZZ_CHECK(root->Create(host.widget), "the editor's root opens");
    auto* skin = new AppEngine::CGUISkinWidget;
    skin->SetShowLoadingReport(false);
    skin->ShowWarnings(false);
    skin->SetFileRoots({host.folder}, {});
    skin->SetPosition(Core::C2DPoint(0, 0));
    skin->Open(root, path.c_str(), true);
    for (int pass = 0; pass < kPasses; ++pass)
        GUI::HostEmbedding::RunPendingEvents();

    // The load's budget, held past the unload (the next load gets a new one).
    const std::shared_ptr<CSkinBudget> shared = skin->GetModel().GetSharedBudget();
    CSkinBudget& budget = *shared;
    for (const CSkinBudget::EKind kind : {CSkinBudget::kWidgets, CSkinBudget::kItemModels, CSkinBudget::kImagePixels})
        TARSK_FUZZ_CHECK(budget.GetUsed(kind) >= 0 && budget.GetUsed(kind) <= budget.GetLimit(kind),
                         "what the skin built stays within its budget");
    for (const CSkinBudget::EWork work : {CSkinBudget::kReadBytes, CSkinBudget::kAttributeBytes, CSkinBudget::kElements})
        TARSK_FUZZ_CHECK(budget.GetWork(work) <= CSkinBudget::GetWorkLimit(work),
                         "the skin's parses, sub-skins' included, stay within its budget");
    const AngelScriptEngine::CScriptMemoryBudget& scripts = budget.GetScripts()->GetMemory();
    TARSK_FUZZ_CHECK(scripts.GetUsed() <= scripts.GetLimit() + (size_t(4) << 20),
                     "the scripts of the skin and its sub-skins keep to one memory budget");
    TARSK_FUZZ_CHECK(budget.GetScripts()->GetCompiledTokens() <= AngelScriptEngine::CScriptBudget::kMaxTokens,
                     "what the skin's scripts compiled stays within its budget");
    TARSK_FUZZ_CHECK(skin->GetMessageLog().GetCount() <= AppEngine::CGUISkinWidget::kMaxLogMessages + 1,
                     "the skin's log stays bounded");

    skin->DestroyNative();
    for (const CSkinBudget::EKind kind : {CSkinBudget::kWidgets, CSkinBudget::kItemModels, CSkinBudget::kImagePixels})
        TARSK_FUZZ_CHECK(budget.GetUsed(kind) == 0, "unloading gives every charge back");
    delete skin;
    root->DestroyNative();
    delete root;
    GUI::HostEmbedding::RunPendingEvents();
    // The next input starts from the folder as it was.
    for (const auto& file : files)
        std::remove((host.folder + "/" + file.first).c_str());
    if (!files.empty())
        WriteSkinFolder(host.folder);
    return 0;
}
