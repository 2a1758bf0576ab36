#pragma once
// What the skin-widget tests share: a host window with skin widgets opened inside it, the skins of the
// fixture folder, a test responder that answers the boxes, a history that counts its steps and a data
// stream that reads as partial data. Xlib stays out of this header.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/DataStream.h"
#include "core/HistoryManager.h"
#include "core/MemDataObject.h"
#include "gui/GUITestResponder.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/CountingHistory.h"
#include "tests/support/ScopedEnvironment.h"
#include "skin-ui/GUISkinWidget.h"
#include "skin-ui/SkinWidgetsRegistration.h"

namespace SkinWidgetsTest
{

using TarskTest::CCountingHistory;

inline std::string DataPath(const char* name)
{
    return std::string(TARSK_TEST_DATA_DIR) + "/skin-ui/" + name;
}

// Reads a memory data object as data that holds only part of the values.
class CPartialStream : public virtual Tarsk::Serialization::IReadDataStream
{
public:
    explicit CPartialStream(const Tarsk::Serialization::CMemDataObject& data) : m_data(data) {}
    bool IsIncremental() const override { return true; }
    bool ReadBool(const char* n, bool& v) const override { return m_data.ReadBool(n, v); }
    bool ReadInt(const char* n, int32_t& v) const override { return m_data.ReadInt(n, v); }
    bool ReadInt64(const char* n, int64_t& v) const override { return m_data.ReadInt64(n, v); }
    bool ReadFloat(const char* n, float& v) const override { return m_data.ReadFloat(n, v); }
    bool ReadDouble(const char* n, double& v) const override { return m_data.ReadDouble(n, v); }
    bool ReadString(const char* n, char*& v) const override { return m_data.ReadString(n, v); }
    bool ReadData(const char* n, void*& d, int32_t& s) const override { return m_data.ReadData(n, d, s); }
    bool ReadData(const char* n, void*& d, uint64_t& s) const override
    {
        using TRead = bool (Tarsk::Serialization::IReadDataStream::*)(const char*, void*&, uint64_t&) const;
        return (m_data.*static_cast<TRead>(&Tarsk::Serialization::IReadDataStream::ReadData))(n, d, s);
    }
    bool ReadObject(const char* n, Tarsk::Serialization::IDeSerialize& r) const override
    {
        return m_data.ReadObject(n, r);
    }
    bool ReadData(const char* n, void* b, uint64_t& l) const override
    {
        using TRead = bool (Tarsk::Serialization::IReadDataStream::*)(const char*, void*, uint64_t&) const;
        return (m_data.*static_cast<TRead>(&Tarsk::Serialization::IReadDataStream::ReadData))(n, b, l);
    }
    const Tarsk::Containers::IConstNamedAttributes* GetContext() const override { return m_data.GetContext(); }

private:
    const Tarsk::Serialization::CMemDataObject& m_data;
};

// A host window, a responder for the boxes, and home folders of the test's own.
class SkinWidgetOnScreen : public WidgetTest::WidgetOnScreen
{
protected:
    void SetUp() override
    {
        m_home = std::filesystem::temp_directory_path() /
                 ("skin-ui-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_home);
        m_environment.Set("HOME", m_home.string());
        m_environment.Set("XDG_CONFIG_HOME", (m_home / ".config").string());
        Tarsk::AppEngine::RegisterSkinWidgetClasses();
        WidgetTest::WidgetOnScreen::SetUp();
    }
    void TearDown() override
    {
        WidgetTest::WidgetOnScreen::TearDown();
        m_environment.Restore();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // A skin widget opened with the skin inside the editor's root.
    Tarsk::AppEngine::CGUISkinWidget* OpenSkin(const std::string& path, bool visible = true)
    {
        Tarsk::GUI::CIsolationWidget* root = m_root ? m_root : (m_root = MakeRoot());
        auto* widget = Keep(new Tarsk::AppEngine::CGUISkinWidget);
        widget->SetPosition(Tarsk::Core::C2DPoint(0, 0));
        widget->Open(root, path.c_str(), visible);
        return widget;
    }

    std::filesystem::path m_home;
    TarskTest::CScopedEnvironment m_environment;
    Tarsk::GUI::CGUITestResponder m_responder;
    Tarsk::GUI::CIsolationWidget* m_root = nullptr;
};

}  // namespace SkinWidgetsTest
