#include <memory>

#include <gtest/gtest.h>

#include "core/ObjectsFactory.h"
#include "datamodel/DynamicPropertyValue.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/PluginUIObjectTypes.h"
#include "plugin/CustomPluginGUI.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;

// A host creates the skin user interface by its class id alone, without linking this library's headers.
TEST(SkinGUIRegistration, CreatesTheSkinInterfaceThroughTheObjectFactory)
{
    EXPECT_EQ(Runtime::CreateObjectAs<ICustomPluginGUI>(ICustomPluginGUI::kSkinGUIClassId), nullptr)
        << "nothing before the registration";
    ASSERT_TRUE(RegisterPluginUIObjectTypes());
    ASSERT_TRUE(RegisterPluginUIObjectTypes());  // again: harmless
    // The hosted plug-in values a skin of the editor may store come back by their type.
    for (const char* type : {Audio::VSTHost::CVSTPluginPropertyValue::kTypeId,
                             Audio::PluginHost::CMIDIRoutingTable::kTypeId})
        EXPECT_TRUE(Runtime::IsObjectTypeRegistered(type, DataModel::Objects::IDynamicPropertyValue::kTypeId)) << type;

    std::unique_ptr<ICustomPluginGUI> gui(Runtime::CreateObjectAs<ICustomPluginGUI>(ICustomPluginGUI::kSkinGUIClassId));
    ASSERT_NE(gui, nullptr);
    auto* skinGUI = dynamic_cast<CAudioPluginSkinGUI*>(gui.get());
    ASSERT_NE(skinGUI, nullptr);
    gui->SetHostedMode(true);
    EXPECT_TRUE(skinGUI->IsHostedMode());
    gui->SetSkinFile("/skins//hosted\\editor.xml");
    EXPECT_EQ(skinGUI->GetSkinFile(), "/skins/hosted/editor.xml");
    gui->Connect(nullptr);

    std::unique_ptr<IPluginGUI> plain(CreatePluginGUI());
    EXPECT_NE(dynamic_cast<ICustomPluginGUI*>(plain.get()), nullptr);
}
