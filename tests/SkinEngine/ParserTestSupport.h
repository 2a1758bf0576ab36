#pragma once
// What the skin parser tests share: a parser with an in-memory log, handlers that write every element
// they receive into one event list, and a temporary folder for documents on disk.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MemMessageLog.h"
#include "core/NamedAttributes.h"
#include "SkinEngine/SkinParser.h"

namespace TarskTest
{

// "+NAME a=1 b=2" for a start (attributes sorted by name), "-NAME" for an end.
std::string DescribeStart(const char* name, const Tarsk::Containers::IConstNamedAttributes& attributes);

class CElementProbe
{
public:
    CElementProbe(std::string name, std::vector<std::string>& events, bool result)
        : m_name(std::move(name)), m_events(events), m_result(result)
    {
    }
    bool Open(const Tarsk::Containers::IConstNamedAttributes& attributes);
    bool Close();

private:
    std::string m_name;
    std::vector<std::string>& m_events;
    bool m_result;
};

// A folder under the system's temporary folder, removed with everything in it.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    // The folder with a trailing "/".
    const std::string& GetPath() const { return m_path; }
    // Writes the file (folders created as needed); returns its full path.
    std::string Write(const std::string& relativePath, const std::string& content) const;

private:
    std::string m_path;
};

class ParserTest : public ::testing::Test
{
protected:
    ParserTest();

    // Registers open and close handlers that record into events; result is what they answer.
    void Watch(const char* name, bool result = true);
    void Watch(std::initializer_list<const char*> names);
    // The texts of the log's messages of one kind, in order.
    std::vector<std::string> Messages(int32_t kind) const;
    std::vector<std::string> Errors() const { return Messages(0); }
    std::vector<std::string> Warnings() const { return Messages(1); }
    // True when some message of the kind contains the text.
    bool Logged(int32_t kind, const std::string& part) const;

    Tarsk::CoreUtilities::CMemMessageLog log;
    Tarsk::AppEngine::CSkinParser parser;
    std::vector<std::string> events;
    std::vector<std::unique_ptr<CElementProbe>> probes;
};

}  // namespace TarskTest
