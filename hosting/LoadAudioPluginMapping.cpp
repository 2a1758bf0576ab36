// The load-plug-in action's parameter mapping, MIDI routing and audio I/O commands, and the listeners of
// hosted parameters it keeps for them.

#include "hosting/LoadAudioPluginMapping.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <utility>

#include "core/Clipboard.h"
#include "core/MemDataObject.h"
#include "core/ObjectClipboard.h"
#include "core/ObjectsFactory.h"
#include "core/ThreadInvoker.h"
#include "datamodel/Action.h"
#include "datamodel/ActionWrapper.h"
#include "gui/GUIUtils.h"
#include "gui/Menu.h"
#include "gui/WidgetInterfaces.h"
#include "hosting/AudioPluginIOWindow.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/ParamsMappingTable.h"
#include "widgets/GUIActions.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

constexpr int32_t kMappingParamsPerMenu = 20;

using CMappingAction = CLoadAudioPluginAction;

DataModel::Objects::TActionWrapper<CMappingAction>* MakeMappingEntry(CMappingAction* action,
                                                                     void (CMappingAction::*call)(), const char* title)
{
    auto* entry = new DataModel::Objects::TActionWrapper<CMappingAction>(action, call);
    entry->GetInfo().SetName(title);
    return entry;
}

// Binds a number to the command when the menu is built. The meaning of that number is up to the
// target method: a parameter index for ToggleParamMapping, a port or one of two special values for
// RouteMIDIOutput.
DataModel::Objects::CAction* MakeMappingIntEntry(CMappingAction* action, void (CMappingAction::*call)(int32_t),
                                                 int32_t argument, const char* title)
{
    auto* entry = new DataModel::Objects::CAction(
        new Core::TArgCommandWrapper<Core::TArgCommand<CMappingAction, int32_t>>(
            Core::TArgCommand<CMappingAction, int32_t>(action, call), argument),
        true);
    entry->GetInfo().SetName(title);
    return entry;
}

// Port and channel together encode the choice that RouteMIDIInput decodes. (-1, -1) is no input at
// all and (-1, 0) is all inputs; (2, -1) clears port 2, (2, 0) routes all its channels and (2, 5)
// switches its channel 5.
DataModel::Objects::CAction* MakeMIDIInEntry(CMappingAction* action, int32_t port, int32_t channel, const char* title)
{
    CMappingAction::SMIDIInputChoice choice;
    choice.port = port;
    choice.channel = channel;
    using CInCommand = Core::TArgCommand<CMappingAction, CMappingAction::SMIDIInputChoice>;
    auto* entry = new DataModel::Objects::CAction(
        new Core::TArgCommandWrapper<CInCommand>(CInCommand(action, &CMappingAction::RouteMIDIInput), choice), true);
    entry->GetInfo().SetName(title);
    return entry;
}

// Turns a missing name into "", so callers can build strings from the result directly. The pointer
// comes from the parameter's info and should not be kept longer than the parameter.
const char* MappingNameOf(const DataModel::IConstCaptureParam& param)
{
    const char* name = param.GetInfo().GetName();
    return name ? name : "";
}

// The routing table of a property, or null.
const CMIDIRoutingTable* RoutingTableOf(const DataModel::ICaptureCustomProperty* property)
{
    if (!property)
        return nullptr;
    return static_cast<const CMIDIRoutingTable*>(property->GetValue().GetConstInterface(CMIDIRoutingTable::kTypeId));
}

// With anyChannel only the two ends are compared; otherwise the channel must match exactly. If
// port 1 is routed on channel 3, asking for channel 0 gives true with anyChannel and false
// without, because 0 stands for all channels and is not a match for 3.
bool HasMIDIRoute(const CMIDIRoutingTable& table, const CMIDIRoutingTable::MIDIConnection& route, bool anyChannel)
{
    for (const CMIDIRoutingTable::MIDIConnection& c : table.GetConnections())
        if (c.HasSameEnds(route) && (anyChannel || c.channel == route.channel))
            return true;
    return false;
}

}  // namespace

// Mapped parameter ------------------------------------------------------------------------------------------

CLoadAudioPluginAction::CMappedParameter::CMappedParameter(DataModel::ICaptureParam* hosted,
                                                           DataModel::ICaptureParam* control,
                                                           System::IThreadInvoker* invoker)
    : CParameterListener(hosted, invoker),
      m_control(control),
      m_controlBegin(this, &CMappedParameter::OnControlBeginGesture),
      m_controlChanged(this, &CMappedParameter::OnControlValueChanged),
      m_controlEnd(this, &CMappedParameter::OnControlEndGesture)
{
    // Without a hosted parameter there is nothing to drive, so the control is not listened to
    // either.
    if (m_param)
        ListenToControl(true);
}

// The call names its class because a virtual call made from a destructor would not reach a derived
// class anyway. It has to happen here, while the control's commands still exist; the base
// destructor runs after they are gone.
CLoadAudioPluginAction::CMappedParameter::~CMappedParameter()
{
    CMappedParameter::Disconnect();
}

// Adding and removing go through one list, so each listener that was added is also taken off. A
// provider that a control does not have is skipped.
void CLoadAudioPluginAction::CMappedParameter::ListenToControl(bool listen)
{
    if (!m_control)
        return;
    const std::pair<Core::IEventProvider*, Core::TCommand<CMappedParameter>*> events[] = {
        {m_control->GetBeginCaptureEventProvider(), &m_controlBegin},
        {m_control->GetValueChangedEventProvider(), &m_controlChanged},
        {m_control->GetEndCaptureEventProvider(), &m_controlEnd},
    };
    for (const auto& [provider, command] : events)
    {
        if (!provider)
            continue;
        if (listen)
            provider->AddListener(*command);
        else
            provider->RemoveAllListeners(command);
    }
}

