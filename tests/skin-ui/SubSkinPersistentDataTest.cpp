#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "skin-ui/elements/SubSkinPersistentData.h"
#include "SkinWidgetTestSupport.h"
#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "datamodel/CaptureInterfaces.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using DataModel::Objects::IDynamicPropertyValue;

namespace
{

const char* const kInnerA = R"(<SKIN width="60" height="30" background_color="#C02010">)"
                            R"(<PARAM id="inner" persistent="true" max="1"/></SKIN>)";
const char* const kInnerB = R"(<SKIN width="50" height="20" background_color="#1040C0">)"
                            R"(<PARAM id="other" persistent="true" max="1"/></SKIN>)";

std::string Escaped(const std::string& markup)
{
    std::string escaped;
    for (const char c : markup)
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return escaped;
}

// The value of the named parameter in a stored state; -1 when it is not there.
double StoredParam(const CModelState& state, const char* name)
{
    for (const CNamedParam& param : state.GetParams())
        if (param.GetName() == name)
            return param.GetValue();
    return -1;
}

class SubSkinPersistentData : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (m_home / name).string();
        std::ofstream(path) << text;
        return path;
    }
    CGUISkinWidget* Open(const std::string& attributes)
    {
        Write("a.xml", kInnerA);
        Write("b.xml", kInnerB);
        const std::string host = R"(<SKIN width="120" height="60"><ORVEL_WIDGET id="w" persistent="true" )" +
                                 attributes + R"(/><PARAM_TEXT param_id="w.loaded"/></SKIN>)";
        return OpenSkin(Write("host.xml", host));
    }
    static DataModel::ICaptureCustomProperty* Persistent(CGUISkinWidget* skin)
    {
        return FindObjectById<DataModel::ICaptureCustomProperty>(skin->GetModel().GetObjects(), "w.persistent_data",
                                                                 false, nullptr);
    }
    // A copy of the stored value.
    static std::unique_ptr<CSubSkinPersistentData> Stored(DataModel::ICaptureCustomProperty& property)
    {
        const IDynamicPropertyValue& value = property.GetValue();
        auto* data = static_cast<const CSubSkinPersistentData*>(value.GetConstInterface(CSubSkinPersistentData::kTypeId));
        return std::unique_ptr<CSubSkinPersistentData>(
            data ? dynamic_cast<CSubSkinPersistentData*>(data->Clone()) : nullptr);
    }
    static double Loaded(CGUISkinWidget* skin)
    {
        auto* loaded = FindObjectById<DataModel::IConstCaptureParam>(skin->GetModel().GetObjects(), "w.loaded", false,
                                                                     nullptr);
        return loaded ? loaded->GetValue() : -1;
    }
};

// The stored form and its reading back; the class is made again from its id by the object factory.
TEST(SubSkinPersistentDataValue, StoredFormReadsBackAndIsMadeByClassId)
{
    CSubSkinPersistentData value;
    value.sourceType = 1;
    value.source = "<SKIN/>";
    value.state.GetParams().emplace_back("gain", 0.25);
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(value.Serialize(stream));
    std::unique_ptr<IDynamicPropertyValue> made(
        Runtime::CreateObjectAs<IDynamicPropertyValue>(CSubSkinPersistentData::kTypeId));
    ASSERT_NE(made, nullptr);
    auto* read = static_cast<CSubSkinPersistentData*>(made->GetInterface(CSubSkinPersistentData::kTypeId));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->DeSerialize(stream));
    EXPECT_EQ(read->sourceType, 1);
    EXPECT_STREQ(read->source.GetCString(), "<SKIN/>");
    EXPECT_EQ(StoredParam(read->state, "gain"), 0.25);
    EXPECT_FALSE(read->IsEqual(*read));
    // A type that is neither file nor markup is not written as one.
    value.sourceType = 7;
    Serialization::CMemDataObject other;
    EXPECT_FALSE(value.Serialize(other));
}

