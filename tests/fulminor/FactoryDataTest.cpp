// The factory data folders the build puts beside both plug-in modules: the factory presets as the presets
// menu and MIDI bank 0 see them, each preset played through the real module, the "Legal" folder and the
// user manual with its table of host parameters.

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/SystemUtilities.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/PresetsTestSupport.h"
#include "tests/support/OpenCommandStandIn.h"
#include "tools/OfflineRender.h"
#include "tools/SoundFile.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"

using namespace Tarsk::Tools;

namespace
{

// Tests that cover both builds loop over these two paths, and the menu test takes them as its
// parameter. Both come from the build, so a check written against this list runs on the stereo and
// the mono module alike.
const char* const kModulePaths[] = {TARSK_VST_STEREO_MODULE, TARSK_VST_MONO_MODULE};

// "<folder>/<name>.so" keeps its data in "<folder>/<name> data/".
std::string DataFolderOf(const std::string& module) { return module.substr(0, module.rfind('.')) + " data/"; }

// Taken from a "[folder/name]" header. The split is at the last slash, so the folder may hold
// slashes of its own, but the name can't.
struct SFactoryPreset
{
    std::string folder;  // "" for the presets folder itself
    std::string name;
};

// Orders names without regard to case, so "bass" comes before "Lead" although 'b' is the greater
// byte. Names that differ in case alone fall back to byte order; otherwise they would count as
// equal and std::sort could leave them either way round.
bool ComesFirst(const std::string& a, const std::string& b)
{
    const int order = ::strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
}

// The presets the definitions ask for, in menu order: folders by name, each folder's presets by name, then
// the presets outside any folder.
std::vector<SFactoryPreset> ExpectedPresets()
{
    std::vector<SFactoryPreset> presets;
    // A file that can't be opened gives an empty list rather than an error here. The menu test's
    // minimum count turns that into a failure.
    std::ifstream file(TARSK_FACTORY_PRESETS_SOURCE);
    std::string line;
    while (std::getline(file, line))
    {
        // Only section headers name presets; the settings beneath them are skipped. The empty test
        // has to come first because line[0] is read right after it.
        if (line.empty() || line[0] != '[')
            continue;
        // For "[Bass/Deep]" the bracket closes at index 10, so nine characters from index 1 give
        // "Bass/Deep". The slash at 4 then splits it into folder "Bass" and name "Deep".
        const std::string path = line.substr(1, line.find(']') - 1);
        const size_t slash = path.rfind('/');
        presets.push_back(slash == std::string::npos ? SFactoryPreset{"", path}
                                                     : SFactoryPreset{path.substr(0, slash), path.substr(slash + 1)});
    }
    std::sort(presets.begin(), presets.end(), [](const SFactoryPreset& a, const SFactoryPreset& b) {
        // Here exactly one of the two has a folder. b.folder being empty means that a is the one
        // with a folder, and a then goes first; this puts the presets outside any folder at the
        // end.
        if (a.folder.empty() != b.folder.empty())
            return b.folder.empty();
        if (a.folder != b.folder)
            return ComesFirst(a.folder, b.folder);
        return ComesFirst(a.name, b.name);
    });
    return presets;
}

// An empty folder adds no slash of its own: {"", "Default"} gives "<name>
// data/Presets/Default.preset", and {"Bass", "Deep"} gives "<name> data/Presets/Bass/Deep.preset".
std::string PathOf(const std::string& module, const SFactoryPreset& preset)
{
    return DataFolderOf(module) + "Presets/" + (preset.folder.empty() ? "" : preset.folder + "/") + preset.name +
           ".preset";
}

// Answers the raw text between the quotes of the first progName attribute, or an empty string when
// there is none. XML entities are not decoded, so a name with an escaped character would come back
// in its escaped form.
std::string ProgramNameInChunk(const std::vector<char>& chunk)
{
    const std::string text(chunk.begin(), chunk.end());
    const std::string key = "progName=\"";
    const size_t start = text.find(key);
    if (start == std::string::npos)
        return {};
    // The key is 10 characters long. In a text starting with progName="Default" the closing quote
    // is at 17, and 17 - 0 - 10 leaves the 7 characters of the name.
    return text.substr(start + key.size(), text.find('"', start + key.size()) - start - key.size());
}

// A test signal that exercises every stage: a low note, a high note and a decaying hit every half second.
CAudioBuffer TestSignal(int32_t channels, double sampleRate)
{
    CAudioBuffer signal = MakeSine(110.0, 0.3, 2.0, sampleRate, channels);
    const double twoPi = 2.0 * M_PI;
    for (int32_t frame = 0; frame < signal.frames; ++frame)
    {
        const double t = frame / sampleRate;
        // Restarts the hit's clock every half second: at t = 0.7 it reads 0.2. The sine starts
        // from zero each time and the envelope falls to 0.4 * e^-3, about 0.02, within 0.1 s, so
        // one hit has died away long before the next.
        const double sinceHit = std::fmod(t, 0.5);
        const double hit = 0.4 * std::exp(-sinceHit * 30.0) * std::sin(twoPi * 180.0 * sinceHit);
        // The high note and the hit are added on top of the low sine that is already in the
        // buffer, with the same value in each channel.
        for (int32_t c = 0; c < channels; ++c)
            signal.At(c, frame) += float(0.1 * std::sin(twoPi * 1760.0 * t) + hit);
    }
    return signal;
}

// The module's output for the signal after the state of a preset file was set as a program chunk.
CAudioBuffer Play(const CVSTModule& module, const std::string& presetPath, const CAudioBuffer& signal)
{
    // Each call makes its own effect, so no tail or setting of one preset reaches the next one's
    // output. The checks are EXPECT ones because GoogleTest's ASSERT macros return without a
    // value, which a function that answers a buffer doesn't allow.
    CVSTHostEffect effect;
    std::string error;
    EXPECT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
    const std::string document = Tarsk::PluginTests::ReadTextFile(presetPath);
    EXPECT_FALSE(document.empty()) << presetPath;
    EXPECT_EQ(effect.SetChunk(document.data(), int32_t(document.size()), true), 1) << presetPath;
    // Reading the name back shows that the state was taken over and not merely accepted. The
    // expected name is the file name without its ending: in "/a/Deep.preset" the last slash is at
    // 2 and the last dot at 7, which leaves four characters, "Deep".
    EXPECT_EQ(ProgramNameInChunk(effect.GetChunk(true)),
              presetPath.substr(presetPath.rfind('/') + 1, presetPath.rfind('.') - presetPath.rfind('/') - 1));
    CAudioBuffer output;
    CRenderReport report;
    EXPECT_TRUE(RenderOffline(effect, signal, nullptr, 512, output, report));
    effect.Close();
    return output;
}

}  // namespace