// Takes over a gesture that began before this listener existed. That happens in learn mode: the
// user is already dragging the plug-in's knob when the mapping is made, and the begin event has
// gone by.
void CLoadAudioPluginAction::CMappedParameter::Start()
{
    if (m_param && m_param->IsCaptured())
        OnBeginGesture();
}

// Ends open gestures on both sides so that neither parameter stays captured. The hosted side is
// ended before the base class disconnects, while m_param can still be used. A second call finds
// both flags cleared and no control, so it has nothing left to end.
void CLoadAudioPluginAction::CMappedParameter::Disconnect()
{
    ListenToControl(false);
    if (m_controlGesture && m_param)
        m_param->EndCapture();
    m_controlGesture = false;
    CParameterListener::Disconnect();
    if (m_control && m_gestureMirrored)
        OnEndGesture();
    m_control = nullptr;
}

void CLoadAudioPluginAction::CMappedParameter::OnBeginGesture()
{
    // A gesture the user already runs on the control stays the user's, and one that ended before its news
    // arrived (the control's own drag coming back, or a short edit in the plug-in) is not replayed: its
    // values still arrive.
    if (!m_param || !m_control || m_gestureMirrored || m_controlGesture || m_control->IsCaptured() ||
        !m_param->IsCaptured())
        return;
    // Set before the capture starts, so that the control's own begin event finds the flag and
    // OnControlBeginGesture does not start a gesture back on the hosted parameter. This flag and
    // m_controlGesture are never both set, because each side refuses to begin while the other
    // runs.
    m_gestureMirrored = true;
    m_control->BeginCapture();
}

// Converts by relative position, so the two parameters may have different ranges and curves. With
// linear mappers, a hosted value of 2.5 in 0 to 10 lies a quarter of the way, and a control of -60
// to 0 gets -45.
double CLoadAudioPluginAction::CMappedParameter::MapValue(const DataModel::IConstCaptureParam& from,
                                                          const DataModel::IConstCaptureParam& to)
{
    const double position = from.GetInfo().GetPositionMapper()->ValueToPosition(from.GetValue());
    return to.GetInfo().GetPositionMapper()->PositionToValue(position);
}

void CLoadAudioPluginAction::CMappedParameter::OnValueChanged()
{
    // The value passes when the control is free and nothing is mirrored, as with automation, or
    // when the control is captured by the mirrored gesture. If the user holds the control, it is
    // captured without being mirrored, and news from the plug-in must not pull it out of the
    // user's hand.
    if (!m_param || !m_control || m_control->IsCaptured() != m_gestureMirrored)
        return;
    const double value = MapValue(*m_param, *m_control);
    // A value that cannot be shown is dropped, and an equal one is not set again, which ends the
    // exchange between the two sides.
    if (!std::isfinite(value) || value == m_control->GetValue())
        return;
    // While the flag is set, OnControlValueChanged ignores the change caused here. Without it the
    // converted value would go back to the plug-in, possibly slightly altered by the two
    // conversions.
    m_settingControl = true;
    m_control->SetValue(value);
    m_settingControl = false;
}

void CLoadAudioPluginAction::CMappedParameter::OnEndGesture()
{
    if (!m_gestureMirrored)
        return;
    // Cleared before the capture ends, so a change arriving from then on is judged as one outside
    // a mirrored gesture.
    m_gestureMirrored = false;
    if (m_control)
        m_control->EndCapture();
}

// Passes the user's gesture on the control to the hosted parameter. If that parameter is already
// captured, the values still go through, but beginning and ending stay with whoever started it.
void CLoadAudioPluginAction::CMappedParameter::OnControlBeginGesture()
{
    // The mirrored gesture is the hosted parameter's own; one the plug-in's editor runs is left to it.
    if (!m_param || m_gestureMirrored || m_controlGesture || m_param->IsCaptured())
        return;
    m_controlGesture = true;
    m_param->BeginCapture();
}

void CLoadAudioPluginAction::CMappedParameter::OnControlValueChanged()
{
    if (!m_param || !m_control || m_settingControl)
        return;
    const double value = MapValue(*m_control, *m_param);
    // No gesture is required here, so a control moved by automation also drives the plug-in. When
    // the hosted parameter reports the value back during a user's drag, OnValueChanged ignores it,
    // because the control is captured and not mirrored.
    if (std::isfinite(value))
        m_param->SetValue(value);
}

void CLoadAudioPluginAction::CMappedParameter::OnControlEndGesture()
{
    // Ends only a gesture that OnControlBeginGesture started, so the plug-in's own gesture is not
    // cut short.
    if (!m_controlGesture)
        return;
    m_controlGesture = false;
    if (m_param)
        m_param->EndCapture();
}

// Learner ---------------------------------------------------------------------------------------------------

CLoadAudioPluginAction::CParamLearner::CParamLearner(CLoadAudioPluginAction* action, DataModel::ICaptureParam* hosted,
                                                     int32_t paramIndex, System::IThreadInvoker* invoker)
    : CParameterListener(hosted, invoker), m_action(action), m_paramIndex(paramIndex)
{
}

CLoadAudioPluginAction::CParamLearner::~CParamLearner()
{
    CParamLearner::Disconnect();
}

// Clearing the action makes a later Learn return at once, since the learner may be disposed of
// while news is still on its way.
void CLoadAudioPluginAction::CParamLearner::Disconnect()
{
    CParameterListener::Disconnect();
    m_action = nullptr;
}