// Saving gives the source and the inner values; restoring brings both back.
TEST_F(SubSkinPersistentData, SaveAndRestoreGiveBackSourceAndInnerValues)
{
    TARSK_REQUIRE_XVFB();
    CGUISkinWidget* skin = Open(R"(src="a.xml")");
    ASSERT_TRUE(skin->IsLoaded());
    DataModel::ICaptureCustomProperty* property = Persistent(skin);
    ASSERT_NE(property, nullptr);
    std::unique_ptr<CSubSkinPersistentData> saved = Stored(*property);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->sourceType, 0);
    EXPECT_NE(std::string(saved->source.GetCString()).find("a.xml"), std::string::npos);
    EXPECT_EQ(StoredParam(saved->state, "inner"), 0.0);

    // The same file with other values: only the state is restored.
    {
        CSubSkinPersistentData same = *saved;
        for (CNamedParam& param : same.state.GetParams())
            if (param.GetName() == "inner")
                param.SetValue(0.25);
        property->SetValue(same);
        auto now = Stored(*property);
        EXPECT_EQ(StoredParam(now->state, "inner"), 0.25);
    }
    // Another file with its own values, then back to the saved one with a changed inner value.
    CSubSkinPersistentData switched;
    switched.sourceType = 0;
    switched.source = (m_home / "b.xml").c_str();
    switched.state.GetParams().emplace_back("other", 0.5);
    property->SetValue(switched);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] {
        auto now = Stored(*property);
        return now && std::string(now->source.GetCString()).find("b.xml") != std::string::npos &&
               StoredParam(now->state, "other") == 0.5;
    }));
    for (CNamedParam& param : saved->state.GetParams())
        if (param.GetName() == "inner")
            param.SetValue(0.75);
    property->SetValue(*saved);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] {
        auto now = Stored(*property);
        return now && std::string(now->source.GetCString()).find("a.xml") != std::string::npos &&
               StoredParam(now->state, "inner") == 0.75;
    }));
    EXPECT_EQ(Loaded(skin), 1.0);
}

// Inline markup comes back only when it is the element's own; a file outside the skin folders and foreign
// markup are refused and give the element's source with an empty state.
TEST_F(SubSkinPersistentData, RestoredSourcesAreCheckedAgainstTheElement)
{
    TARSK_REQUIRE_XVFB();
    const std::string ownMarkup = kInnerB;
    CGUISkinWidget* skin = Open(R"(src="a.xml" innerORVEL=")" + Escaped(ownMarkup) + R"(")");
    ASSERT_TRUE(skin->IsLoaded());
    DataModel::ICaptureCustomProperty* property = Persistent(skin);
    ASSERT_NE(property, nullptr);

    CSubSkinPersistentData own;
    own.sourceType = 1;
    own.source = ownMarkup.c_str();
    property->SetValue(own);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] {
        auto now = Stored(*property);
        return now && now->sourceType == 1 && ownMarkup == now->source.GetCString();
    }));

    // Outside the skin folders (the test home is the host skin's folder).
    const std::filesystem::path outside = std::filesystem::temp_directory_path() / "tarsk-outside-subskin.xml";
    std::ofstream(outside.string()) << kInnerB;
    const struct
    {
        const char* what;
        int32_t type;
        std::string source;
    } refused[] = {
        {"foreign markup", 1, R"(<SKIN width="10" height="10"><PARAM id="x"/></SKIN>)"},
        {"file outside", 0, outside.string()},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        CSubSkinPersistentData value;
        value.sourceType = c.type;
        value.source = c.source.c_str();
        value.state.GetParams().emplace_back("inner", 0.5);
        property->SetValue(value);
        ASSERT_TRUE(WidgetTest::PumpUntil([&] {
            auto now = Stored(*property);
            return now && now->sourceType == 0 && std::string(now->source.GetCString()).find("a.xml") != std::string::npos;
        }));
        auto now = Stored(*property);
        EXPECT_EQ(StoredParam(now->state, "inner"), 0.0);
        // Put the markup back so that the next case switches again.
        property->SetValue(own);
        WidgetTest::PumpUntil([&] { auto back = Stored(*property); return back && back->sourceType == 1; });
    }
    std::filesystem::remove(outside);
    // A value that is not a sub-skin value gives the element's file with an empty state.
    DataModel::Objects::CEmptyDynamicPropertyValue empty;
    property->SetValue(empty);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] {
        auto now = Stored(*property);
        return now && now->sourceType == 0 && std::string(now->source.GetCString()).find("a.xml") != std::string::npos;
    }));
}

}  // namespace

namespace
{

// ORVEL_WINDOW: a window whose content is a sub-skin, built when the window is first shown.
TEST_F(SubSkinPersistentData, SubSkinWindowLoadsItsContentInTheWindow)
{
    TARSK_REQUIRE_XVFB();
    Write("a.xml", kInnerA);
    const std::string host = R"(<SKIN width="120" height="60"><ORVEL_WINDOW id="pw" title="Inner" src="a.xml" )"
                             R"(visible="false"/><PARAM_TEXT param_id="pw.content.loaded"/>)"
                             R"(<PARAM_TEXT param_id="pw.visible"/></SKIN>)";
    CGUISkinWidget* skin = OpenSkin(Write("host.xml", host));
    ASSERT_TRUE(skin->IsLoaded());
    auto* loaded = FindObjectById<DataModel::IConstCaptureParam>(skin->GetModel().GetObjects(), "pw.content.loaded",
                                                                 false, nullptr);
    auto* visible =
        FindObjectById<DataModel::ICaptureParam>(skin->GetModel().GetObjects(), "pw.visible", false, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->GetValue(), 0.0);
    visible->SetValue(1.0);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return loaded->GetValue() == 1.0; }));
    EXPECT_EQ(visible->GetValue(), 1.0);
}

}  // namespace
