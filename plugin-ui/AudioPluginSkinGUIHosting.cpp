// Skins of the editor may host other plug-ins through "load_plugin_action" elements. Each skin widget gets
// the action's factory before its pre-parse; the actions record their changes through the open skin's edit
// gesture and reach the plug-in's preferences for the values they create.

#include <vector>

#include "SkinEngine/SkinModel.h"
#include "hosting/LoadAudioPluginAction.h"
#include "hosting/LoadAudioPluginActionFactory.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/CustomPropertySetup.h"
#include "widgets/GUISkinData.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

// One change of a hosted plug-in as an edit gesture of the open skin: the skin widget records one history
// step at its end when the change command marked the gesture as an edit.
class CHostingSkinGestureBracket : public virtual PluginHost::IChangeBracket
{
public:
    explicit CHostingSkinGestureBracket(const CAudioPluginSkinGUI& gui) : m_gui(gui) {}

    void BeginChange() override
    {
        AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        m_begun.push_back(skin);
        if (skin)
            skin->GetSkinUIData().BeginCapture();
    }
    void EndChange() override
    {
        if (m_begun.empty())
            return;
        AppEngine::CGUISkinWidget* skin = m_begun.back();
        m_begun.pop_back();
        if (skin && skin == m_gui.GetSkinWidget())
            skin->GetSkinUIData().EndCapture();
    }
    void Forget() { m_begun.clear(); }

private:
    const CAudioPluginSkinGUI& m_gui;
    // The skin each open change began on (null: none was open).
    std::vector<AppEngine::CGUISkinWidget*> m_begun;
};

// The global model of the plug-in model, looked up at each call: the plug-in model may load it later.
class CHostingPreferencesModel : public virtual ICustomPropertyModel
{
public:
    explicit CHostingPreferencesModel(const CGUIConnections& connections) : m_connections(connections) {}

    const Runtime::IConstDynamicObjectsDictionary* GetObjectsDictionary() const override
    {
        const AppEngine::ISkinModel* model = GlobalModel();
        return model ? &model->GetObjects() : nullptr;
    }
    System::IThreadInvoker* GetThreadInvoker() const override
    {
        const AppEngine::ISkinModel* model = GlobalModel();
        return model ? model->GetThreadInvoker() : nullptr;
    }
    bool HasPluginModel() const { return dynamic_cast<const IAudioPluginModel*>(m_connections.GetPluginModel()); }

private:
    const AppEngine::ISkinModel* GlobalModel() const
    {
        const auto* models = dynamic_cast<const IAudioPluginModel*>(m_connections.GetPluginModel());
        return models ? models->GetGlobalModel() : nullptr;
    }

    const CGUIConnections& m_connections;
};

}  // namespace

struct CAudioPluginSkinGUI::SHostingMembers
{
    SHostingMembers(const CAudioPluginSkinGUI& gui, const CGUIConnections& connections)
        : bracket(gui), preferences(connections)
    {
    }
    CHostingSkinGestureBracket bracket;
    CHostingPreferencesModel preferences;
    // The slots whose plug-in editor showed when their skin went (the host closed the editor).
    std::shared_ptr<PluginHost::CLoadAudioPluginAction::SShownEditors> shownEditors =
        std::make_shared<PluginHost::CLoadAudioPluginAction::SShownEditors>();
};

void CAudioPluginSkinGUI::SHostingMembersDeleter::operator()(SHostingMembers* members) const
{
    delete members;
}

CAudioPluginSkinGUI::SHostingMembers& CAudioPluginSkinGUI::Hosting() const
{
    if (!m_pHosting)
        m_pHosting.reset(new SHostingMembers(*this, m_connections));
    return *m_pHosting;
}

PluginHost::IChangeBracket& CAudioPluginSkinGUI::GetHostingChangeBracket()
{
    return Hosting().bracket;
}

const ICustomPropertyModel* CAudioPluginSkinGUI::GetHostingPropertyModel() const
{
    const CHostingPreferencesModel& preferences = Hosting().preferences;
    return preferences.HasPluginModel() ? &preferences : nullptr;
}

void CAudioPluginSkinGUI::RegisterHostingActionFactory(AppEngine::CGUISkinWidget& skin)
{
    PluginHost::RegisterLoadAudioPluginActionFactory(skin.GetUIFactory().GetHandler().GetModelBuilder(),
                                                     &GetHostingChangeBracket(), &GetRelayCommand(),
                                                     GetHostingPropertyModel(), Hosting().shownEditors);
}

void CAudioPluginSkinGUI::ForgetHostingGestures()
{
    if (m_pHosting)
        m_pHosting->bracket.Forget();
}

}  // namespace Tarsk::Audio::Plugin
