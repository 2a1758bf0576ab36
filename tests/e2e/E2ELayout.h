#pragma once
// Where things are in a variant's editor, found the way the editor itself finds them: an editor of the
// same variant, built in this process from the project's libraries over a core of the same effect, loads
// the same factory skin from the module's own data folder and lays it out at the editor's size. Its
// widgets give each parameter's control and each action button as a rectangle in editor coordinates, and
// the main menu, shown to the toolkit's test responder, gives its items. Tests thus find a control by its
// parameter, whatever the skin's layout is.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/E2EHost.h"

namespace Tarsk::Audio::Plugin
{
class CAudioPluginSkinGUI;
class IPluginGUIConnections;
}  // namespace Tarsk::Audio::Plugin

namespace E2E
{

struct SPoint
{
    int x = 0;
    int y = 0;
};

struct SRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    SPoint Centre() const { return SPoint{x + width / 2, y + height / 2}; }
    bool Contains(const SPoint& p) const
    {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
};

enum class EControl
{
    kEdit,       // what edits the parameter: a knob, a switch or a list
    kValueText,  // a text showing its value
};

// One item of a menu as the user sees it.
struct SMenuItem
{
    std::string title;
    bool enabled = true;
    bool separator = false;
    std::vector<SMenuItem> children;
};

// The settings dialog's controls, in coordinates of the dialog's client area.
struct SSettingsLayout
{
    SRect controlInputTab;
    // The "Control Input" page's rows by parameter.
    std::map<int32_t, SRect> learn;
    std::map<int32_t, SRect> midi;
    SRect ok;
    SRect cancel;
};

class CEditorLayout
{
public:
    // Built once per variant and process (on the calling thread, before any host of the test runs).
    static const CEditorLayout& Get(EVariant variant);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Empty when the skin shows no such control.
    SRect Control(int32_t parameter, EControl kind = EControl::kEdit) const;
    SRect ActionButton(const std::string& action) const;
    // A meter or lamp showing a value of the editor's own (the preset's modified mark: "Preset Modified").
    SRect Indicator(const std::string& parameterName) const;
    // The parameter's name as the editor knows it.
    std::string ParameterName(int32_t parameter) const;
    const std::vector<SMenuItem>& GetMainMenu() const { return m_mainMenu; }
    // The global settings dialog, as it opens from the main menu.
    const SSettingsLayout& GetSettings() const { return m_settings; }
    // What was wrong when the layout could not be made.
    const std::string& GetError() const { return m_error; }

private:
    void Build(EVariant variant);
    void BuildSettings(Tarsk::Audio::Plugin::CAudioPluginSkinGUI& gui,
                       const Tarsk::Audio::Plugin::IPluginGUIConnections& connections);

    int m_width = 0;
    int m_height = 0;
    std::map<int32_t, SRect> m_edit;
    std::map<int32_t, SRect> m_valueText;
    std::map<std::string, SRect> m_actions;
    std::map<std::string, SRect> m_indicators;
    std::map<int32_t, std::string> m_names;
    std::vector<SMenuItem> m_mainMenu;
    SSettingsLayout m_settings;
    std::string m_error;
};

}  // namespace E2E