void CLoadAudioPluginAction::CParamLearner::Learn()
{
    // A parameter that is already mapped must not be learned again: AssignParam works as a toggle,
    // so the next movement of the knob would remove the mapping. ApplyMapping and ToggleLearnMode
    // keep this flag up to date.
    if (!m_mayLearn || !m_action)
        return;
    // Held in a local because Disconnect sets m_action to null, and the bracket opened below has
    // to be closed on the same action.
    CLoadAudioPluginAction* action = m_action;
    // The table, the control's value and the message all change during one learned parameter. The
    // bracket encloses them, and it is closed on success and on failure alike.
    if (action->m_changeBracket)
        action->m_changeBracket->BeginChange();
    const bool assigned = action->LearnParam(m_paramIndex);
    // The table's new value rebuilt the mapping and with it this learner's flag; the answer decides.
    m_mayLearn = !assigned;
    if (!assigned && action->m_messageString)
        action->SetMessage(kMappingFailedMessage);
    if (action->m_changeBracket)
        action->m_changeBracket->EndChange();
}

// Mapping table ---------------------------------------------------------------------------------------------

const CParamsMappingTable* CLoadAudioPluginAction::GetMappingTable() const
{
    // The returned pointer refers to the property's present value. Code that wants to change the
    // table works on a copy from CopyMappingTable and hands it to CommitMappingTable.
    if (!m_mappingProperty)
        return nullptr;
    return static_cast<const CParamsMappingTable*>(
        m_mappingProperty->GetValue().GetConstInterface(CParamsMappingTable::kTypeId));
}

// Does not return null: without a table yet, the caller gets an empty one to fill.
std::unique_ptr<CParamsMappingTable> CLoadAudioPluginAction::CopyMappingTable() const
{
    const CParamsMappingTable* table = GetMappingTable();
    return table ? std::make_unique<CParamsMappingTable>(*table) : std::make_unique<CParamsMappingTable>();
}

void CLoadAudioPluginAction::CommitMappingTable(const CParamsMappingTable& table)
{
    if (!m_mappingProperty)
        return;
    // SetValue is enclosed in a capture so that the new table counts as one complete edit.
    m_mappingProperty->BeginCapture();
    m_mappingProperty->SetValue(table);
    m_mappingProperty->EndCapture();
}

int32_t CLoadAudioPluginAction::GetMappingControlCount() const
{
    return int32_t(m_mappingParams.size());
}

void CLoadAudioPluginAction::SetStringInEdit(DataModel::ICaptureString* string, const char* text)
{
    if (!string)
        return;
    string->BeginCapture();
    string->SetValue(text ? text : "");
    string->EndCapture();
}

void CLoadAudioPluginAction::SetMessage(const char* text)
{
    SetStringInEdit(m_messageString, text);
}

void CLoadAudioPluginAction::DeleteMappedParams()
{
    std::vector<CMappedParameter*> mapped;
    // The list is emptied before the listeners are disposed of, so code that runs in the meantime
    // does not meet half-removed ones. Dispose gets the invoker, and nothing here may use a
    // listener afterwards.
    mapped.swap(m_mappedParams);
    for (CMappedParameter* listener : mapped)
        CParameterListener::Dispose(listener, m_invoker);
}

void CLoadAudioPluginAction::DeleteLearners()
{
    std::vector<CParamLearner*> learners;
    learners.swap(m_learners);
    for (CParamLearner* learner : learners)
        CParameterListener::Dispose(learner, m_invoker);
}

// Brings listeners, names and enabled flags in line with the table. It starts from nothing: old
// listeners go, slots without a mapping return to their defaults, and then each entry of this
// input that has a control gets a new listener. Without a plug-in the work stops after the
// clearing.
void CLoadAudioPluginAction::ApplyMapping()
{
    // All learners are allowed first, and those whose parameter turns out to be mapped are stopped
    // again below. A parameter that lost its mapping can thus be learned once more.
    for (CParamLearner* learner : m_learners)
        learner->SetMayLearn(true);
    DeleteMappedParams();
    if (!m_mappingProperty)
        return;
    const CParamsMappingTable* table = GetMappingTable();
    const int32_t entries = table ? table->GetCount() : 0;
    // The three lists may have different lengths, so the longest one sets the range and each
    // access below checks its own list.
    const size_t controls =
        std::max({m_mappingParams.size(), m_mappingNameStrings.size(), m_mappingEnabledParams.size()});
    for (size_t j = 0; j < controls; ++j)
    {
        // Entries in use are left alone, including those of other plug-in inputs. With three
        // entries, of which the second is free, and five controls, the slots 1, 3 and 4 are reset.
        if (int32_t(j) < entries && !table->Get(int32_t(j)).IsFree())
            continue;
        if (j < m_mappingNameStrings.size() && m_mappingNameStrings[j])
        {
            DataModel::ICaptureString* names = m_mappingNameStrings[j];
            const char* text = names->GetInfo().GetDefaultValue();
            const char* current = names->GetValue();
            // Compared before writing, so that a slot already at its default does not get an edit
            // each time the table changes.
            if (std::string(current ? current : "") != (text ? text : ""))
                SetStringInEdit(names, text);
        }
        if (j < m_mappingEnabledParams.size() && m_mappingEnabledParams[j] &&
            m_mappingEnabledParams[j]->GetValue() != 0)
            SetParamInEdit(m_mappingEnabledParams[j], 0);
    }

    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!m_property || !table || !processor || m_pluginInputIndex < 0)
        return;
    Plugin::IAudioProcessorParams& params = processor->GetParams();
    const int32_t paramCount = params.GetCount();
    for (int32_t j = 0; j < entries && j < GetMappingControlCount(); ++j)
    {
        const CParamsMappingTable::PluginParamIndex& entry = table->Get(j);
        DataModel::ICaptureParam* control = m_mappingParams[size_t(j)];
        // The table may hold entries of other inputs, or indexes from a plug-in with more
        // parameters, so the index is checked before params.Get is called. A withheld parameter
        // gets no listener even if a stored table names it.
        if (entry.pluginPropIndex != m_pluginInputIndex || entry.paramIndex < 0 || entry.paramIndex >= paramCount ||
            !control || IsParamWithheld(entry.paramIndex))
            continue;
        DataModel::ICaptureParam& hosted = params.Get(entry.paramIndex);
        auto* mapped = new CMappedParameter(&hosted, control, m_invoker);
        m_mappedParams.push_back(mapped);
        mapped->Start();
        for (CParamLearner* learner : m_learners)
            if (learner->GetParamIndex() == entry.paramIndex)
                learner->SetMayLearn(false);
        if (size_t(j) < m_mappingNameStrings.size() && m_mappingNameStrings[size_t(j)])
            SetStringInEdit(m_mappingNameStrings[size_t(j)], MappingNameOf(hosted));
        if (size_t(j) < m_mappingEnabledParams.size() && m_mappingEnabledParams[size_t(j)])
            SetParamInEdit(m_mappingEnabledParams[size_t(j)], 1);
    }
}

