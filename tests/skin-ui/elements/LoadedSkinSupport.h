#pragma once
// A skin loaded over a native host in the editor's root, for the element tests that look at what a
// skin puts on screen: the host, the skin widget, the factory and the light widgets the layout placed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/ManualTimerProvider.h"

namespace ElementsTest
{

// A folder of its own under /tmp (the name starts with the prefix), removed with everything in it.
class CScratchFolder
{
public:
    explicit CScratchFolder(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        m_path = made ? made : "/tmp";
    }
    ~CScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

using PlacedWidgets = std::vector<std::pair<Tarsk::GUI::ILightWidget*, Tarsk::Layout::CGroupLayoutCell*>>;

// The light widget a cell places: in its host, or through a native adapter of its own.
inline Tarsk::GUI::ILightWidget* LightWidgetOf(Tarsk::Layout::ILayoutCell* cell)
{
    if (auto* light = dynamic_cast<Tarsk::GUI::CLightWidgetLayoutCell*>(cell))
        return light->GetWidget();
    if (auto* native = dynamic_cast<Tarsk::GUI::CWidgetLayoutCell*>(cell))
        if (auto* adapter = dynamic_cast<Tarsk::GUI::CLightWidgetAdapter*>(native->GetWidget()))
            return adapter->GetRootLightWidget();
    return nullptr;
}

// Every light widget of the layout below the cell with its cell, in markup order.
inline void CollectLightWidgets(Tarsk::Layout::ILayoutCell* cell, PlacedWidgets& widgets)
{
    if (Tarsk::GUI::ILightWidget* widget = LightWidgetOf(cell))
        widgets.emplace_back(widget, dynamic_cast<Tarsk::Layout::CGroupLayoutCell*>(cell));
    if (auto* group = dynamic_cast<Tarsk::Layout::CGroupLayoutCell*>(cell))
        for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
            CollectLightWidgets(group->GetChild(i), widgets);
}

// A skin's host that shows the background the skin handed to its skin widget, if any.
class CBackgroundHost : public WidgetTest::CShowWidget
{
public:
    Tarsk::Graphics::I2DGraphics* GetGraphics() override
    {
        auto* graphics = skin ? const_cast<Tarsk::Graphics::I2DGraphics*>(skin->background) : nullptr;
        if (graphics)
            graphics->SetSize(GetSize());
        return graphics;
    }

    const CTestSkinWidget* skin = nullptr;  // not owned
};

// A host that shows what its skin widget holds keeps a pointer to it, dropped before the skin goes.
template <class THost>
concept LinksSkin = requires(THost* host, CTestSkinWidget* skin) { host->skin = skin; };

// How often the log holds the text among its entries of that kind (-1: any).
inline int CountLogged(const Tarsk::CoreUtilities::CMemMessageLog& log, const std::string& text, int32_t kind = -1)
{
    int count = 0;
    for (const std::string& logged : Texts(log, kind))
        count += logged == text ? 1 : 0;
    return count;
}

// A loaded skin; the skin data goes before the host. THost is the native host's class, or the
// editor's root itself (CIsolationWidget) for skins that live in it directly.
template <class THost = WidgetTest::CShowWidget>
struct TLoadedSkin
{
    TarskTest::CManualTimerProvider timers;  // the skin's timers when the load asks for them
    std::unique_ptr<CTestSkinWidget> skin;
    std::unique_ptr<Tarsk::AppEngine::CSkinUIFactory> factory;
    THost* host = nullptr;
    bool loaded = false;

