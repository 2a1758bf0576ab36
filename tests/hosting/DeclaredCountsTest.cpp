// The hosted plug-ins' stored values (a slot's MIDI routing and its parameter mapping) over documents that
// declare far more entries than they hold: each reads what the document holds (its work counted in reads),
// says what it found malformed, and never walks the declared count. (The binary files of hosted plug-ins
// check their counts against the bytes present: tests/hosting/VST2StateFileTest.cpp, VST3PresetFileTest.cpp.)

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/MalformedDataReport.h"
#include "core/XmlDataObject.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/ParamsMappingTable.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk;
using namespace Tarsk::Serialization;
using namespace Tarsk::Audio::PluginHost;
using TarskTest::CountReads;
using TarskTest::Declaring;
using TarskTest::kHugeCount;
using TarskTest::PrintedDocument;

TEST(DeclaredCounts, HostedValuesReadWhatTheDocumentHolds)
{
    CMIDIRoutingTable routing;
    routing.AddConnection(CMIDIRoutingTable::MIDIConnection(0, 1, 1, 0, 3));
    routing.AddConnection(CMIDIRoutingTable::MIDIConnection(1, 2, 0, 1, 4));
    CParamsMappingTable mapping;
    mapping.Resize(2);
    mapping.Get(0) = CParamsMappingTable::PluginParamIndex(0, 5);
    mapping.Get(1) = CParamsMappingTable::PluginParamIndex(0, 6);

    CMIDIRoutingTable readRouting;
    CParamsMappingTable readMapping;
    struct SCase
    {
        const char* name;
        std::function<void(CXmlDataObject&)> write;
        const char* countAttribute;
        std::function<bool(const IReadDataStream&)> read;
        std::function<int32_t()> held;
    };
    const SCase cases[] = {
        {"MIDI routing", [&](CXmlDataObject& d) { routing.Serialize(d); }, "cCount",
         [&](const IReadDataStream& s) { return readRouting.DeSerialize(s); },
         [&] { return int32_t(readRouting.GetConnections().size()); }},
        {"parameter mapping", [&](CXmlDataObject& d) { mapping.Serialize(d); }, "mCount",
         [&](const IReadDataStream& s) { return readMapping.DeSerialize(s); },
         [&] { return readMapping.GetCount(); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXmlDataObject written("Root");
        c.write(written);
        const std::string text = Declaring(PrintedDocument(written), c.countAttribute, kHugeCount);
        ASSERT_NE(text.find(std::to_string(kHugeCount)), std::string::npos) << text;
        CXmlDataObject document("Root");
        ASSERT_TRUE(document.Parse(text.c_str(), text.size()));
        CMalformedDataReport report;
        const int64_t reads =
            CountReads(document, 100, [&](const IReadDataStream& stream) { c.read(stream); });
        EXPECT_LE(reads, 100);
        EXPECT_LE(c.held(), 2);
        EXPECT_NE(report.GetText().find("declares 2147483647 entries and holds 2"), std::string::npos)
            << report.GetText();
    }
}