// Releases this input's entries for one parameter, or for all of them when paramIndex is negative.
// Entries are marked free and not removed, because the position in the table decides which control
// an entry uses. For input 1 and the entries (1,4), (0,2), (1,7), passing 7 frees the third, and
// -1 frees the first and the third.
void CLoadAudioPluginAction::UnassignParam(CParamsMappingTable& table, int32_t paramIndex) const
{
    for (int32_t j = 0; j < table.GetCount(); ++j)
    {
        CParamsMappingTable::PluginParamIndex& entry = table.Get(j);
        if (!entry.IsFree() && entry.pluginPropIndex == m_pluginInputIndex &&
            (paramIndex < 0 || entry.paramIndex == paramIndex))
            entry.Release();
    }
}

// Called when the slot gets another plug-in or none. The work is done on a copy and committed only
// if something was released, so loading into an unmapped slot makes no edit of the table.
void CLoadAudioPluginAction::ReleaseOwnMappings()
{
    const CParamsMappingTable* current = GetMappingTable();
    if (!current || m_pluginInputIndex < 0)
        return;
    std::unique_ptr<CParamsMappingTable> table = CopyMappingTable();
    UnassignParam(*table, -1);
    if (!current->IsEqual(*table))
        CommitMappingTable(*table);
}

// False also covers no plug-in and an index out of range. It means only that the parameter is not
// known to be withheld, so callers need their own range check.
bool CLoadAudioPluginAction::IsParamWithheld(int32_t paramIndex) const
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!processor || paramIndex < 0 || paramIndex >= processor->GetParams().GetCount())
        return false;
    return !Plugin::IsUserSettable(processor->GetParams().Get(paramIndex));
}

// Toggles one parameter in the caller's table: a mapped one is released, an unmapped one gets a
// slot. Both return true, and false means it was refused or that no control was left. The table is
// not committed here, but the control's value and the message change at once.
bool CLoadAudioPluginAction::AssignParam(CParamsMappingTable& table, int32_t paramIndex)
{
    if (m_pluginInputIndex < 0 || paramIndex < 0)
        return false;
    for (int32_t j = 0; j < table.GetCount(); ++j)
    {
        const CParamsMappingTable::PluginParamIndex& entry = table.Get(j);
        if (!entry.IsFree() && entry.pluginPropIndex == m_pluginInputIndex && entry.paramIndex == paramIndex)
        {
            UnassignParam(table, paramIndex);
            return true;
        }
    }
    // Tested only after the release above, so a parameter that is withheld but still mapped can be
    // taken off.
    if (IsParamWithheld(paramIndex))
        return false;
    // Only entries that have a control are handed out.
    const int32_t controls = GetMappingControlCount();
    // The first free slot is reused before the table grows. With eight controls and three used
    // entries, slot 3 is appended and the table grows to four; with eight used entries the
    // parameter is refused.
    int32_t slot = -1;
    for (int32_t j = 0; j < table.GetCount() && j < controls; ++j)
        if (table.Get(j).IsFree())
        {
            slot = j;
            break;
        }
    if (slot < 0)
    {
        if (table.GetCount() >= controls)
            return false;
        slot = table.GetCount();
        table.Resize(slot + 1);
    }
    table.Get(slot) = CParamsMappingTable::PluginParamIndex(m_pluginInputIndex, paramIndex);

    DataModel::ICaptureParam* control = m_mappingParams[size_t(slot)];
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (control && processor && paramIndex < processor->GetParams().GetCount())
    {
        const DataModel::ICaptureParam& hosted = processor->GetParams().Get(paramIndex);
        // The control takes over the parameter's present value. Otherwise the two would disagree
        // after mapping, and the first touch of the control would make the parameter jump.
        const double value = CMappedParameter::MapValue(hosted, *control);
        if (std::isfinite(value))
            SetParamInEdit(control, value);
        if (m_messageString)
        {
            // A skin's control without a name of its own is told by its place among the mapping controls.
            const char* name = MappingNameOf(*control);
            // Slots count from 0 but are shown from 1, so an unnamed control in slot 2 is called
            // "Control 3".
            const std::string controlName = *name ? std::string(name) : "Control " + std::to_string(slot + 1);
            SetMessage((std::string(MappingNameOf(hosted)) + " mapped to " + controlName).c_str());
        }
    }
    return true;
}

bool CLoadAudioPluginAction::LearnParam(int32_t paramIndex)
{
    if (!m_mappingProperty)
        return false;
    // The capture opens before the table is copied and closes after it is set, so the change made
    // to the control in between lies inside it. It is closed on refusal as well, with the table
    // unchanged.
    m_mappingProperty->BeginCapture();
    std::unique_ptr<CParamsMappingTable> table = CopyMappingTable();
    const bool assigned = AssignParam(*table, paramIndex);
    if (assigned)
        m_mappingProperty->SetValue(*table);
    m_mappingProperty->EndCapture();
    return assigned;
}

