// The DSP framework's readers of stored lists (a filter cascade's sections, a processor's channel maps) over
// documents that declare more entries than they hold: each reads what the document holds (its work counted in
// reads), says what it found malformed, and never walks the declared count.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/MalformedDataReport.h"
#include "core/XmlDataObject.h"
#include "dsp/FilterCascadeGainResponse.h"
#include "dsp/ProcessorIOMap.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk::Serialization;
using Tarsk::Audio::DSP::CProcessorIOMap;
using Tarsk::Audio::DSP::Functions::CFilterCascadeGainResponse;
using TarskTest::kHugeCount;

TEST(DeclaredCounts, DspListsReadWhatTheDocumentHolds)
{
    CFilterCascadeGainResponse cascade;
    cascade.SetSectionsCount(2);
    CProcessorIOMap map;
    map.SetInputsCount(2);
    map.SetOutputsCount(2);

    CFilterCascadeGainResponse readCascade;
    CProcessorIOMap readMap;
    const int64_t sectionsBound = CFilterCascadeGainResponse::kMaxStoredSections;
    const int64_t channelsBound = CProcessorIOMap::kDefaultChannelsLimit;
    const TarskTest::SDeclaredCountCase cases[] = {
        {"cascade sections at the bound", [&](CXmlDataObject& d) { cascade.Serialize(d); }, "filterCount",
         sectionsBound, [&](const IReadDataStream& s) { return readCascade.DeSerialize(s); },
         "A filter cascade's response declares 1024 entries and holds 2"},
        {"cascade sections beyond it", [&](CXmlDataObject& d) { cascade.Serialize(d); }, "filterCount",
         kHugeCount, [&](const IReadDataStream& s) { return readCascade.DeSerialize(s); },
         "A filter cascade's response declares 2147483647 entries, more than the 1024 it may hold"},
        {"input map at the bound", [&](CXmlDataObject& d) { map.Serialize(d); }, "inCount", channelsBound,
         [&](const IReadDataStream& s) { return readMap.DeSerialize(s); },
         "A channel map declares 256 entries and holds 2"},
        {"output map beyond it", [&](CXmlDataObject& d) { map.Serialize(d); }, "outCount", kHugeCount,
         [&](const IReadDataStream& s) { return readMap.DeSerialize(s); },
         "A channel map declares 2147483647 entries, more than the 256 it may hold"},
    };
    for (const TarskTest::SDeclaredCountCase& c : cases)
        TarskTest::ExpectReadOfWhatIsHeld(c, 100);
}