TEST(FactoryData, AFreshInstanceStartsOnTheFactoryDefault)
{
    // The test home holds no user "Default.preset".
    for (const char* path : kModulePaths)
    {
        // Declared before the effect so that it is destroyed after it: the effect's code lives in
        // the module and must still be loaded while the effect goes away.
        CVSTModule module;
        std::string error;
        ASSERT_TRUE(module.Load(path, &error, true)) << error;
        CVSTHostEffect effect;
        ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
        EXPECT_EQ(ProgramNameInChunk(effect.GetChunk(false)), "Default") << path;
        effect.Close();
    }
}

namespace PresetsTest
{

// Joins the presets fixture with a module path as parameter, so that the test body runs once for
// each build against that build's own data folder.
class FactoryPresetsMenu : public PresetsFixture, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(FactoryPresetsMenu, ListsTheFactoryFoldersAndBankZeroProgramNLoadsPresetN)
{
    const std::string module = GetParam();
    host.factoryFolder = DataFolderOf(module) + "Presets/";
    const std::vector<SFactoryPreset> expected = ExpectedPresets();
    // Without a minimum, definitions that could not be read would give an empty list, and the
    // loops below would have nothing to compare.
    ASSERT_GE(expected.size(), 20u);

    // The menu: one sub-menu per folder, in name order, and "Default" on its own.
    std::vector<std::string> folders;
    // Comparing with the last folder collected is enough to drop repeats, because
    // ExpectedPresets() sorts presets of the same folder next to each other.
    for (const SFactoryPreset& preset : expected)
        if (!preset.folder.empty() && (folders.empty() || folders.back() != preset.folder))
            folders.push_back(preset.folder);
    const IPresetsFolder& menu = Manager().GetFactoryPresetsFolder();
    ASSERT_EQ(menu.GetSubFolders().GetCount(), int32_t(folders.size()));
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(menu.GetSubFolders().Get(int32_t(i)).GetName(), folders[i]);
    ASSERT_EQ(menu.GetItems().GetCount(), 1);
    // The menu item is not the preset itself but the key by which the list of factory presets is
    // asked for it.
    EXPECT_STREQ(Manager().GetFactoryPresets().Get(menu.GetItems().Get(0)).GetName(), "Default");