// Params Map entries ----------------------------------------------------------------------------------------

void CLoadAudioPluginAction::MapAllParams()
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!m_mappingProperty || !processor)
        return;
    std::unique_ptr<CParamsMappingTable> table = CopyMappingTable();
    // This is needed for more than a fresh start: AssignParam would take an already mapped
    // parameter for a second click and release it.
    UnassignParam(*table, -1);
    bool complete = true;
    // Withheld parameters are passed over and do not count as failures. The loop stops at the
    // first one without a control: with ten settable parameters and eight free slots, eight are
    // mapped and the user is told.
    for (int32_t p = 0, n = processor->GetParams().GetCount(); p < n && complete; ++p)
        if (!IsParamWithheld(p))
            complete = AssignParam(*table, p);
    if (!complete)
    {
        if (m_messageString)
            SetMessage(kNotEnoughControlsMessage);
        else if (m_widget)
            GUI::GUIUtils::ShowWarningMessage(GetParentWindow(),
                                              "All parameters could not be mapped: not enough controls available.",
                                              "Not Enough Controls for All Parameters");
    }
    CommitMappingTable(*table);
}

// Switching on makes one learner for each parameter that the user may set; switching off disposes
// of them. Without a processor the mode stays off.
void CLoadAudioPluginAction::ToggleLearnMode()
{
    if (m_learnMode)
    {
        m_learnMode = false;
        DeleteLearners();
        return;
    }
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!processor)
        return;
    m_learnMode = true;
    const CParamsMappingTable* table = GetMappingTable();
    Plugin::IAudioProcessorParams& params = processor->GetParams();
    for (int32_t p = 0, n = params.GetCount(); p < n; ++p)
    {
        if (IsParamWithheld(p))
            continue;
        // A mapped parameter gets a learner too, but a silent one. ApplyMapping can then wake it
        // when its mapping is removed while learn mode is still on.
        bool mapped = false;
        for (int32_t j = 0; table && j < table->GetCount() && !mapped; ++j)
            mapped = table->Get(j).pluginPropIndex == m_pluginInputIndex && table->Get(j).paramIndex == p &&
                     !table->Get(j).IsFree();
        auto* learner = new CParamLearner(this, &params.Get(p), p, m_invoker);
        learner->SetMayLearn(!mapped);
        m_learners.push_back(learner);
    }
}

void CLoadAudioPluginAction::ResetAllAssignments()
{
    if (!m_mappingProperty)
        return;
    std::unique_ptr<CParamsMappingTable> table = CopyMappingTable();
    // Only this input's entries are released; those of other plug-in inputs in the shared table
    // stay.
    UnassignParam(*table, -1);
    CommitMappingTable(*table);
}

void CLoadAudioPluginAction::ToggleParamMapping(int32_t paramIndex)
{
    if (!m_mappingProperty)
        return;
    std::unique_ptr<CParamsMappingTable> table = CopyMappingTable();
    // The copy is committed after a release as well as after an assignment, since AssignParam
    // returns true for both. A withheld parameter fails without a message, because lack of
    // controls was not the reason.
    if (AssignParam(*table, paramIndex))
        CommitMappingTable(*table);
    else if (m_widget && !IsParamWithheld(paramIndex))
        GUI::GUIUtils::ShowErrorMessage(GetParentWindow(), "Could not map parameter: all controls are already assigned.",
                                        "Parameter Mapping Failed");
}

void CLoadAudioPluginAction::PasteWithMap()
{
    Paste();
    // Whatever Paste did, the list can be applied only to a plug-in that is actually running.
    if (!m_mappingProperty || !GetLoadedPlugin())
        return;
    Serialization::CObjectClipboard objects(System::CClipboard::GetInstance());
    std::list<int32_t> pasted;
    // The counterpart of the writer in Copy. It fills pasted through a reference while PasteObject
    // runs.
    class CListReader : public virtual Serialization::IDeSerialize
    {
    public:
        explicit CListReader(std::list<int32_t>& list) : m_list(list) {}
        bool DeSerialize(const Serialization::IReadDataStream& stream) override
        {
            return CParamsMappingTable::ReadParamsList(stream, m_list);
        }

    private:
        std::list<int32_t>& m_list;
    } reader(pasted);
    if (!objects.PasteObject(reader, CParamsMappingTable::kClipboardListType, nullptr))
        return;
    std::unique_ptr<CParamsMappingTable> table = CopyMappingTable();
    bool complete = true;
    // The parameters get slots in the order they had in the copied table, not necessarily the same
    // slots, since others may be in use. Withheld ones are skipped, and the first one without a
    // control ends the loop.
    for (int32_t param : pasted)
        if (!IsParamWithheld(param) && !AssignParam(*table, param))
        {
            complete = false;
            break;
        }
    // What could be mapped before the controls ran out is kept, and the message comes after it.
    CommitMappingTable(*table);
    if (!complete && m_widget)
        GUI::GUIUtils::ShowErrorMessage(GetParentWindow(),
                                        "Could not map all parameters: all controls are already assigned.",
                                        "Incomplete Parameter Mapping");
}

// Lists the indexes of the parameters that the user may set. If parameter 1 of four is withheld,
// the result is 0, 2, 3, so a position in this list is not a parameter index. Without a plug-in
// the list is empty.
std::vector<int32_t> CLoadAudioPluginAction::GetOfferedParams() const
{
    std::vector<int32_t> offered;
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    for (int32_t p = 0, n = processor ? processor->GetParams().GetCount() : 0; p < n; ++p)
        if (!IsParamWithheld(p))
            offered.push_back(p);
    return offered;
}

