// The display names of hosted plug-ins read from a state: any length comes in, no more than a name's worth
// is kept (and shown in menus, messages and window titles), cut between two characters.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MemDataObject.h"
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

// Without a stored name, a slot is named after its stored path's file: cut as a stored name is, so that a slot
// written and read back names its plug-in the same (a file name of any length came out whole, and read back
// cut).
TEST(HostedPluginNames, ANameFromALongStoredPathIsCutAsAStoredNameIs)
{
    std::string file = "a";
    while (file.size() < 400)
        file += "€";
    std::vector<std::pair<const char*, std::unique_ptr<CAudioPluginPropertyValue>>> values;
    values.emplace_back("VST 2.4", std::make_unique<Audio::VSTHost::CVSTPluginPropertyValue>());
    values.emplace_back("VST3", std::make_unique<Audio::VST3Host::CVST3PluginPropertyValue>());
    for (const auto& [kind, value] : values)
    {
        SCOPED_TRACE(kind);
        Serialization::CMemDataObject document;
        document.WriteString("path", ("/opt/elsewhere/" + file).c_str());
        value->DeSerialize(document);
        ASSERT_NE(value->GetPluginName(), nullptr);
        EXPECT_EQ(std::string(value->GetPluginName()), file.substr(0, 253));

        Serialization::CMemDataObject written;
        value->Serialize(written);
        char* name = nullptr;
        ASSERT_TRUE(written.ReadString("pluginName", name));
        EXPECT_EQ(std::string(name), file.substr(0, 253));
        delete[] name;
    }
}
