#pragma once
// A skin host for the benchmarks: keeps its skin data, takes any background it owns and ignores the
// rest. Without a native widget the skin's cells end up at the root of the build.

#include "core/EventProvider.h"
#include "widgets/GUISkinData.h"
#include "widgets/SkinWidget.h"

namespace TarskBench
{

class CBenchSkinWidget : public Tarsk::AppEngine::ISkinWidget
{
public:
    explicit CBenchSkinWidget(Tarsk::GUI::IWidget* host = nullptr) : m_host(host) {}
    Tarsk::GUI::IWidget* GetNativeWidget() override { return m_host; }
    Tarsk::GUI::ILightWidget* GetLightWidget() override { return nullptr; }
    void SetAuthor(const char*) override {}
    void SetComment(const char*) override {}
    void SetName(const char*) override {}
    void SetLanguageVersion(const char*) override {}
    void SetSupportedLanguageVersion(const char*) override {}
    void ShowInfo(bool) override {}
    void ShowWarnings(bool) override {}
    Tarsk::AppEngine::ISkinUI* GetSkinData() override { return &skinData; }
    const Tarsk::AppEngine::ISkinUI* GetSkinData() const override { return &skinData; }
    void SetRefreshPriority(int32_t) override {}
    bool IsLoaded() const override { return false; }
    Tarsk::Core::IEventProvider& GetLoadedChangedEvent() override { return m_loadedChanged; }
    void SetBackgroundGraphics(const Tarsk::Graphics::I2DGraphics* graphics, bool owned) override
    {
        if (owned)
            delete graphics;
    }
    void SetOpacity(float) override {}
    float GetOpacity() const override { return 1.0f; }
    void SetRightClickAction(Tarsk::DataModel::Objects::IConstAction*) override {}
    Tarsk::DataModel::Objects::IConstAction* GetRightClickAction() const override { return nullptr; }

    Tarsk::AppEngine::CGUISkinData skinData{nullptr, nullptr, nullptr, nullptr};

private:
    Tarsk::GUI::IWidget* m_host;
    Tarsk::Core::CEventProvider m_loadedChanged;
};

}  // namespace TarskBench
