// The hosted plug-ins' stored values (a slot's MIDI routing and its parameter mapping) over documents that
// declare far more entries than they hold: each reads what the document holds (its work counted in reads),
// says what it found malformed, and never walks the declared count. (The binary files of hosted plug-ins
// check their counts against the bytes present: tests/hosting/VST2StateFileTest.cpp, VST3PresetFileTest.cpp.)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/MalformedDataReport.h"
#include "core/XmlDataObject.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/ParamsMappingTable.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk;
using namespace Tarsk::Serialization;
using namespace Tarsk::Audio::PluginHost;
using TarskTest::kHugeCount;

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
    // A table reads what it holds and answers true, as for any stored value of a slot.
    const char* said = "declares 2147483647 entries and holds 2";
    const TarskTest::SDeclaredCountCase cases[] = {
        {"MIDI routing", [&](CXmlDataObject& d) { routing.Serialize(d); }, "cCount", kHugeCount,
         [&](const IReadDataStream& s) { return readRouting.DeSerialize(s); }, said, true},
        {"parameter mapping", [&](CXmlDataObject& d) { mapping.Serialize(d); }, "mCount", kHugeCount,
         [&](const IReadDataStream& s) { return readMapping.DeSerialize(s); }, said, true},
    };
    for (const TarskTest::SDeclaredCountCase& c : cases)
        TarskTest::ExpectReadOfWhatIsHeld(c, 100);
    EXPECT_EQ(readRouting.GetConnections().size(), 2u);
    EXPECT_EQ(readMapping.GetCount(), 2);
}
