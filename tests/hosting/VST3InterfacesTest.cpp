// The ids and record layouts of the VST3 declarations must match the published ones byte for byte, or real
// modules would not recognise what the host asks them for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "hosting/vst3/VST3Interfaces.h"

namespace
{
using namespace Steinberg;

// Writes the 16 bytes in memory order as four groups of eight hex digits. E8 31 FF 31 gives
// "E831FF31", so an id whose leading fields are stored in little-endian order would not match.
std::string Format(const char* bytes)
{
    std::string text;
    char part[4];
    for (int i = 0; i < 16; ++i)
    {
        // Puts a dash before bytes 4, 8 and 12, and none at the start.
        if (i > 0 && i % 4 == 0)
            text += '-';
        // The cast matters where char is signed: the byte E8 would otherwise be widened to
        // FFFFFFE8, and the buffer would cut that to "FFF". Two digits and the terminator fit in
        // it.
        std::snprintf(part, sizeof(part), "%02X", static_cast<unsigned char>(bytes[i]));
        text += part;
    }
    return text;
}

TEST(VST3Interfaces, IdsReadAsPublished)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"IComponent", Vst::IComponent::iid.bytes, "E831FF31-F2D54301-928EBBEE-25697802"},
        {"FUnknown", FUnknown::iid.bytes, "00000000-00000000-C0000000-00000046"},
        {"IAudioProcessor", Vst::IAudioProcessor::iid.bytes, "42043F99-B7DA453C-A569E79D-9AAEC33D"},
        {"IEditController", Vst::IEditController::iid.bytes, "DCD7BBE3-7742448D-A874AACC-979C759E"},
        {"IPluginFactory", IPluginFactory::iid.bytes, "7A4D811C-52114A1F-AED9D2EE-0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::iid.bytes, "0007B650-F24B4C0B-A464EDB9-F00B2ABB"},
        {"IBStream", IBStream::iid.bytes, "C3BF6EA2-30994752-9B6BF990-1EE33E9B"},
        {"IPluginBase", IPluginBase::iid.bytes, "22888DDB-156E45AE-8358B348-08190625"},
        // What the editor's frame answers, and what a Linux view hands to its run loop.
        {"IPlugFrame", IPlugFrame::iid.bytes, "367FAF01-AFA94693-8D4DA2A0-ED0882A3"},
        {"IPlugView", IPlugView::iid.bytes, "5BC32507-D06049EA-A6151B52-2B755B29"},
        {"IRunLoop", Linux::IRunLoop::iid.bytes, "18C35366-97764F1A-9C5B8385-7A871389"},
        {"IEventHandler", Linux::IEventHandler::iid.bytes, "561E65C9-13A0496F-813A2C35-654D7983"},
        {"ITimerHandler", Linux::ITimerHandler::iid.bytes, "10BDD94F-41424774-821FAD8F-ECA72CA9"},
        {"IEventList", Vst::IEventList::iid.bytes, "3A2C4214-346349FE-B2C4F397-B9695A44"},
        {"IParamValueQueue", Vst::IParamValueQueue::iid.bytes, "01263A18-ED074F6F-98C9D356-4604B6B3"},
        {"IParameterChanges", Vst::IParameterChanges::iid.bytes, "A4779663-0BB64A56-B44384A8-466FEB9D"},
        {"IComponentHandler", Vst::IComponentHandler::iid.bytes, "93A0BEA3-0BD045DB-8E890B0C-C1E46AC6"},
        {"IComponentHandler2", Vst::IComponentHandler2::iid.bytes, "F040B4B3-A36045EC-ABCDC045-B4D5A2CC"},
        {"IUnitHandler", Vst::IUnitHandler::iid.bytes, "4B5147F8-4654486B-8DAB30BA-163A3C56"},
        {"IEditController2", Vst::IEditController2::iid.bytes, "7F4EFE59-F3204967-AC27A3AE-AFB63038"},
        {"IAttributeList", Vst::IAttributeList::iid.bytes, "1E5F0AEB-CC7F4533-A2544011-38AD5EE4"},
        {"IMessage", Vst::IMessage::iid.bytes, "936F033B-C6C047DB-BB0882F8-13C1E613"},
        {"IConnectionPoint", Vst::IConnectionPoint::iid.bytes, "70A4156F-6E6E4026-989148BF-AA60D8D1"},
        {"IMidiMapping", Vst::IMidiMapping::iid.bytes, "DF0FF9F7-49B74669-B63AB732-7ADBF5E5"},
        {"IUnitInfo", Vst::IUnitInfo::iid.bytes, "3D4BD6B5-913A4FD2-A886E768-A5EB92C1"},
        {"IHostApplication", Vst::IHostApplication::iid.bytes, "58E595CC-DB2D4969-8B6AAF8C-36A664E5"},
    };
    // The name is added to each failure, since the ids alone would not tell which interface is
    // wrong.
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.bytes), c.expected) << c.name;
}

// The host and a module share these records as raw memory, so a packing setting or a reordered
// field would make one side read the wrong bytes.
TEST(VST3Interfaces, RecordsHaveTheNaturalX8664Layout)
{
    EXPECT_EQ(offsetof(Vst::Event, type), 18u);
    // The type ends at byte 20, but the union after it has members aligned to 8, so it starts at
    // 24.
    EXPECT_EQ(offsetof(Vst::Event, noteOn), 24u);
    // A 4-byte id and three strings of 128 UTF-16 units come first: 4 + 3 * 256 = 772. The double
    // that follows at 776 needs no padding.
    EXPECT_EQ(offsetof(Vst::ParameterInfo, stepCount), 772u);
    EXPECT_EQ(offsetof(Vst::ParameterInfo, defaultNormalizedValue), 776u);
    // The 4-byte channel count is padded to 8, and the 8-byte silence flags bring the pointer to
    // 16.
    EXPECT_EQ(offsetof(Vst::AudioBusBuffers, channelBuffers32), 16u);
    EXPECT_EQ(offsetof(Vst::ProcessContext, systemTime), 24u);
    // Five 4-byte fields are padded from 20 to 24, and six pointers of 8 bytes follow: 24 + 48 =
    // 72.
    EXPECT_EQ(offsetof(Vst::ProcessData, processContext), 72u);
    // The largest alignment in this record is 4, so it has no padding at the end.
    EXPECT_EQ(sizeof(PClassInfo2), 440u);
}

}  // namespace