    TLoadedSkin() = default;
    TLoadedSkin(const TLoadedSkin&) = delete;
    TLoadedSkin& operator=(const TLoadedSkin&) = delete;
    ~TLoadedSkin()
    {
        if constexpr (LinksSkin<THost>)
            if (host)
                host->skin = nullptr;
        factory.reset();
        if (skin)
            skin->skinData.Clear();
    }
    Tarsk::AppEngine::ISkinModel& Model() { return *skin->skinData.GetModel(); }
    template <class TInterface = Tarsk::DataModel::ICaptureParam>
    TInterface* Find(const char* id)
    {
        return Tarsk::AppEngine::FindObjectById<TInterface>(Model().GetObjects(), id, false, nullptr);
    }
    Tarsk::Layout::ILayoutCell* RootLayoutParent()
    {
        return factory->GetHandler().GetHandlerState().rootLayoutParent;
    }
    // The light widgets of the skin's layout with their cells, in markup order.
    PlacedWidgets Widgets()
    {
        PlacedWidgets widgets;
        CollectLightWidgets(RootLayoutParent(), widgets);
        return widgets;
    }
    // The index-th light widget of that class in the skin's layout.
    template <class TWidget>
    TWidget* Widget(int index = 0)
    {
        for (const auto& [widget, cell] : Widgets())
            if (auto* found = dynamic_cast<TWidget*>(widget))
                if (index-- == 0)
                    return found;
        return nullptr;
    }
    // The layout cell that places the widget.
    Tarsk::Layout::CGroupLayoutCell* CellOf(Tarsk::GUI::ILightWidget* widget)
    {
        for (const auto& [placed, cell] : Widgets())
            if (placed == widget)
                return cell;
        return nullptr;
    }
};

// How a skin is loaded: the differences between the tests.
struct SSkinLoad
{
    Tarsk::Core::C2DSize hostSize = Tarsk::Core::C2DSize(200, 150);
    bool withTimers = false;  // the skin data gets the loaded skin's manual timers
    bool onScreen = true;     // false: no native host, nothing is opened
    Tarsk::AppEngine::CModelState* state = nullptr;
    std::function<void(Tarsk::AppEngine::CSkinUIFactory&)> prepare;  // runs before the skin is read
};

// "<SKIN attributes>body</SKIN>"
inline std::string SkinText(const std::string& body, const char* attributes = "")
{
    return std::string(*attributes ? "<SKIN " : "<SKIN") + attributes + ">" + body + "</SKIN>";
}

// The skins of these tests are markup with their files (images, fonts) in the temporary folder: that
// folder stands for the skin folders the application allows.
inline void AllowTemporaryFolder(Tarsk::AppEngine::CSkinParser& parser)
{
    parser.AddAllowedFolder(std::filesystem::temp_directory_path().string().c_str());
}

// A fixture on screen with the message log and the parser the skins load with.
class LoadedSkinOnScreen : public WidgetTest::WidgetOnScreen
{
protected:
    LoadedSkinOnScreen() { AllowTemporaryFolder(m_parser); }

    // Loads the whole skin text over a new host of the loaded skin's host class.
    template <class THost>
    void LoadSkin(TLoadedSkin<THost>& out, const std::string& text, std::initializer_list<const char*> referenced,
                  const SSkinLoad& how = {})
    {
        if (how.onScreen)
        {
            if constexpr (std::is_same_v<THost, Tarsk::GUI::CIsolationWidget>)
                out.host = MakeRoot();
            else
            {
                Tarsk::GUI::CIsolationWidget* root = MakeRoot();
                out.host = Keep(new THost);
                out.host->SetPosition(Tarsk::Core::C2DPoint(0, 0));
                out.host->SetSize(how.hostSize);
                ASSERT_TRUE(out.host->Create(root));
            }
        }
        out.skin = std::make_unique<CTestSkinWidget>(out.host, &m_log, how.withTimers ? &out.timers : nullptr);
        if constexpr (LinksSkin<THost>)
            out.host->skin = out.skin.get();
        out.factory =
            std::make_unique<Tarsk::AppEngine::CSkinUIFactory>(&m_log, &m_parser, out.skin.get(), nullptr, nullptr);
        for (const char* id : referenced)
            out.factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add(id);
        if (how.prepare)
            how.prepare(*out.factory);
        out.loaded = out.factory->LoadString(text.c_str(), how.state);
    }
    // How often the log holds the text among its entries of that kind (-1: any).
    int Count(const std::string& text, int32_t kind = -1) { return CountLogged(m_log, text, kind); }

    Tarsk::CoreUtilities::CMemMessageLog m_log;
    Tarsk::AppEngine::CSkinParser m_parser{&m_log};
};

// Named attributes from a list of name and value pairs.
inline Tarsk::Containers::CNamedAttributes NamedAttributes(
    std::initializer_list<std::pair<const char*, const char*>> values)
{
    Tarsk::Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : values)
        attributes.SetValue(name, value);
    return attributes;
}

// A skin factory without a native host, for reading attributes through its handler.
class SkinOffScreen : public ::testing::Test
{
protected:
    SkinOffScreen()
    {
        AllowTemporaryFolder(m_parser);
        m_factory = std::make_unique<Tarsk::AppEngine::CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    }
    ~SkinOffScreen() override
    {
        m_factory.reset();
        m_skin.skinData.Clear();
    }
    Tarsk::AppEngine::CSkinUIElementsHandler& Handler() { return m_factory->GetHandler(); }
    void Reference(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            Handler().GetModelBuilder().GetReferencedIds()->Add(id);
    }
    template <class TInterface = Tarsk::DataModel::ICaptureParam>
    TInterface* Find(const char* id)
    {
        return Tarsk::AppEngine::FindObjectById<TInterface>(m_skin.skinData.GetModel()->GetObjects(), id, false,
                                                            nullptr);
    }
    // How often the log holds the text among its entries of that kind (-1: any).
    int Count(const std::string& text, int32_t kind = -1) { return CountLogged(m_log, text, kind); }

    Tarsk::CoreUtilities::CMemMessageLog m_log;
    Tarsk::AppEngine::CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    std::unique_ptr<Tarsk::AppEngine::CSkinUIFactory> m_factory;
};

}  // namespace ElementsTest
