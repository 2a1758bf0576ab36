/*
 * Presents a VST3 edit controller's parameters to the data model, with plain values on the model
 * side, normalized values on the plug-in side and the controller doing the conversions. The
 * collection takes a reference on the controller, lists the parameters once, fills the mirror and
 * the id lookups, then creates parameter objects that point into the mirror. A host-side set goes
 * from the object to its mirror slot and then to the controller. An edit made in the plug-in
 * enters through the collection, which updates the mirror before it notifies. After Detach, value
 * queries give 0 and sets do nothing.
 */
#include "hosting/vst3/VST3HostParams.h"

#include <algorithm>
#include <cstring>

#include "datamodel/ParamValueHelpers.h"
#include "hosting/HostedPluginLimits.h"
#include "hosting/HostedText.h"
#include "hosting/vst3/VST3Utilities.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// The descriptor's converter as a separate object, for callers that keep a clone.
class CValueToTextForwarder : public virtual DataModel::Objects::IParamValueToText
{
public:
    explicit CValueToTextForwarder(const DataModel::Objects::IParamValueToText& target) : m_target(target) {}
    void ValueToText(char** text, double value) const override { m_target.ValueToText(text, value); }
    bool TextToValue(const char* text, double* value) const override { return m_target.TextToValue(text, value); }
    // Passes on the target and not itself, so a clone of a clone refers straight to the descriptor
    // and stays usable after the first clone is deleted.
    IParamValueToText* Clone() const override { return new CValueToTextForwarder(m_target); }

private:
    const DataModel::Objects::IParamValueToText& m_target;
};

// The terminating zero is copied too, so an empty text gives a one-byte array and not null. The
// array comes from new[], so its owner must free it with delete[].
char* CopyToArray(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
}  // namespace

// ---- position mapper

double CVST3HostParamAdapter::CVST3PositionMapper::ValueToPosition(double value) const
{
    return m_owner.ToNormalized(value);
}

double CVST3HostParamAdapter::CVST3PositionMapper::PositionToValue(double position) const
{
    return m_owner.ToPlain(position);
}

double CVST3HostParamAdapter::ToNormalized(double plainValue) const
{
    // The pointer is loaded once, so the check and the call see the same value even if Detach
    // stores null in between. It carries no reference of its own: the collection's must last
    // through the call.
    IEditController* controller = GetController();
    if (!controller)
        return 0.0;
    return m_guard.Ask("IEditController::plainParamToNormalized", 0.0,
                       [&] { return controller->plainParamToNormalized(m_info.id, plainValue); });
}

double CVST3HostParamAdapter::ToPlain(double normalizedValue) const
{
    IEditController* controller = GetController();
    if (!controller)
        return 0.0;
    return m_guard.Ask("IEditController::normalizedParamToPlain", 0.0,
                       [&] { return controller->normalizedParamToPlain(m_info.id, normalizedValue); });
}

// ---- descriptor

uint32_t CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetType() const
{
    // The step count is the number of steps between values, one less than the number of values: 1
    // is an on/off switch, 3 gives four values and an integer type. Zero, a continuous parameter,
    // falls through to real.
    const int32 steps = m_owner.GetParameterInfo().stepCount;
    if (steps == 1)
        return DataModel::Objects::kParamTypeBoolean;
    return steps >= 2 ? DataModel::Objects::kParamTypeInteger : DataModel::Objects::kParamTypeReal;
}

double CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetMin() const
{
    // The ends of the plain range are the conversions of normalized 0 and 1, asked for on each
    // call. A controller that maps 0..1 to -60..12 gives a minimum of -60 here.
    return m_owner.ToPlain(0.0);
}

double CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetDefault() const
{
    return m_owner.ToPlain(m_owner.GetParameterInfo().defaultNormalizedValue);
}

double CVST3HostParamAdapter::CVST3ParamInfoAdapter::GetMax() const
{
    return m_owner.ToPlain(1.0);
}

// The controller's own wording comes first. If it does not answer kResultOk, or the guard hands
// back the kResultFalse fallback, the text is formatted from the type and the plain value instead.
void CVST3HostParamAdapter::CVST3ParamInfoAdapter::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    *text = nullptr;
    IEditController* controller = m_owner.GetController();
    if (!controller)
        return;
    PluginHost::CHostedText16 string;
    const ParamID id = m_owner.GetID();
    const double normalized = m_owner.ToNormalized(value);
    if (m_owner.GetGuard().Ask(
            "IEditController::getParamStringByValue", kResultFalse,
            [&] { return controller->getParamStringByValue(id, normalized, string.Get()); }) == kResultOk)
    {
        *text = CopyToArray(UTF16ToUTF8(string.Get(), 128));
        return;
    }
    DataModel::Objects::FormatParamValue(text, GetType(), value);
}