    ASSERT_EQ(Manager().GetFactoryPresetsCount(), int32_t(expected.size()));
    for (size_t n = 0; n < expected.size(); ++n)
    {
        // Program numbers in bank 0 follow the same order as the menu. "Default", the one preset
        // outside any folder, is therefore the last program and not program 0.
        EXPECT_EQ(Manager().ApplyProgramChange(0, int32_t(n)), int32_t(n));
        EXPECT_EQ(CurrentName(), expected[n].name) << "program " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FactoryPresetsMenu, ::testing::ValuesIn(kModulePaths));

}  // namespace PresetsTest

TEST(FactoryData, EveryPresetPlaysWithinFullScaleAndSoundsUnlikeTheDefault)
{
    const std::vector<SFactoryPreset> presets = ExpectedPresets();
    for (const char* path : kModulePaths)
    {
        SCOPED_TRACE(path);
        CVSTModule module;
        std::string error;
        ASSERT_TRUE(module.Load(path, &error, true)) << error;
        // Made only to learn the output count. The signal gets that many channels, so input and
        // output buffers can be compared in size, and one signal serves all presets of the module.
        CVSTHostEffect probe;
        ASSERT_TRUE(probe.Create(module.GetEntry(), &error)) << error;
        const CAudioBuffer signal = TestSignal(probe.GetNumOutputs(), 44100.0);
        probe.Close();

        const CAudioBuffer reference = Play(module, PathOf(path, {"", "Default"}), signal);
        ASSERT_EQ(reference.samples.size(), signal.samples.size());
        for (const SFactoryPreset& preset : presets)
        {
            // The default is the reference itself; its difference would be zero and fail the last
            // check of the loop.
            if (preset.folder.empty() && preset.name == "Default")
                continue;
            SCOPED_TRACE(preset.folder + "/" + preset.name);
            const CAudioBuffer output = Play(module, PathOf(path, preset), signal);
            ASSERT_EQ(output.samples.size(), reference.samples.size());
            double difference = 0.0;
            double level = 0.0;
            float peak = 0.0f;
            for (size_t i = 0; i < output.samples.size(); ++i)
            {
                const float sample = output.samples[i];
                // Has to come before the peak: std::max(peak, NaN) keeps the old peak, so a sample
                // that is not a number would slip past the full-scale check.
                ASSERT_TRUE(std::isfinite(sample)) << "sample " << i;
                peak = std::max(peak, std::fabs(sample));
                difference += double(sample - reference.samples[i]) * (sample - reference.samples[i]);
                level += double(reference.samples[i]) * reference.samples[i];
            }
            EXPECT_LE(peak, 1.0f);
            // At least 1 % of the default's level in difference: well above what an ear can miss.
            EXPECT_GT(difference, 1e-4 * level);
        }
    }
}

TEST(FactoryData, TheLegalFolderHoldsTheTextOfEveryLibraryAModuleLoads)
{
    for (const char* path : kModulePaths)
    {
        SCOPED_TRACE(path);
        const std::string legal = DataFolderOf(path) + "Legal/";
        EXPECT_NE(Tarsk::PluginTests::ReadTextFile(legal + "VH Fulminor.txt").find("Varnhold Audio"),
                  std::string::npos);
        // What the dynamic loader resolves for the module and for the image loaders it opens by name, read
        // independently of the build step.
        const std::string folder = Tarsk::PluginTests::MakeTempFolder("ldd");
        const std::string loaders = folder + "/loaders.txt";
        ASSERT_EQ(std::system(("pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0 > '" + loaders + "'").c_str()), 0);
        std::string loaderFolder = Tarsk::PluginTests::ReadTextFile(loaders);
        // pkg-config ends its answer with a newline, which would otherwise land in the middle of
        // the loader paths. An answer of nothing but newlines becomes an empty string, as npos + 1
        // is 0.
        loaderFolder.erase(loaderFolder.find_last_not_of("\n") + 1);
        const std::string listing = folder + "/listing.txt";
        std::string command = "ldd '" + std::string(path) + "'";
        for (const char* format : {"gif", "bmp", "tiff"})
            command += " '" + loaderFolder + "/libpixbufloader-" + format + ".so'";
        ASSERT_EQ(std::system((command + " > '" + listing + "'").c_str()), 0);
        std::istringstream lines(Tarsk::PluginTests::ReadTextFile(listing));
        std::set<std::string> libraries;
        for (std::string line; std::getline(lines, line);)
        {
            // ldd also prints a heading for each file and lines for libraries without a resolved
            // path in this form; those have no arrow and name nothing to look up.
            const size_t arrow = line.find(" => ");
            if (arrow == std::string::npos)
                continue;
            // In "\tlibtiff.so.6 => /usr/lib/..." the name starts at 1 and the arrow at 13, which
            // gives the 12 characters of "libtiff.so.6". The set then merges libraries that
            // several of the files need.
            const std::string soname = line.substr(line.find_first_not_of(" \t"), arrow - line.find_first_not_of(" \t"));
            // Compared as prefixes. The dots in "libc." and "libm." matter: without them
            // "libcairo.so.2" would be taken for the C library and escape the check.
            static const char* const kRuntime[] = {"linux-vdso", "ld-linux", "libc.", "libm.", "libstdc++",
                                                   "libgcc_s", "libasan", "libubsan", "libtsan", "liblsan"};
            if (std::any_of(std::begin(kRuntime), std::end(kRuntime),
                            [&](const char* prefix) { return soname.rfind(prefix, 0) == 0; }))
                continue;
            libraries.insert(soname);
        }
        // Proves that the loaders really were part of the listing; with an empty set the final
        // loop would pass without checking anything.
        ASSERT_GE(libraries.count("libtiff.so.6"), 1u) << "the TIFF loader's library is listed";
        // "soname: package" per library, and the package's copyright text beside it.
        std::istringstream index(Tarsk::PluginTests::ReadTextFile(legal + "Libraries.txt"));
        std::set<std::string> covered;
        for (std::string line; std::getline(index, line);)
        {
            // "libtiff.so.6: libtiff6" asks for "Legal/libtiff6.txt" and marks "libtiff.so.6" as
            // covered. Several libraries may share one package text.
            const size_t colon = line.find(": ");
            ASSERT_NE(colon, std::string::npos) << line;
            const std::string text = Tarsk::PluginTests::ReadTextFile(legal + line.substr(colon + 2) + ".txt");
            EXPECT_NE(text.find("Copyright"), std::string::npos) << line;
            covered.insert(line.substr(0, colon));
        }
        // Checked in one direction: each library loaded needs an entry, while the index may list
        // more than this machine's loader resolves.
        for (const std::string& library : libraries)
            EXPECT_EQ(covered.count(library), 1u) << library << " has no licence text";
    }
}

namespace
{

struct SManualOfModule
{
    const char* module;
    const char* table;  // the manual's generated parameter table (tbl source)
};

const SManualOfModule kManuals[] = {{TARSK_VST_STEREO_MODULE, TARSK_MANUAL_TABLE_STEREO},
                                    {TARSK_VST_MONO_MODULE, TARSK_MANUAL_TABLE_MONO}};

// troff text back to plain text: "\-" is a minus, "\&" nothing, "\e" a backslash.
std::string PlainText(const std::string& troff)
{
    std::string text;
    for (size_t i = 0; i < troff.size(); ++i)
    {
        // A backslash at the very end has no partner and is kept as it is.
        if (troff[i] != '\\' || i + 1 == troff.size())
        {
            text += troff[i];
            continue;
        }
        // Advancing here consumes the character after the backslash, so it is not read again as
        // ordinary text. Escapes other than the three known ones stay in the result with their
        // backslash, where a comparison of names will show them.
        const char next = troff[++i];
        if (next == '-')
            text += '-';
        else if (next == 'e')
            text += '\\';
        else if (next != '&')
            text += std::string("\\") + next;
    }
    return text;
}

// The first cell of every row in the body of the table (after ".TH", before ".TE"), as tbl reads it:
// requests and rules are no rows, and the lines of a "T{ ... T}" text block belong to their row.
std::vector<std::string> TableRowNames(const std::string& tbl)
{
    std::vector<std::string> names;
    std::istringstream lines(tbl);
    bool inBody = false;
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (!inBody)
        {
            inBody = line == ".TH";
            continue;
        }
        if (inBlock)
        {
            // Inside a block only a line starting with "T}" counts. "T}|Off" ends the block, while
            // "T}|T{" closes one and opens the next, so the state stays as it was. Even ".TE" is
            // plain text here, and a block left open shows up in the check after the loop.
            if (line.rfind("T}", 0) == 0)
                inBlock = line.size() >= 3 && line.compare(line.size() - 2, 2, "T{") == 0;
            continue;
        }
        if (line == ".TE")
            break;
        if (line.empty() || line[0] == '.' || line == "_" || line == "=")
            continue;
        inBlock = line.size() >= 2 && line.compare(line.size() - 2, 2, "T{") == 0;
        const std::vector<std::string> cells = [&] {
            std::vector<std::string> parts;
            std::istringstream row(line);
            for (std::string cell; std::getline(row, cell, '|');)
                parts.push_back(cell);
            return parts;
        }();
        EXPECT_GE(cells.size(), 2u) << line;
        // The name is the second cell, behind the row's number: "0|Bypass|T{" splits into "0",
        // "Bypass" and "T{". A row too short still adds an empty name, so that later rows keep
        // their index.
        names.push_back(cells.size() >= 2 ? PlainText(cells[1]) : std::string());
    }
    EXPECT_TRUE(inBody) << "the table has no header end (.TH)";
    EXPECT_FALSE(inBlock) << "a text block is not closed";
    return names;
}

}  // namespace

