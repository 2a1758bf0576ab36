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

std::string Format(const char* bytes)
{
    std::string text;
    char part[4];
    for (int i = 0; i < 16; ++i)
    {
        if (i > 0 && i % 4 == 0)
            text += '-';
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.bytes), c.expected) << c.name;
}

TEST(VST3Interfaces, RecordsHaveTheNaturalX8664Layout)
{
    EXPECT_EQ(offsetof(Vst::Event, type), 18u);
    EXPECT_EQ(offsetof(Vst::Event, noteOn), 24u);
    EXPECT_EQ(offsetof(Vst::ParameterInfo, stepCount), 772u);
    EXPECT_EQ(offsetof(Vst::ParameterInfo, defaultNormalizedValue), 776u);
    EXPECT_EQ(offsetof(Vst::AudioBusBuffers, channelBuffers32), 16u);
    EXPECT_EQ(offsetof(Vst::ProcessContext, systemTime), 24u);
    EXPECT_EQ(offsetof(Vst::ProcessData, processContext), 72u);
    EXPECT_EQ(sizeof(PClassInfo2), 440u);
}

}  // namespace
