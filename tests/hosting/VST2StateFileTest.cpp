// Program and bank files of hosted VST 2.4 plug-ins: the byte layout, hostile files and the round trip
// through the fixture plug-in.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VST2TestSupport.h"
#include "hosting/vst/VSTPresetFile.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{

using namespace Tarsk::Audio::VSTHost;
using HostingTest::CVST2FixtureTest;
using HostingTest::HasFile;

void PutU32(std::vector<char>& bytes, size_t at, uint32_t value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

uint32_t GetU32(const std::vector<char>& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
    return value;
}

uint32_t Code(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

VSTPresetFileContents Program(int32_t id, std::vector<float> params, const std::string& name = "Prog")
{
    VSTPresetFileContents contents;
    contents.kind = VSTPresetKind::kProgram;
    contents.uniqueID = id;
    contents.numParams = int32_t(params.size());
    contents.program = {name, std::move(params)};
    return contents;
}

class CTempFolder
{
public:
    CTempFolder()
    {
        char pattern[] = "/tmp/tarsk-fxp-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~CTempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

// Layout of what is written, and reading it back.
TEST(VSTPresetFileFormat, ProgramAndBankLayoutsAndRoundTrips)
{
    const std::vector<char> program = BuildVSTPresetFile(Program(0x46783031, {0.1f, 0.2f, 0.3f, 0.4f}, "Lead"));
    ASSERT_EQ(program.size(), 72u);
    EXPECT_EQ(GetU32(program, 0), Code("CcnK"));
    EXPECT_EQ(GetU32(program, 4), 64u);  // bytes after the size field
    EXPECT_EQ(GetU32(program, 8), Code("FxCk"));
    EXPECT_EQ(GetU32(program, 12), 1u);
    EXPECT_EQ(GetU32(program, 16), 0x46783031u);
    EXPECT_EQ(GetU32(program, 24), 4u);
    EXPECT_EQ(std::string(&program[28]), "Lead");
    float second;
    const uint32_t bits = GetU32(program, 60);
    std::memcpy(&second, &bits, 4);
    EXPECT_EQ(second, 0.2f);

    VSTPresetFileContents bank;
    bank.kind = VSTPresetKind::kBank;
    bank.uniqueID = 7;
    bank.programs = {{"A", {1, 2, 3, 4}}, {"B", {5, 6, 7, 8}}};
    const std::vector<char> bankBytes = BuildVSTPresetFile(bank);
    ASSERT_EQ(bankBytes.size(), 300u);
    EXPECT_EQ(GetU32(bankBytes, 4), 292u);
    EXPECT_EQ(GetU32(bankBytes, 8), Code("FxBk"));
    EXPECT_EQ(GetU32(bankBytes, 24), 2u);
    EXPECT_EQ(GetU32(bankBytes, 156), Code("CcnK"));
    EXPECT_EQ(GetU32(bankBytes, 156 + 4), 64u);

    VSTPresetFileContents read;
    ASSERT_TRUE(ParseVSTPresetFile(bankBytes.data(), bankBytes.size(), read, nullptr));
    ASSERT_EQ(read.kind, VSTPresetKind::kBank);
    ASSERT_EQ(read.programs.size(), 2u);
    EXPECT_EQ(read.programs[1].name, "B");
    EXPECT_EQ(read.programs[1].params, (std::vector<float>{5, 6, 7, 8}));

    VSTPresetFileContents chunk;
    chunk.kind = VSTPresetKind::kChunkProgram;
    chunk.uniqueID = 9;
    chunk.program.name = std::string(40, 'n');  // cut to 27 characters
    chunk.chunk = {'a', 'b', 'c'};
    const std::vector<char> chunkBytes = BuildVSTPresetFile(chunk);
    ASSERT_EQ(chunkBytes.size(), 63u);
    EXPECT_EQ(GetU32(chunkBytes, 56), 3u);
    ASSERT_TRUE(ParseVSTPresetFile(chunkBytes.data(), chunkBytes.size(), read, nullptr));
    EXPECT_EQ(read.kind, VSTPresetKind::kChunkProgram);
    EXPECT_EQ(read.program.name, std::string(27, 'n'));
    EXPECT_EQ(read.chunk, (std::vector<char>{'a', 'b', 'c'}));

    chunk.kind = VSTPresetKind::kChunkBank;
    const std::vector<char> chunkBank = BuildVSTPresetFile(chunk);
    ASSERT_EQ(chunkBank.size(), 163u);
    ASSERT_TRUE(ParseVSTPresetFile(chunkBank.data(), chunkBank.size(), read, nullptr));
    EXPECT_EQ(read.kind, VSTPresetKind::kChunkBank);
    EXPECT_EQ(read.chunk.size(), 3u);
}

TEST(VSTPresetFileFormat, ReversedMagicsReadLikeTheRegularOnes)
{
    std::vector<char> bytes = BuildVSTPresetFile(Program(5, {0.5f, 0.25f}));
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 8, bytes.begin() + 12);
    EXPECT_EQ(std::string(bytes.data() + 8, 4), "kCxF");
    VSTPresetFileContents read;
    ASSERT_TRUE(ParseVSTPresetFile(bytes.data(), bytes.size(), read, nullptr));
    EXPECT_EQ(read.kind, VSTPresetKind::kProgram);
    EXPECT_EQ(read.program.params, (std::vector<float>{0.5f, 0.25f}));
}

// Every damaged or hostile file is refused whole, without reading past its end.
TEST(VSTPresetFileFormat, DamagedFilesAreRefused)
{
    const std::vector<char> program = BuildVSTPresetFile(Program(5, {0.5f, 0.25f, 0.75f}));
    VSTPresetFileContents bankContents;
    bankContents.kind = VSTPresetKind::kBank;
    bankContents.programs = {{"A", {1, 2}}, {"B", {3, 4}}};
    const std::vector<char> bank = BuildVSTPresetFile(bankContents);
    VSTPresetFileContents chunkContents;
    chunkContents.kind = VSTPresetKind::kChunkProgram;
    chunkContents.chunk = {'x', 'y'};
    const std::vector<char> chunk = BuildVSTPresetFile(chunkContents);
    chunkContents.kind = VSTPresetKind::kChunkBank;
    const std::vector<char> chunkBank = BuildVSTPresetFile(chunkContents);

    struct Case
    {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"shorter than a header", std::vector<char>(program.begin(), program.begin() + 27)});
    {
        std::vector<char> b = program;
        PutU32(b, 0, Code("RIFF"));
        cases.push_back({"another magic", b});
    }
    {
        std::vector<char> b = program;
        PutU32(b, 8, Code("FxXx"));
        cases.push_back({"unknown kind", b});
    }
    {
        std::vector<char> b = bank;
        PutU32(b, 12, 3);
        cases.push_back({"bank format version 3", b});
    }
    {
        std::vector<char> b = program;
        PutU32(b, 24, 1000000);
        cases.push_back({"a million parameters in a short file", b});
    }
    {
        std::vector<char> b = chunk;
        PutU32(b, 24, 0x8F8EDFDE);
        cases.push_back({"a chunk program declaring an impossible parameter count", b});
    }
    {
        std::vector<char> b = program;
        PutU32(b, 24, 0xffffffffu);
        cases.push_back({"negative parameter count", b});
    }
    {
        std::vector<char> b = program;
        PutU32(b, 24, 0x40000001u);
        cases.push_back({"parameter count overflowing 32 bits", b});
    }
    cases.push_back({"values cut short", std::vector<char>(program.begin(), program.end() - 1)});
    {
        std::vector<char> b = chunk;
        PutU32(b, 56, 3);
        cases.push_back({"chunk longer than the file", b});
    }
    {
        std::vector<char> b = chunk;
        PutU32(b, 56, 0x80000000u);
        cases.push_back({"negative chunk length", b});
    }
    {
        std::vector<char> b = chunkBank;
        PutU32(b, 156, 0x7fffffffu);
        cases.push_back({"bank chunk longer than the file", b});
    }
    cases.push_back({"chunk program without its length", std::vector<char>(chunk.begin(), chunk.begin() + 58)});
    {
        std::vector<char> b = bank;
        PutU32(b, 24, 3);
        cases.push_back({"bank claims more programs than it holds", b});
    }
    {
        std::vector<char> b = bank;
        PutU32(b, 24, 0xfffffffeu);
        cases.push_back({"negative program count", b});
    }
    {
        std::vector<char> b = bank;
        PutU32(b, 24, 2000000000u);
        cases.push_back({"huge program count", b});
    }
    {
        std::vector<char> b = bank;
        PutU32(b, 156 + 64 + 8, Code("FPCh"));
        cases.push_back({"second record of another kind", b});
    }
    {
        std::vector<char> b = bank;
        PutU32(b, 156 + 24, 1000);
        cases.push_back({"first record claims values past the end", b});
    }
    cases.push_back({"bank header cut short", std::vector<char>(bank.begin(), bank.begin() + 150)});

    for (const Case& c : cases)
    {
        // An exactly sized copy, so that the sanitizer sees any read past the end.
        std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
        if (!c.bytes.empty())
            std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        VSTPresetFileContents read;
        std::string error;
        EXPECT_FALSE(ParseVSTPresetFile(c.bytes.empty() ? nullptr : exact.get(), c.bytes.size(), read, &error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

class VSTPresetFileTest : public CVST2FixtureTest
{
protected:
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        m_environment.Set("XDG_DATA_HOME", m_folder.Path());
    }
    CTempFolder m_folder;
    TarskTest::CScopedEnvironment m_environment;
};

TEST_F(VSTPresetFileTest, ProgramSavedChangedAndLoadedBack)
{
    Config().numParams = 4;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    const float values[4] = {0.1f, 0.9f, 0.33f, 1.0f};
    for (int i = 0; i < 4; ++i)
        effect->setParameter(effect, i, values[i]);
    std::snprintf(State().programNames[0], 25, "Warm");

    CVSTPresetFile& file = dynamic_cast<CVSTPresetFile&>(*adapter->GetFileLoader());
    EXPECT_EQ(static_cast<Tarsk::System::IFileSaver*>(&file), adapter->GetFileSaver());
    EXPECT_STREQ(file.GetFileFilter(), "*.fxp;*.fxb");
    const std::string path = m_folder / "warm.fxp";
    ASSERT_TRUE(file.SaveFile(path.c_str()));
    EXPECT_EQ(ReadAll(path).size(), 72u);

    for (int i = 0; i < 4; ++i)
        effect->setParameter(effect, i, 0.0f);
    std::snprintf(State().programNames[0], 25, "Changed");
    ASSERT_TRUE(file.LoadFile(path.c_str()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(effect->getParameter(effect, i), values[i]) << i;
    EXPECT_STREQ(State().programNames[0], "Warm");

    // The extension test is exact: ".FXB" is a program, ".fxb" a bank.
    const std::string upper = m_folder / "x.FXB";
    ASSERT_TRUE(file.SaveFile(upper.c_str()));
    EXPECT_EQ(GetU32(ReadAll(upper), 8), Code("FxCk"));
    const std::string lower = m_folder / "x.fxb";
    ASSERT_TRUE(file.SaveFile(lower.c_str()));
    EXPECT_EQ(GetU32(ReadAll(lower), 8), Code("FxBk"));
    EXPECT_EQ(ReadAll(lower).size(), 156u + 2u * 72u);
}

TEST_F(VSTPresetFileTest, BankSaveLeavesThePluginAsItWasAndLoadAppliesTheCurrentProgramLast)
{
    Config().numParams = 2;
    Config().numPrograms = 3;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    for (int32_t p = 0; p < 3; ++p)
    {
        State().programParams[p][0] = 0.1f * float(p + 1);
        State().programParams[p][1] = 0.5f;
        std::snprintf(State().programNames[p], 25, "P%d", p);
    }
    effect->dispatcher(effect, effSetProgram, 0, 1, nullptr, 0.0f);
    // An unsaved edit of the current program.
    effect->setParameter(effect, 1, 0.77f);

    CVSTPresetFile file(effect);
    const std::string path = m_folder / "all.fxb";
    ASSERT_TRUE(file.SaveFile(path.c_str()));
    EXPECT_EQ(State().currentProgram, 1);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.77f);
    EXPECT_EQ(effect->getParameter(effect, 0), 0.2f);

    VSTPresetFileContents read;
    const std::vector<char> bytes = ReadAll(path);
    ASSERT_TRUE(ParseVSTPresetFile(bytes.data(), bytes.size(), read, nullptr));
    ASSERT_EQ(read.programs.size(), 3u);
    EXPECT_EQ(read.programs[1].params[1], 0.77f);
    EXPECT_EQ(read.programs[2].name, "P2");

    for (int32_t p = 0; p < 3; ++p)
        State().programParams[p][0] = State().programParams[p][1] = 0.0f;
    effect->setParameter(effect, 0, 0.0f);
    effect->setParameter(effect, 1, 0.0f);
    State().programOrder.clear();
    ASSERT_TRUE(file.LoadFile(path.c_str()));
    EXPECT_EQ(State().programOrder, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(State().currentProgram, 1);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.77f);
    EXPECT_EQ(State().programParams[2][0], 0.3f);
}

// Banks of format version 2 carry the program that was current when they were saved: it is selected last.
TEST_F(VSTPresetFileTest, BanksOfFormatVersionTwoSelectTheirCurrentProgram)
{
    struct Case
    {
        const char* what;
        bool chunk;
        uint32_t current;
        int32_t selected;
    };
    const Case cases[] = {
        {"regular bank, program 2 current", false, 2, 2},
        {"regular bank, no program of the plug-in", false, 7, 1},
        {"chunk bank, program 0 current", true, 0, 0},
        {"chunk bank, negative current program", true, 0xffffffffu, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        State().Reset();
        Config().numParams = 2;
        Config().numPrograms = 3;
        if (c.chunk)
            Config().flags |= effFlagsProgramChunks;
        auto adapter = Load();
        ASSERT_TRUE(adapter);
        AEffect* effect = adapter->GetEffect();
        for (int32_t p = 0; p < 3; ++p)
            State().programParams[p][0] = 0.1f * float(p + 1);
        State().chunk = {'b', 'a', 'n', 'k'};
        CVSTPresetFile file(effect);
        const std::string path = m_folder / "v2.fxb";
        std::vector<char> bytes;
        ASSERT_TRUE(file.BuildFile(true, bytes));
        PutU32(bytes, 12, 2);
        PutU32(bytes, 28, c.current);
        WriteAll(path, bytes);

        effect->dispatcher(effect, effSetProgram, 0, 1, nullptr, 0.0f);
        State().programOrder.clear();
        ASSERT_TRUE(file.LoadFile(path.c_str()));
        EXPECT_EQ(State().currentProgram, c.selected);
        if (!c.chunk)
        {
            EXPECT_EQ(State().programOrder.back(), c.selected);
            EXPECT_EQ(effect->getParameter(effect, 0), 0.1f * float(c.selected + 1));
        }
        else
        {
            EXPECT_EQ(State().lastChunkIndex, 0);
        }
        adapter.reset();
    }
}

TEST_F(VSTPresetFileTest, ChunkPluginsSaveAndLoadTheirChunk)
{
    Config().flags |= effFlagsProgramChunks;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    State().chunk = {'s', 't', 'a', 't', 'e'};
    CVSTPresetFile file(adapter->GetEffect());
    for (const char* name : {"c.fxp", "c.fxb"})
    {
        const std::string path = m_folder / name;
        ASSERT_TRUE(file.SaveFile(path.c_str()));
        State().lastChunkIndex = -1;
        ASSERT_TRUE(file.LoadFile(path.c_str())) << name;
        EXPECT_EQ(State().lastChunkIndex, std::string(name) == "c.fxp" ? 1 : 0);
        EXPECT_EQ(State().lastChunk, State().chunk);
    }
}

// Files for another plug-in, or claiming more than is there, change nothing; values beyond the plug-in's
// own parameters are not applied.
TEST_F(VSTPresetFileTest, HostileFilesChangeNothing)
{
    Config().numParams = 6;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    CVSTPresetFile file(effect);

    const std::string other = m_folder / "other.fxp";
    WriteAll(other, BuildVSTPresetFile(Program(effect->uniqueID + 1, {1, 1, 1, 1, 1, 1})));
    State().setParams.clear();
    EXPECT_FALSE(file.LoadFile(other.c_str()));
    EXPECT_TRUE(State().setParams.empty());
    EXPECT_EQ(State().Count(effSetProgramName), 0);
    // The refusal says why, naming both plug-ins.
    const std::string why = file.GetLoadError();
    EXPECT_NE(why.find("made for another plug-in"), std::string::npos) << why;
    EXPECT_NE(why.find("other.fxp"), std::string::npos) << why;

    std::vector<char> huge = BuildVSTPresetFile(Program(effect->uniqueID, std::vector<float>(6, 0.5f)));
    PutU32(huge, 24, 1000000);
    const std::string hugePath = m_folder / "huge.fxp";
    WriteAll(hugePath, huge);
    EXPECT_FALSE(file.LoadFile(hugePath.c_str()));
    EXPECT_TRUE(State().setParams.empty());

    const std::string more = m_folder / "more.fxp";
    WriteAll(more, BuildVSTPresetFile(Program(effect->uniqueID, std::vector<float>(10, 0.5f))));
    EXPECT_TRUE(file.LoadFile(more.c_str()));
    EXPECT_EQ(State().setParams.size(), 6u);

    EXPECT_EQ(file.GetLoadError(), "");

    // Every refusal gives a reason.
    const std::string damaged = m_folder / "damaged.fxp";
    WriteAll(damaged, std::vector<char>{'C', 'c', 'n', 'K', 0, 0});
    const std::string missing = m_folder / "missing.fxp";
    for (const std::string& path : {hugePath, damaged, missing, m_folder.Path()})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(file.LoadFile(path.c_str()));
        EXPECT_FALSE(file.GetLoadError().empty());
    }

    // A file larger than any the host writes (a sparse one here, its start a good program) and a pipe are
    // refused before anything is read: neither costs memory or blocks, and the reason says which.
    const std::string sparse = m_folder / "sparse.fxp";
    WriteAll(sparse, BuildVSTPresetFile(Program(effect->uniqueID, std::vector<float>(6, 0.25f))));
    ASSERT_EQ(truncate(sparse.c_str(), kMaxPresetFileSize + 1), 0);
    const std::string pipe = m_folder / "pipe.fxp";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& [path, reason] : {std::pair{sparse, std::string("file is larger than ")},
                                       std::pair{pipe, std::string("not a regular file")}})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(file.LoadFile(path.c_str()));
        EXPECT_NE(file.GetLoadError().find(path + ": " + reason), std::string::npos) << file.GetLoadError();
    }
    EXPECT_EQ(State().setParams.size(), 6u);
}

TEST_F(VSTPresetFileTest, AFailedSaveAnswersFalseAndKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    CVSTPresetFile file(adapter->GetEffect());
    const std::string locked = m_folder / "locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string path = locked + "/old.fxp";
    WriteAll(path, {'o', 'l', 'd'});
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    EXPECT_FALSE(file.SaveFile(path.c_str()));
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(ReadAll(path), (std::vector<char>{'o', 'l', 'd'}));
    EXPECT_FALSE(file.SaveFile((m_folder / "no/such/folder/x.fxp").c_str()));
}

// The same for the superuser, whom permissions do not stop: a write cut short by the file size limit, in a
// child process (which runs the test from its start, in a folder of its own that it removes).
TEST_F(VSTPresetFileTest, ASaveCutShortAnswersFalseAndKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = m_folder / "old.fxp";
    const std::vector<char> old{'o', 'l', 'd'};
    WriteAll(path, old);
    EXPECT_EXIT(
        {
            Config().numParams = 4;
            auto adapter = Load();
            CVSTPresetFile file(adapter->GetEffect());
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 16;
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool refused = !file.SaveFile(path.c_str()) && ReadAll(path) == old;
            adapter.reset();
            std::filesystem::remove_all(m_folder.Path());
            _exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VSTPresetFileTest, AnImpossibleChunkIsNotSavedAndKeepsTheOldFile)
{
    Config().flags |= effFlagsProgramChunks;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    CVSTPresetFile file(adapter->GetEffect());
    State().chunk = {'c'};
    for (VstIntPtr length : {VstIntPtr(-5), VstIntPtr(1) << 40})
    {
        State().chunkLength = length;
        const std::string path = m_folder / "kept.fxb";
        WriteAll(path, {'o', 'l', 'd'});
        EXPECT_FALSE(file.SaveFile(path.c_str())) << length;
        EXPECT_EQ(ReadAll(path), (std::vector<char>{'o', 'l', 'd'})) << length;
    }
}

// A third-party program: every value survives being saved, changed and loaded back.
TEST_F(VSTPresetFileTest, ThreeBandEqualizerProgramRestoresEveryValue)
{
    const std::string plugin = "/usr/lib/vst/3BandEQ-vst.so";
    TARSK_REQUIRE_PLUGIN(plugin);
    std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(plugin.c_str(), 0));
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    ASSERT_GT(effect->numParams, 0);
    for (int32_t i = 0; i < effect->numParams; ++i)
        effect->setParameter(effect, i, 0.25f + 0.05f * float(i));
    std::vector<float> saved;
    for (int32_t i = 0; i < effect->numParams; ++i)
        saved.push_back(effect->getParameter(effect, i));

    CVSTPresetFile file(effect);
    const std::string path = m_folder / "eq.fxp";
    ASSERT_TRUE(file.SaveFile(path.c_str()));
    for (int32_t i = 0; i < effect->numParams; ++i)
        effect->setParameter(effect, i, 0.9f);
    ASSERT_TRUE(file.LoadFile(path.c_str()));
    for (int32_t i = 0; i < effect->numParams; ++i)
        EXPECT_EQ(effect->getParameter(effect, i), saved[size_t(i)]) << i;
}

struct CVST2StateFileCountingCommand : public virtual Tarsk::Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// That plug-in keeps memory of its library after it is closed: it runs in a child process. Its switches and
// lists hold only their own steps: a value set between two steps reads back as set until the plug-in's
// state is read again, and then as the step it stood for. Both ends are steps of every parameter.
TEST_F(VSTPresetFileTest, CompressorOfAnotherMakerSavesAndLoadsItsChunkBank)
{
    const std::string plugin = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";
    TARSK_REQUIRE_PLUGIN(plugin);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = m_folder / "comp.fxb";
    EXPECT_EXIT(
        {
            std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(plugin.c_str(), 0));
            AEffect* effect = adapter ? adapter->GetEffect() : nullptr;
            bool ok = effect && (effect->flags & effFlagsProgramChunks) && effect->numParams > 0;
            if (ok)
            {
                std::vector<float> saved;
                for (int32_t i = 0; i < effect->numParams; ++i)
                {
                    effect->setParameter(effect, i, i % 2 ? 1.0f : 0.0f);
                    saved.push_back(effect->getParameter(effect, i));
                }
                CVSTPresetFile file(effect);
                ok = file.SaveFile(path.c_str()) && GetU32(ReadAll(path), 8) == Code("FBCh");
                for (int32_t i = 0; i < effect->numParams; ++i)
                    effect->setParameter(effect, i, i % 2 ? 0.0f : 1.0f);

                // The model parameters announce every value the bank brings back.
                auto& params = adapter->GetProcessor()->GetParams();
                std::vector<CVST2StateFileCountingCommand> changed(size_t(params.GetCount()));
                for (int32_t i = 0; i < params.GetCount(); ++i)
                    params.Get(i).GetValueChangedEventProvider()->AddListener(changed[size_t(i)]);
                ok = ok && file.LoadFile(path.c_str());
                for (int32_t i = 0; i < effect->numParams; ++i)
                {
                    if (effect->getParameter(effect, i) != saved[size_t(i)] || changed[size_t(i)].count < 1 ||
                        params.Get(i).GetValue() != double(saved[size_t(i)]))
                    {
                        std::fprintf(stderr, "parameter %d: %f, saved %f, %d notifications\n", i,
                                     double(effect->getParameter(effect, i)), double(saved[size_t(i)]),
                                     changed[size_t(i)].count);
                        ok = false;
                    }
                }
                for (int32_t i = 0; i < params.GetCount(); ++i)
                    params.Get(i).GetValueChangedEventProvider()->RemoveAllListeners(&changed[size_t(i)]);
            }
            adapter.reset();
            std::filesystem::remove_all(m_folder.Path());
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VSTPresetFileTest, DefaultFolderIsTheUserPresetsFolderWhenItExists)
{
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    EXPECT_EQ(CVSTPresetFile(adapter->GetEffect()).GetDefaultFolder(), m_folder / "Audio");
    ASSERT_EQ(mkdir((m_folder / "Audio").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_folder / "Audio/Presets").c_str(), 0755), 0);
    EXPECT_EQ(CVSTPresetFile(adapter->GetEffect()).GetDefaultFolder(), m_folder / "Audio/Presets");
}

}  // namespace