GUI::CMenu* CLoadAudioPluginAction::BuildParamsMapMenu(bool& anyMapped)
{
    auto* menu = new GUI::CMenu("Params Map");
    anyMapped = false;
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    menu->AddActionItem(MakeMappingEntry(this, &CMappingAction::MapAllParams, "Map All Params"), true, nullptr);
    const int32_t learn = menu->AddActionItem(
        MakeMappingEntry(this, &CMappingAction::ToggleLearnMode, m_learnMode ? "Learn Mode (On)" : "Learn Mode (Off)"),
        true, nullptr);
    menu->SetItemChecked(learn, m_learnMode);
    menu->AddActionItem(MakeMappingEntry(this, &CMappingAction::ResetAllAssignments, "Reset All Assignments"), true,
                        nullptr);
    menu->AddSeparator();
    const CParamsMappingTable* table = GetMappingTable();
    // Worked out before the processor is asked for, so the caller's check mark is right even when
    // the menu ends early.
    for (int32_t j = 0; table && j < table->GetCount(); ++j)
        anyMapped = anyMapped || (!table->Get(j).IsFree() && table->Get(j).pluginPropIndex == m_pluginInputIndex);
    if (!processor)
        return menu;
    Plugin::IAudioProcessorParams& params = processor->GetParams();
    const std::vector<int32_t> offered = GetOfferedParams();
    const int32_t count = int32_t(offered.size());
    GUI::IMenu* target = menu;
    GUI::CMenu* group = nullptr;
    int32_t groupIndex = -1;
    bool groupChecked = false;
    for (int32_t position = 0; position < count; ++position)
    {
        const int32_t p = offered[size_t(position)];
        const char* name = MappingNameOf(params.Get(p));
        // Groups are counted by position in the offered list and not by parameter index, so
        // withheld parameters leave no short groups. With 41 offered, groups begin at 0, 20 and
        // 40, and the last one holds a single entry.
        if (count >= kMappingParamsPerMenu && position % kMappingParamsPerMenu == 0)
        {
            // A group's check mark is known only after its last entry. It is therefore set when
            // the next group begins, and for the final group after the loop.
            if (group)
                menu->SetItemChecked(groupIndex, groupChecked);
            group = new GUI::CMenu((std::string(name) + " ...").c_str());
            groupIndex = menu->AddSubMenu(group, true);
            groupChecked = false;
            target = group;
        }
        std::string title = name;
        int32_t slot = -1;
        for (int32_t j = 0; table && j < table->GetCount() && slot < 0; ++j)
            if (!table->Get(j).IsFree() && table->Get(j).pluginPropIndex == m_pluginInputIndex &&
                table->Get(j).paramIndex == p)
                slot = j;
        if (slot >= 0)
        {
            DataModel::ICaptureParam* control =
                size_t(slot) < m_mappingParams.size() ? m_mappingParams[size_t(slot)] : nullptr;
            // A mapped parameter shows its control's name. A slot beyond the controls shows its
            // number instead, so slot 9 with eight controls reads "(Assign # 9)".
            title += control ? std::string(" (") + MappingNameOf(*control) + ")"
                             : " (Assign # " + std::to_string(slot) + ")";
        }
        // The command carries the parameter index p and not the position, because
        // ToggleParamMapping works on the plug-in's own numbering.
        const int32_t item =
            target->AddActionItem(MakeMappingIntEntry(this, &CMappingAction::ToggleParamMapping, p, title.c_str()),
                                  true, nullptr);
        target->SetItemChecked(item, slot >= 0);
        groupChecked = groupChecked || slot >= 0;
    }
    if (group)
        menu->SetItemChecked(groupIndex, groupChecked);
    return menu;
}

// MIDI routing ----------------------------------------------------------------------------------------------

GUI::CMenu* CLoadAudioPluginAction::BuildMIDIInputMenu(bool& anyRouted)
{
    // Shows the routes from host ports to this plug-in input: two entries for all ports, then a
    // submenu for each port with its channels. The check marks are read from the table, and the
    // entries change it through RouteMIDIInput.
    auto* menu = new GUI::CMenu("MIDI Input");
    const CMIDIRoutingTable* table = RoutingTableOf(m_routingProperty);
    // Stands in when the property holds no table, so the code below needs no null checks and shows
    // every port as unrouted.
    const CMIDIRoutingTable empty;
    const CMIDIRoutingTable& routes = table ? *table : empty;
    const int32_t ports = int32_t(m_attributes.midiInputPorts.size());
    auto route = [&](int32_t port, int32_t channel) {
        return CMIDIRoutingTable::MIDIConnection(CMIDIRoutingTable::kHostPort, port, CMIDIRoutingTable::kHostedPlugin,
                                                 m_pluginInputIndex, channel);
    };
    // A port counts once, however many of its channels are routed.
    int32_t routedPorts = 0;
    for (int32_t port = 0; port < ports; ++port)
        routedPorts += HasMIDIRoute(routes, route(port, 0), true) ? 1 : 0;
    anyRouted = routedPorts > 0;
    const int32_t none = menu->AddActionItem(MakeMIDIInEntry(this, -1, -1, "None"), true, nullptr);
    menu->SetItemChecked(none, routedPorts == 0);
    const int32_t all = menu->AddActionItem(MakeMIDIInEntry(this, -1, 0, "All Inputs"), true, nullptr);
    // The mark means that each port has some route, not that each one passes all channels. With
    // three ports and two routed, neither this entry nor "None" is marked. The test for ports > 0
    // keeps it unmarked when there are no ports.
    menu->SetItemChecked(all, ports > 0 && routedPorts == ports);
    menu->AddSeparator();
    for (int32_t port = 0; port < ports; ++port)
    {
        auto* portMenu = new GUI::CMenu(m_attributes.midiInputPorts[size_t(port)].c_str());
        const bool routed = HasMIDIRoute(routes, route(port, 0), true);
        const int32_t portNone = portMenu->AddActionItem(MakeMIDIInEntry(this, port, -1, "None"), true, nullptr);
        portMenu->SetItemChecked(portNone, !routed);
        const int32_t allChannels =
            portMenu->AddActionItem(MakeMIDIInEntry(this, port, 0, "All Channels"), true, nullptr);
        // Compared with channel 0 exactly, so a port routed on channel 3 alone leaves this entry
        // unmarked, while the port's submenu is marked.
        portMenu->SetItemChecked(allChannels, HasMIDIRoute(routes, route(port, 0), false));
        portMenu->AddSeparator();
        // Channels start at 1 because 0 already stands for all channels in a route.
        for (int32_t channel = 1; channel <= kMIDIChannels; ++channel)
        {
            const int32_t item = portMenu->AddActionItem(
                MakeMIDIInEntry(this, port, channel, ("Channel " + std::to_string(channel)).c_str()), true, nullptr);
            portMenu->SetItemChecked(item, HasMIDIRoute(routes, route(port, channel), false));
        }
        const int32_t index = menu->AddSubMenu(portMenu, true);
        menu->SetItemChecked(index, routed);
    }
    return menu;
}

