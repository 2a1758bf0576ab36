// The display names of hosted plug-ins read from a state: any length comes in, no more than a name's worth
// is kept (and shown in menus, messages and window titles), cut between two characters.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MemDataObject.h"
#include "core/XmlDataObject.h"
#include "hosting/au/AUPluginPropertyValue.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"

using namespace Tarsk;
using Audio::PluginHost::CAudioPluginPropertyValue;

TEST(HostedPluginNames, ANameOfAnyLengthIsCutToTheLongestKept)
{
    std::string name = "a";
    while (name.size() < (size_t(1) << 20))
        name += "€";  // three bytes: the bound of 255 falls inside one after the leading "a"
    std::vector<std::pair<const char*, std::unique_ptr<CAudioPluginPropertyValue>>> values;
    values.emplace_back("VST 2.4", std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>());
    values.emplace_back("VST3", std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>());
    values.emplace_back("Audio Unit", std::make_unique<Audio::AUHost::CAUPluginPropertyValue>());
    for (const auto& [kind, value] : values)
    {
        SCOPED_TRACE(kind);
        Serialization::CMemDataObject document;
        document.WriteString("pluginName", name.c_str());
        value->DeSerialize(document);
        ASSERT_NE(value->GetPluginName(), nullptr);
        EXPECT_EQ(std::string(value->GetPluginName()), name.substr(0, 253));
        static_assert(CAudioPluginPropertyValue::kMaxPluginNameBytes == 255);

        Serialization::CMemDataObject shortName;
        shortName.WriteString("pluginName", "Echo");
        value->DeSerialize(shortName);
        EXPECT_STREQ(value->GetPluginName(), "Echo");
    }
}

// A slot known only by its path takes its name from the file: a file name longer than a kept name is cut
// when it is first read, so what the slot writes reads back the same.
TEST(HostedPluginNames, ANameFromALongFileNameIsCutOnTheFirstRead)
{
    std::string file = "a";
    while (file.size() < 300)
        file += "é";  // two bytes: the bound of 255 falls between two after the leading "a"
    std::vector<std::pair<const char*, std::unique_ptr<CAudioPluginPropertyValue>>> values;
    values.emplace_back("VST 2.4", std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>());
    values.emplace_back("VST3", std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>());
    for (const auto& [kind, value] : values)
    {
        SCOPED_TRACE(kind);
        Serialization::CMemDataObject document;
        document.WriteString("path", ("/nowhere/" + file).c_str());
        value->DeSerialize(document);
        EXPECT_EQ(std::string(value->GetPluginName()), file.substr(0, 255));

        Serialization::CXmlDataObject first("Value");
        ASSERT_TRUE(value->Serialize(first));
        char* written = nullptr;
        ASSERT_TRUE(first.ReadString("pluginName", written));
        EXPECT_EQ(std::string(written), file.substr(0, 255));
        delete[] written;
        value->DeSerialize(first);
        Serialization::CXmlDataObject second("Value");
        ASSERT_TRUE(value->Serialize(second));
        char* firstText = nullptr;
        char* secondText = nullptr;
        ASSERT_TRUE(first.PrintToString(firstText) && second.PrintToString(secondText));
        EXPECT_STREQ(firstText, secondText) << "written the same after a second read";
        delete[] firstText;
        delete[] secondText;
    }
}