TEST(FactoryData, TheManualParameterTableHasOneRowPerHostParameterInHostOrder)
{
    for (const SManualOfModule& manual : kManuals)
    {
        SCOPED_TRACE(manual.module);
        const std::vector<std::string> rows = TableRowNames(Tarsk::PluginTests::ReadTextFile(manual.table));
        CVSTModule module;
        std::string error;
        ASSERT_TRUE(module.Load(manual.module, &error, true)) << error;
        CVSTHostEffect effect;
        ASSERT_TRUE(effect.Create(module.GetEntry(), &error)) << error;
        ASSERT_GT(effect.GetNumParams(), 0);
        // Must hold before the loop, which uses the parameter's index for the rows as well.
        ASSERT_EQ(int32_t(rows.size()), effect.GetNumParams());
        for (int32_t i = 0; i < effect.GetNumParams(); ++i)
            EXPECT_EQ(rows[size_t(i)], effect.GetParameterName(i)) << "parameter " << i;
        effect.Close();
    }
}

TEST(FactoryData, TheParameterTableReadsRowsAndTextBlocksAsTblDoes)
{
    // Two rows; the second has a description over several lines and a "T}|T{" junction between blocks.
    const std::string tbl = ".TS H\ntab(|);\nl l.\n_\n#|Setting\n_\n.TH\n0|Bypass|T{\nOff to On\nT}|Off\n"
                            ".sp 2p\n1|X\\- Down|T{\nfirst\nT}|T{\n.x\nsecond\n_\nT}\n_\n.TE\n";
    // "#|Setting" stands before ".TH" and is ignored, as are ".sp 2p" and the rules between rows.
    // ".x", "second" and the "_" after it lie inside the second row's blocks, so they add no
    // names.
    EXPECT_EQ(TableRowNames(tbl), (std::vector<std::string>{"Bypass", "X- Down"}));
}