// The controller answers in normalized form, which is converted to plain for the caller. The
// output is written only on success, so after false it still holds what the caller put there.
bool CVST3HostParamAdapter::CVST3ParamInfoAdapter::TextToValue(const char* text, double* value) const
{
    IEditController* controller = m_owner.GetController();
    if (!controller || !text || !value)
        return false;
    // The plug-in reads the text, and may write into it: a zero-filled text buffer.
    PluginHost::CHostedText16 string;
    const std::u16string typed = UTF8ToUTF16(text);
    // At most one unit less than the buffer holds is copied, which leaves a zero at the end. A
    // longer text is cut, not rejected.
    std::copy_n(typed.begin(), std::min(typed.size(), PluginHost::kHostedTextUnits - 1), string.Get());
    ParamValue normalized = 0;
    const ParamID id = m_owner.GetID();
    if (m_owner.GetGuard().Ask(
            "IEditController::getParamValueByString", kResultFalse,
            [&] { return controller->getParamValueByString(id, string.Get(), normalized); }) != kResultOk)
        return false;
    *value = m_owner.ToPlain(normalized);
    return true;
}

DataModel::Objects::IParamValueToText* CVST3HostParamAdapter::CVST3ParamInfoAdapter::Clone() const
{
    return new CValueToTextForwarder(*this);
}

void CVST3HostParamAdapter::CVST3ParamInfoAdapter::LoadInfo()
{
    IEditController* controller = m_owner.GetController();
    // Written where an overlong text stays in our memory, then taken with every text within its field.
    PluginHost::THostedRecord<ParameterInfo> answer;
    if (controller)
        m_owner.m_guard.Run("IEditController::getParameterInfo",
                            [&] { controller->getParameterInfo(m_owner.m_index, answer.Get()); });
    // This record supplies the id for the conversions and value calls, so it has to be filled
    // before them.
    ParameterInfo& info = m_owner.m_info;
    info = answer.Get();
    // The last of the 128 units is forced to zero in each text, so the conversions below stop
    // inside the field even when the plug-in filled it completely.
    info.title[127] = 0;
    info.shortTitle[127] = 0;
    info.units[127] = 0;
    m_name = UTF16ToUTF8(info.title).c_str();
    m_comment = m_name;
    m_unit = UTF16ToUTF8(info.units).c_str();
}

// ---- parameter

CVST3HostParamAdapter::CVST3HostParamAdapter(IEditController* controller, int32_t index,
                                             std::atomic<double>* valueSlot,
                                             PluginHost::CHostedPluginGuard& guard)
    : m_guard(guard), m_index(index), m_controller(controller), m_descriptor(*this), m_valueSlot(valueSlot)
{
    // Done in the body, when the guard, index and controller that LoadInfo reads are set. Until
    // then the id is 0, and a conversion would ask about the wrong parameter.
    m_descriptor.LoadInfo();
}

double CVST3HostParamAdapter::GetValue() const
{
    IEditController* controller = GetController();
    if (!controller)
        return 0.0;
    return ToPlain(m_guard.Ask("IEditController::getParamNormalized", 0.0,
                               [&] { return controller->getParamNormalized(m_info.id); }));
}

void CVST3HostParamAdapter::SetValue(double plainValue)
{
    IEditController* controller = GetController();
    if (!controller || m_guard.IsRefused())
        return;
    const double normalized = ToNormalized(plainValue);
    // An exactly equal value ends the call without a write or a notification. The fallback is the
    // wanted value itself, so a query that fails also counts as unchanged.
    if (m_guard.Ask("IEditController::getParamNormalized", normalized,
                    [&] { return controller->getParamNormalized(m_info.id); }) == normalized)
        return;
    if (std::atomic<double>* slot = m_valueSlot.load())
        slot->store(normalized, std::memory_order_relaxed);
    // Raised around the call so that a plug-in reporting the same change back stays silent: the
    // count goes 0 to 1 here, the nested report makes it 2 and skips its notification, and the
    // call after the decrement sends a single one.
    ++m_hostSetCount;
    m_guard.Run("IEditController::setParamNormalized",
                [&] { controller->setParamNormalized(m_info.id, normalized); });
    --m_hostSetCount;
    NotifyValueChanged();
}

void CVST3HostParamAdapter::SetRawValue(double plainValue)
{
    IEditController* controller = GetController();
    if (!controller || m_guard.IsRefused())
        return;
    const double normalized = ToNormalized(plainValue);
    if (std::atomic<double>* slot = m_valueSlot.load())
        slot->store(normalized, std::memory_order_relaxed);
    // An echo from the plug-in is silenced as in SetValue, but no notification follows.
    ++m_hostSetCount;
    m_guard.Run("IEditController::setParamNormalized",
                [&] { controller->setParamNormalized(m_info.id, normalized); });
    --m_hostSetCount;
}

void CVST3HostParamAdapter::OnPluginEdit() { NotifyValueChanged(); }

void CVST3HostParamAdapter::NotifyValueChanged()
{
    // Only the step from 0 to 1 notifies. A listener that sets this parameter again from inside
    // the notification finds the count at 1, so its value is written but no nested notification
    // starts.
    if (++m_hostSetCount == 1)
        m_valueChanged.Notify();
    --m_hostSetCount;
}

