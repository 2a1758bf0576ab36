/*
 * Gives the parser tests a throwaway home folder, a temporary folder for documents and handlers
 * that turn elements into lines of text. Watch creates a probe for an element name and registers
 * its Open and Close with the parser, so a parse appends to the shared events list in the order
 * the handlers are called. Messages filters the log by kind, and Logged searches what Messages
 * returns.
 */
#include "tests/SkinEngine/ParserTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/Command.h"

namespace TarskTest
{

namespace
{

// Tests never touch the real home folder.
class CHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/skin_home_XXXXXX";
        const char* home = mkdtemp(pattern);
        ASSERT_NE(nullptr, home);
        m_home = home;
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::string m_home;
};

// Runs during static initialisation, which puts the environment in place before the tests start.
// GoogleTest takes ownership of it, so nothing here deletes it.
const ::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new CHomeEnvironment);

}  // namespace

std::string DescribeStart(const char* name, const Tarsk::Containers::IConstNamedAttributes& attributes)
{
    std::vector<std::string> pairs;
    std::unique_ptr<Tarsk::Containers::IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
    std::unique_ptr<Tarsk::Containers::IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
    // Names and values advance in step and only names is asked for the end, so both iterators must
    // have the same length and order.
    for (names->First(), values->First(); !names->IsDone(); names->Next(), values->Next())
        pairs.push_back(std::string(names->GetCurrent()) + "=" + values->GetCurrent());
    // Sorting makes the text independent of the iteration order: b=2 followed by a=1 still gives
    // "+NAME a=1 b=2".
    std::sort(pairs.begin(), pairs.end());
    std::string text = std::string("+") + name;
    for (const std::string& pair : pairs)
        text += " " + pair;
    return text;
}

bool CElementProbe::Open(const Tarsk::Containers::IConstNamedAttributes& attributes)
{
    m_events.push_back(DescribeStart(m_name.c_str(), attributes));
    return m_result;
}

bool CElementProbe::Close()
{
    m_events.push_back("-" + m_name);
    return m_result;
}

CTempFolder::CTempFolder()
{
    char pattern[] = "/tmp/skin_test_XXXXXX";
    const char* path = mkdtemp(pattern);
    // If mkdtemp fails the path stays empty, which the destructor takes as nothing to remove.
    if (path != nullptr)
        m_path = std::string(path) + "/";
}

CTempFolder::~CTempFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::string CTempFolder::Write(const std::string& relativePath, const std::string& content) const
{
    const std::string path = m_path + relativePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller can parse the returned path.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

ParserTest::ParserTest() : parser(&log) {}

void ParserTest::Watch(const char* name, bool result)
{
    // The commands below get the probe's raw address. Holding probes by unique_ptr keeps that
    // address valid when the vector grows.
    probes.push_back(std::make_unique<CElementProbe>(name, events, result));
    CElementProbe* probe = probes.back().get();
    parser.RegisterOpenElementHandler(
        name, new Tarsk::Core::TArgReturnCommand<CElementProbe, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                  probe, &CElementProbe::Open));
    parser.RegisterCloseElementHandler(name,
                                       new Tarsk::Core::TReturnCommand<CElementProbe, bool>(probe, &CElementProbe::Close));
}

void ParserTest::Watch(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        Watch(name);
}

std::vector<std::string> ParserTest::Messages(int32_t kind) const
{
    std::vector<std::string> texts;
    const auto& records = log.GetRecords();
    for (int32_t i = 0; i < records.GetSize(); ++i)
    {
        if (records[i].kind == kind)
            texts.emplace_back(records[i].text.GetCString());
    }
    return texts;
}

bool ParserTest::Logged(int32_t kind, const std::string& part) const
{
    for (const std::string& text : Messages(kind))
    {
        if (text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace TarskTest