TEST(FactoryData, TheUserManualOfEachDataFolderIsAPdfThatOpens)
{
    const Tarsk::Tests::COpenCommandStandIn opener;
    for (const char* path : kModulePaths)
    {
        SCOPED_TRACE(path);
        // The data paths a plug-in instance resolves for itself, here for the module file.
        const Tarsk::Audio::Plugin::CAudioPluginDllFilePaths paths(&Tarsk::Audio::Plugin::GetPluginPackageInfo(),
                                                                   path);
        const std::string manual = paths.GetManualFilePath();
        EXPECT_EQ(manual, DataFolderOf(path) + "manual.pdf");
        const std::string pdf = Tarsk::PluginTests::ReadTextFile(manual);
        ASSERT_GT(pdf.size(), 10000u);
        EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
        // The end marker must lie in the last 16 bytes. The size check above also keeps this
        // subtraction from wrapping round.
        EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
        // Searches the raw bytes, so the title has to stand uncompressed in the file.
        EXPECT_NE(pdf.find("VH Fulminor User Manual"), std::string::npos);
        // The editor's picture (fulminor/factory/manual/pictures) made it through groff.
        EXPECT_NE(pdf.find("/Subtype /Image"), std::string::npos);

        // "User Manual" and "Legal Information" hand existing paths to the desktop's opener.
        opener.ClearCalls();
        EXPECT_TRUE(Tarsk::System::OpenWithApplication(manual.c_str(), nullptr));
        EXPECT_TRUE(Tarsk::System::OpenWithApplication(paths.GetLegalFolder(), nullptr));
        const auto calls = opener.GetCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], std::vector<std::string>{manual});
        ASSERT_EQ(calls[1].size(), 1u);
        // Only the beginning is compared, so a slash at the end of the folder's path makes no
        // difference.
        EXPECT_EQ(calls[1][0].rfind(DataFolderOf(path) + "Legal", 0), 0u);
    }
}