GUI::CMenu* CLoadAudioPluginAction::BuildMIDIOutputMenu(bool& anyRouted)
{
    auto* menu = new GUI::CMenu("MIDI Output");
    const CMIDIRoutingTable* table = RoutingTableOf(m_routingProperty);
    const CMIDIRoutingTable empty;
    const CMIDIRoutingTable& routes = table ? *table : empty;
    const int32_t ports = int32_t(m_attributes.midiOutputPorts.size());
    int32_t routedPorts = 0;
    // Filled once and used again for the marks of the single entries, so the table is not searched
    // a second time.
    std::vector<bool> routed;
    for (int32_t port = 0; port < ports; ++port)
    {
        routed.push_back(HasMIDIRoute(routes,
                                      CMIDIRoutingTable::MIDIConnection(CMIDIRoutingTable::kHostedPlugin,
                                                                        m_pluginInputIndex, CMIDIRoutingTable::kHostPort,
                                                                        port, 0),
                                      true));
        routedPorts += routed.back() ? 1 : 0;
    }
    anyRouted = routedPorts > 0;
    const int32_t none = menu->AddActionItem(
        MakeMappingIntEntry(this, &CMappingAction::RouteMIDIOutput, kMIDIOutputNone, "None"), true, nullptr);
    menu->SetItemChecked(none, routedPorts == 0);
    const int32_t all = menu->AddActionItem(
        MakeMappingIntEntry(this, &CMappingAction::RouteMIDIOutput, kMIDIOutputAll, "All Outputs"), true, nullptr);
    menu->SetItemChecked(all, ports > 0 && routedPorts == ports);
    menu->AddSeparator();
    for (int32_t port = 0; port < ports; ++port)
    {
        const int32_t item = menu->AddActionItem(
            MakeMappingIntEntry(this, &CMappingAction::RouteMIDIOutput, port,
                                m_attributes.midiOutputPorts[size_t(port)].c_str()),
            true, nullptr);
        menu->SetItemChecked(item, routed[size_t(port)]);
    }
    return menu;
}

// Decodes the choice bound by MakeMIDIInEntry, applies it to a copy of the table and stores the
// copy only if it changed.
void CLoadAudioPluginAction::RouteMIDIInput(SMIDIInputChoice choice)
{
    if (!m_routingProperty || m_pluginInputIndex < 0)
        return;
    const CMIDIRoutingTable* current = RoutingTableOf(m_routingProperty);
    CMIDIRoutingTable table = current ? *current : CMIDIRoutingTable();
    using Route = CMIDIRoutingTable::MIDIConnection;
    const int32_t ports = int32_t(m_attributes.midiInputPorts.size());
    const int32_t plugin = m_pluginInputIndex;
    bool changed = false;
    if (choice.port < 0)
    {
        // "None" removes this input's routes by passing -1 where a port number would stand. "All
        // Inputs" adds an all-channel route for each port, and the call stands before "|| changed"
        // so that it runs even after an earlier port has changed the table.
        if (choice.channel < 0)
            changed = table.RemoveConnections(
                Route(CMIDIRoutingTable::kHostPort, -1, CMIDIRoutingTable::kHostedPlugin, plugin, 0));
        else
            for (int32_t port = 0; port < ports; ++port)
                changed = table.AddConnection(
                              Route(CMIDIRoutingTable::kHostPort, port, CMIDIRoutingTable::kHostedPlugin, plugin, 0)) ||
                          changed;
    }
    else if (choice.port < ports)
    {
        // A negative channel means removal, not a channel, so the route is built with 0 in its
        // place.
        const Route route(CMIDIRoutingTable::kHostPort, choice.port, CMIDIRoutingTable::kHostedPlugin, plugin,
                          choice.channel < 0 ? 0 : choice.channel);
        // The port's "None" removes and "All Channels" only adds, but a single channel is a
        // switch: choosing it again takes its route away. A channel above kMIDIChannels changes
        // nothing.
        if (choice.channel < 0)
            changed = table.RemoveConnections(route);
        else if (choice.channel == 0)
            changed = table.AddConnection(route);
        else if (choice.channel <= kMIDIChannels)
            changed = HasMIDIRoute(table, route, false) ? table.RemoveConnections(route) : table.AddConnection(route);
    }
    // Returning here keeps a choice that is already in force from making an empty edit.
    if (!changed)
        return;
    m_routingProperty->BeginCapture();
    m_routingProperty->SetValue(table);
    m_routingProperty->EndCapture();
}

