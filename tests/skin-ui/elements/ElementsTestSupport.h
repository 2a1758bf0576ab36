#pragma once
// What the element tests share: a skin host of their own over a native widget with a skin data, a
// message log whose texts can be listed, and targets that record what they were connected to.

#include <memory>
#include <string>
#include <vector>

#include "core/Connect.h"
#include "core/MemMessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/graphics/2DGraphics.h"
#include "widgets/GUISkinData.h"
#include "widgets/SkinWidget.h"

namespace ElementsTest
{

// Hosts a skin over a native widget (may be null) with a skin data of its own.
class CTestSkinWidget : public Tarsk::AppEngine::ISkinWidget
{
public:
    explicit CTestSkinWidget(Tarsk::GUI::IWidget* native = nullptr, Tarsk::Core::IMessageLog* log = nullptr,
                             Tarsk::System::ITimerProvider* timers = nullptr)
        : skinData(timers, nullptr, nullptr, log), m_native(native)
    {
    }
    Tarsk::GUI::IWidget* GetNativeWidget() override { return m_native; }
    Tarsk::GUI::ILightWidget* GetLightWidget() override { return nullptr; }
    void SetAuthor(const char* text) override { author = text ? text : ""; }
    void SetComment(const char* text) override { comment = text ? text : ""; }
    void SetName(const char* text) override { name = text ? text : ""; }
    void SetLanguageVersion(const char*) override {}
    void SetSupportedLanguageVersion(const char*) override {}
    void ShowInfo(bool show) override { showInfo = show; }
    void ShowWarnings(bool show) override { showWarnings = show; }
    Tarsk::AppEngine::ISkinUI* GetSkinData() override { return &skinData; }
    const Tarsk::AppEngine::ISkinUI* GetSkinData() const override { return &skinData; }
    void SetRefreshPriority(int32_t priority) override { refreshPriority = priority; }
    bool IsLoaded() const override { return false; }
    Tarsk::Core::IEventProvider& GetLoadedChangedEvent() override { return m_loadedChanged; }
    void SetBackgroundGraphics(const Tarsk::Graphics::I2DGraphics* graphics, bool owned) override
    {
        background = graphics;
        ownedBackground.reset(owned ? graphics : nullptr);
    }
    void SetOpacity(float value) override { opacity = value; }
    float GetOpacity() const override { return opacity; }
    void SetRightClickAction(Tarsk::DataModel::Objects::IConstAction* action) override { rightClick = action; }
    Tarsk::DataModel::Objects::IConstAction* GetRightClickAction() const override { return rightClick; }

    Tarsk::AppEngine::CGUISkinData skinData;
    std::string author, comment, name;
    bool showInfo = false;
    bool showWarnings = true;
    int32_t refreshPriority = -1;
    float opacity = 1.0f;
    Tarsk::DataModel::Objects::IConstAction* rightClick = nullptr;
    const Tarsk::Graphics::I2DGraphics* background = nullptr;
    std::unique_ptr<const Tarsk::Graphics::I2DGraphics> ownedBackground;

private:
    Tarsk::GUI::IWidget* m_native;
    Tarsk::Core::CEventProvider m_loadedChanged;
};

// Remembers the last object it was connected to.
template <class TKind>
class TRecordingTarget : public Tarsk::Core::TIConnect<TKind>
{
public:
    void Connect(TKind& object) override
    {
        connected = &object;
        ++connections;
    }
    TKind* connected = nullptr;
    int connections = 0;
};

// The texts of the log, in order; with a kind, only those of that kind.
inline std::vector<std::string> Texts(const Tarsk::CoreUtilities::CMemMessageLog& log, int32_t kind = -1)
{
    std::vector<std::string> texts;
    const auto& records = log.GetRecords();
    for (int32_t i = 0; i < records.GetSize(); ++i)
        if (kind < 0 || records[i].kind == kind)
            texts.emplace_back(records[i].text.GetCString() ? records[i].text.GetCString() : "");
    return texts;
}

}  // namespace ElementsTest