TEST(FactoryData, EachDataFolderHoldsTheAboutSkin)
{
    const std::string source =
        Tarsk::PluginTests::ReadTextFile(std::string(TARSK_TEST_DATA_DIR) + "/../../fulminor/factory/About/about.xml");
    // Without this, two empty texts would compare equal below and the test would pass on nothing.
    ASSERT_NE(source.find("CloseWindow"), std::string::npos);
    for (const char* path : kModulePaths)
    {
        SCOPED_TRACE(path);
        const Tarsk::Audio::Plugin::CAudioPluginDllFilePaths paths(&Tarsk::Audio::Plugin::GetPluginPackageInfo(),
                                                                   path);
        EXPECT_EQ(std::string(paths.GetAboutSkinFilePath()), DataFolderOf(path) + "About/about.xml");
        EXPECT_EQ(Tarsk::PluginTests::ReadTextFile(paths.GetAboutSkinFilePath()), source);
    }
}

// Every text of the about box reads against its background with a contrast of at least 4.5:1 (the least
// that small text needs to be readable), the closing hint included.
TEST(FactoryData, TheAboutBoxTextsAreReadable)
{
    const std::string source = Tarsk::PluginTests::ReadTextFile(std::string(TARSK_TEST_DATA_DIR) +
                                                                "/../../fulminor/factory/About/about.xml");
    // Relative luminance of a "#RRGGBB" colour, from 0 for black to 1 for white. Each pair of
    // digits is scaled to 0..1 and made linear before weighting, so white on black gives (1 +
    // 0.05) / (0 + 0.05) = 21 as contrast.
    const auto luminance = [](const std::string& hex)
    {
        double sum = 0;
        const double weights[] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i)
        {
            const double c = std::stoi(hex.substr(size_t(1 + 2 * i), 2), nullptr, 16) / 255.0;
            sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const auto colourAfter = [&](const std::string& key, size_t from)
    {
        const size_t at = source.find(key + "=\"#", from);
        // Skips the key and the two characters =" to land on the '#', then takes it with its six
        // digits. A missing key gives an empty string, which the callers' size checks catch.
        return at == std::string::npos ? std::string() : source.substr(at + key.size() + 2, 7);
    };
    const std::string background = colourAfter("background_color", 0);
    ASSERT_EQ(background.size(), 7u);
    int texts = 0;
    for (size_t at = source.find("<TEXT "); at != std::string::npos; at = source.find("<TEXT ", at + 1))
    {
        const std::string colour = colourAfter("text_color", at);
        ASSERT_EQ(colour.size(), 7u);
        const double a = luminance(colour), b = luminance(background);
        // Taking the brighter one on top makes the ratio the same for light text on dark and dark
        // text on light.
        const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        EXPECT_GE(contrast, 4.5) << source.substr(at, source.find('>', at) - at);
        ++texts;
    }
    EXPECT_GT(texts, 0);
}

TEST(FactoryData, ASettingWithoutADescriptionStopsTheManualTable)
{
    const std::string folder = Tarsk::PluginTests::MakeTempFolder("manual");
    const std::string all = Tarsk::PluginTests::ReadTextFile(TARSK_PARAMETER_DESCRIPTIONS);
    ASSERT_NE(all.find("\n[Drive]\n"), std::string::npos);
    struct SCase
    {
        const char* what;
        std::string descriptions;
        bool written;
    };
    // Without "[Drive]" its text joins the setting above it, and "Drive" has none.
    std::string withoutDrive = all;
    // Removes eight of the nine characters matched; the last newline stays to keep the lines
    // before and after the header apart.
    withoutDrive.erase(withoutDrive.find("\n[Drive]\n"), 8);
    const SCase cases[] = {{"all described", all, true}, {"Drive undescribed", withoutDrive, false}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string descriptions = folder + "/descriptions.txt";
        const std::string table = folder + "/table.tbl";
        const std::string messages = folder + "/messages.txt";
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the generator reads it.
        std::ofstream(descriptions, std::ios::binary | std::ios::trunc) << c.descriptions;
        // Both cases use the same path. A table left from the first would make the second look as
        // if it had been written.
        std::remove(table.c_str());
        const std::string command = std::string("'") + TARSK_FACTORY_GENERATOR_MONO + "' --manual-table '" +
                                    descriptions + "' '" + table + "' 2> '" + messages + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status == 0, c.written) << Tarsk::PluginTests::ReadTextFile(messages);
        std::ifstream written(table);
        EXPECT_EQ(bool(written), c.written);
        if (c.written)
            EXPECT_EQ(Tarsk::PluginTests::ReadTextFile(table),
                      Tarsk::PluginTests::ReadTextFile(TARSK_MANUAL_TABLE_MONO));
        else
            EXPECT_NE(Tarsk::PluginTests::ReadTextFile(messages).find("no description of the setting \"Drive\""),
                      std::string::npos);
    }
}