// Works like the input side but without channels: each route is built with channel 0. A single
// port switches its route on or off, while the two special values clear the routes or add one for
// each port.
void CLoadAudioPluginAction::RouteMIDIOutput(int32_t port)
{
    if (!m_routingProperty || m_pluginInputIndex < 0)
        return;
    const CMIDIRoutingTable* current = RoutingTableOf(m_routingProperty);
    CMIDIRoutingTable table = current ? *current : CMIDIRoutingTable();
    using Route = CMIDIRoutingTable::MIDIConnection;
    const int32_t ports = int32_t(m_attributes.midiOutputPorts.size());
    const int32_t plugin = m_pluginInputIndex;
    auto route = [&](int32_t index) {
        return Route(CMIDIRoutingTable::kHostedPlugin, plugin, CMIDIRoutingTable::kHostPort, index, 0);
    };
    bool changed = false;
    if (port == kMIDIOutputNone)
        changed = table.RemoveConnections(route(-1));
    else if (port == kMIDIOutputAll)
        for (int32_t index = 0; index < ports; ++index)
            changed = table.AddConnection(route(index)) || changed;
    else if (port >= 0 && port < ports)
        changed = HasMIDIRoute(table, route(port), true) ? table.RemoveConnections(route(port))
                                                         : table.AddConnection(route(port));
    if (!changed)
        return;
    m_routingProperty->BeginCapture();
    m_routingProperty->SetValue(table);
    m_routingProperty->EndCapture();
}

// Audio I/O -------------------------------------------------------------------------------------------------

struct CLoadAudioPluginAction::SAudioIOEdit
{
    // The window edits this map directly, so the two live and die together. Members are destroyed
    // in reverse order, which makes the window go before the map it was given.
    DSP::CProcessorIOMap map;
    std::unique_ptr<CAudioPluginIOWindow> window;
};

// Opens the window on a copy of the value's channel map and returns; FinishAudioIO applies the
// result. A second window is refused while m_ioWindow is set.
void CLoadAudioPluginAction::EditAudioIO()
{
    IAudioPluginPropertyValue* value = GetPluginValue();
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!value || !processor || m_ioWindow)
        return;
    auto edit = std::make_shared<SAudioIOEdit>();
    edit->map = value->GetIOMap();
    auto rounded = [](const DataModel::IConstCaptureParam* param) {
        // Channel counts arrive as parameter values and are made into whole numbers from 0 to
        // 1024. A value of 1.9999 gives 2 and 5000 gives 1024, while a missing parameter, a
        // negative number or NaN gives 0.
        const double count = param ? std::round(param->GetValue()) : 0.0;
        return std::isfinite(count) && count > 0 ? int32_t(std::min(count, 1024.0)) : 0;
    };
    // The larger count is used for both directions, so 2 inputs and 6 outputs give a window with 6
    // and 6.
    const int32_t channels = std::max(rounded(m_connectedInputs), rounded(m_connectedOutputs));
    edit->window = std::make_unique<CAudioPluginIOWindow>(edit->map, *processor, channels, channels);
    const char* customName = m_customNameString ? m_customNameString->GetValue() : nullptr;
    const char* pluginName = value->GetPluginName();
    // The user's own name comes first, then the plug-in's name, and an empty text when both are
    // missing.
    const std::string title =
        std::string(customName && *customName ? customName : (pluginName ? pluginName : "")) + " Audio I/O";
    edit->window->SetTitle(title.c_str());
    // The member keeps map and window alive after this method returns, since the window stays
    // open.
    m_ioEdit = edit;
    m_ioWindow = edit->window.get();
    // The window holds nobody; the edited map is applied when the user confirms it.
    edit->window->ShowOver(m_widget, GUI::TCompletion<bool>(m_dialogs, [this](bool confirmed) { FinishAudioIO(confirmed); }));
}

void CLoadAudioPluginAction::FinishAudioIO(bool confirmed)
{
    // Moved into a local, so the members are clear and a new window can be opened, while the map
    // and the window live until this method ends. This happens on cancel as well.
    std::shared_ptr<SAudioIOEdit> edit = std::move(m_ioEdit);
    m_ioWindow = nullptr;
    if (!edit)
        return;
    const DSP::CProcessorIOMap map = edit->map;
    // The value may have changed while the window was open.
    IAudioPluginPropertyValue* value = GetPluginValue();
    // An unchanged map ends here, so that confirming without an edit does not replace the value.
    if (!confirmed || !value || map == value->GetIOMap())
        return;

    // The present value is not altered in place. Its state is written to memory and read into a
    // new value of the same type, which then gets the new map and takes the slot. A failure at any
    // step returns early and keeps the present value.
    Serialization::CMemDataObject saved;
    if (!value->Serialize(saved))
        return;
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> created(
        static_cast<DataModel::Objects::IDynamicPropertyValue*>(Runtime::CreateObjectOfType(
            value->GetTypeId(), DataModel::Objects::IDynamicPropertyValue::kTypeId)));
    // This is another interface of the same object, which created still owns, so it must not be
    // deleted separately.
    auto* replacement = created ? static_cast<IAudioPluginPropertyValue*>(
                                      created->GetInterface(IAudioPluginPropertyValue::kTypeId))
                                : nullptr;
    if (!replacement)
        return;
    SetupNewValue(*replacement);
    if (!replacement->DeSerialize(saved))
        return;
    // Set after the state has been read, so that a map contained in that state cannot overwrite
    // the new one.
    replacement->SetIOMap(map);
    AssignValue(*replacement);
}

}  // namespace Tarsk::Audio::PluginHost