void CVST3HostParamAdapter::BeginCapture()
{
    // Captures do not nest: the exchange lets only the change from 0 to 1 notify, so two begins
    // followed by one end give one begin event and one end event.
    if (m_captured.exchange(1) == 0)
        m_beginCapture.Notify();
}

void CVST3HostParamAdapter::EndCapture()
{
    if (m_captured.exchange(0) == 1)
        m_endCapture.Notify();
}

void CVST3HostParamAdapter::Detach()
{
    m_controller.store(nullptr);
    m_valueSlot.store(nullptr);
}

// ---- collection

CVST3HostParamsAdapter::CVST3HostParamsAdapter(IEditController* controller,
                                               PluginHost::CHostedPluginGuard* guard)
    : m_ownGuard(guard ? nullptr : std::make_unique<PluginHost::CHostedPluginGuard>()),
      m_guard(guard ? guard : m_ownGuard.get()),
      m_controller(controller)
{
    if (!controller)
        return;
    controller->addRef();
    // The destructor does not run when a constructor throws, so the reference taken above has to
    // be given back here.
    try
    {
        Read(controller);
    }
    catch (...)
    {
        // A controller that throws while it is listed keeps no reference of ours.
        Detach();
        throw;
    }
}

void CVST3HostParamsAdapter::Read(IEditController* controller)
{
    // Listed while the plug-in is created: what it throws here refuses it at its creation.
    m_declaredCount = controller->getParameterCount();
    // A controller declaring more than can be hosted is refused: none of its parameters is read.
    const int32 count = m_declaredCount > PluginHost::kMaxHostedParameters ? 0 : std::max<int32>(m_declaredCount, 0);
    // Allocated once at full size, because the parameter objects keep pointers to their slots and
    // a reallocation would leave those dangling.
    m_mirror.reset(new std::atomic<double>[static_cast<size_t>(count)]);
    m_ids.assign(static_cast<size_t>(count), kUnreadableID);
    int32_t lastAutomatable = -1;
    for (int32 i = 0; i < count; ++i)
    {
        m_mirror[i].store(0.0);
        PluginHost::THostedRecord<ParameterInfo> answer;
        // An unreadable parameter keeps its index, with kUnreadableID as its id and 0 in the
        // mirror, so later indices still match the controller's.
        if (controller->getParameterInfo(i, answer.Get()) != kResultOk)
            continue;
        const ParameterInfo& info = answer.Get();
        if (info.flags & ParameterInfo::kCanAutomate)
        {
            // If an id occurs twice, the later index replaces the earlier one.
            m_automatable[info.id] = i;
            lastAutomatable = i;
        }
        m_byId[info.id] = i;
        m_ids[i] = info.id;
        m_mirror[i].store(controller->getParamNormalized(info.id));
    }
    // Objects are made for each index up to the last automatable one, gaps included, so an
    // object's index equals the controller's. With ten parameters of which 0, 3 and 6 are
    // automatable, 0 to 6 get objects and 7 to 9 have only mirror slots. With none automatable the
    // size is -1 + 1 = 0.
    m_params.reserve(static_cast<size_t>(lastAutomatable + 1));
    for (int32_t i = 0; i <= lastAutomatable; ++i)
        m_params.push_back(std::make_unique<CVST3HostParamAdapter>(controller, i, &m_mirror[i], *m_guard));
}

CVST3HostParamsAdapter::~CVST3HostParamsAdapter() { Detach(); }

int32_t CVST3HostParamsAdapter::IndexOfAutomatable(ParamID id) const
{
    auto it = m_automatable.find(id);
    return it == m_automatable.end() ? -1 : it->second;
}

int32_t CVST3HostParamsAdapter::IndexOf(ParamID id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? -1 : it->second;
}

void CVST3HostParamsAdapter::OnPluginPerformEdit(ParamID id, double normalizedValue)
{
    const int32_t index = IndexOf(id);
    // The mirror follows edits of any readable parameter, while the notification below is for
    // automatable ones. Writing first lets a listener find the new value in the mirror.
    if (index >= 0)
        SetMirrorValue(index, normalizedValue);
    const int32_t automatable = IndexOfAutomatable(id);
    // The lookup is filled before the objects are created, so an id may be known while its object
    // does not exist yet.
    if (automatable >= 0 && automatable < GetCount())
        m_params[automatable]->OnPluginEdit();
}

void CVST3HostParamsAdapter::Detach()
{
    // The objects drop their pointers before the release, which may destroy the controller.
    // Clearing the member afterwards keeps a second call, such as the destructor's, from releasing
    // twice.
    for (auto& param : m_params)
        param->Detach();
    if (m_controller)
    {
        m_controller->release();
        m_controller = nullptr;
    }
}

}  // namespace Tarsk::Audio::VST3Host
