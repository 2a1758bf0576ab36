/*
 * Keeps the source a sub-skin shows and the state of its inner model as one value that can be
 * stored, and applies such a value again. The value holds the source kind, the source text and the
 * state, and reads and writes them through data streams. The wrapper links it to the live widget:
 * events mark the cached state as stale and are passed on, and the state is collected when the
 * value is next read. On a restore the stored source is first checked against the policy. After
 * Disconnect, reads return the last cached value and writes do nothing.
 */
#include "skin-ui/elements/SubSkinPersistentData.h"

#include <cstring>
#include <memory>
#include <utility>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/SkinWidgetClasses.h"
#include "core/CStringFunctions.h"
#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"
#include "core/PathInsideRoots.h"
#include "widgets/SkinWidget.h"

// Stored states name the value by its class id and re-create it through the object factory.
template struct Tarsk::Runtime::TStaticFactory<CSubSkinPersistentData, Tarsk::DataModel::Objects::IDynamicPropertyValue>;

using Tarsk::AppEngine::ISubSkinWidget;
using Tarsk::DataModel::Objects::IDynamicPropertyValue;

// ---------------------------------------------------------------------------------------------------
// Value

CSubSkinPersistentData::~CSubSkinPersistentData() = default;

// The pointer is that of this exact class, so the caller must cast the void pointer back to
// CSubSkinPersistentData and not to a base.
void* CSubSkinPersistentData::GetInterface(const char* interfaceId)
{
    return Tarsk::Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

// SetValue uses this to recognise its own kind of value; for any other id the result is null.
const void* CSubSkinPersistentData::GetConstInterface(const char* interfaceId) const
{
    return Tarsk::Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

// The caller owns the copy. The members are copied by hand, so a new one has to be added here as
// well as to both stream methods.
IDynamicPropertyValue* CSubSkinPersistentData::Clone() const
{
    auto* copy = new CSubSkinPersistentData;
    copy->sourceType = sourceType;
    copy->source = source;
    copy->state = state;
    return copy;
}

bool CSubSkinPersistentData::Serialize(Tarsk::Serialization::IWriteDataStream& stream) const
{
    // A kind other than 0 or 1 has no name in the stream: "srcType" is left out and the result is
    // false, but the source and state are still written.
    bool ok = sourceType == 0 || sourceType == 1;
    if (ok)
        ok = stream.WriteString("srcType", sourceType == 0 ? "file" : "string");
    // The write stands before "&& ok" so that an earlier failure does not skip it.
    ok = stream.WriteString("src", source.GetCString() ? source.GetCString() : "") && ok;
    ok = stream.WriteObject("state", state) && ok;
    return ok;
}

bool CSubSkinPersistentData::DeSerialize(const Tarsk::Serialization::IReadDataStream& stream)
{
    char* type = nullptr;
    // A missing or unknown kind leaves sourceType as it was and does not make the read fail.
    if (stream.ReadString("srcType", type))
    {
        std::unique_ptr<char[]> owned(type);
        if (type && std::strcmp(type, "file") == 0)
            sourceType = 0;
        else if (type && std::strcmp(type, "string") == 0)
            sourceType = 1;
    }
    char* text = nullptr;
    const bool readSource = stream.ReadString("src", text);
    if (readSource)
    {
        // The stream hands over an allocated array, which this frees at the end of the block,
        // after the text has been copied.
        std::unique_ptr<char[]> owned(text);
        source = text ? text : "";
    }
    // Read into a variable first: inside the condition below, a missing source would skip the
    // state.
    const bool readState = stream.ReadObject("state", state);
    // An incremental stream may leave parts out, and the members then keep their values. With
    // "src" but no "state", a full stream gives false and an incremental one true.
    return (readSource && readState) || stream.IsIncremental();
}

// ---------------------------------------------------------------------------------------------------
// Wrapper

CSubSkinPersistentWrapper::CSubSkinPersistentWrapper(ISubSkinWidget& subSkin, SRestorePolicy policy)
    : m_subSkin(&subSkin),
      m_sourceListener(this, &CSubSkinPersistentWrapper::OnSourceChanged),
      m_markupListener(this, &CSubSkinPersistentWrapper::OnSourceChanged),
      m_stateListener(this, &CSubSkinPersistentWrapper::OnSubSkinStateChanged),
      m_loadedListener(this, &CSubSkinPersistentWrapper::OnSubSkinStateChanged),
      m_policy(std::move(policy))
{
    subSkin.GetSourceChangedEvent().AddListener(&m_sourceListener);
    subSkin.GetMarkupChangedEvent().AddListener(&m_markupListener);
    subSkin.GetLoadedChangedEvent().AddListener(&m_loadedListener);
    // Remembered so that Disconnect removes the listener from the same event it was added to. It
    // is null when there is no inner model yet.
    m_stateEvent = InnerStateEvent();
    if (m_stateEvent)
        m_stateEvent->AddListener(&m_stateListener);
    // The cached state gets the inner model's value factory when the whole path to that model
    // exists; otherwise it is left as constructed.
    if (Tarsk::AppEngine::ISkinWidget* skin = subSkin.GetSkinWidget())
        if (Tarsk::AppEngine::ISkinUI* data = skin->GetSkinData())
            if (Tarsk::AppEngine::ISkinModel* model = data->GetModel())
                m_value.state.SetPropertyValueFactory(model->GetPropertyValueFactory());
}

CSubSkinPersistentWrapper::~CSubSkinPersistentWrapper()
{
    // The listeners are members of this object, so they must leave the events before they are
    // destroyed.
    Disconnect();
}

Tarsk::Core::IEventProvider* CSubSkinPersistentWrapper::InnerStateEvent() const
{
    Tarsk::AppEngine::ISkinWidget* skin = m_subSkin ? m_subSkin->GetSkinWidget() : nullptr;
    Tarsk::AppEngine::ISkinUI* data = skin ? skin->GetSkinData() : nullptr;
    Tarsk::AppEngine::ISkinModel* model = data ? data->GetModel() : nullptr;
    return model ? model->GetStateChangedEvent() : nullptr;
}

void CSubSkinPersistentWrapper::Disconnect()
{
    // A null m_subSkin marks the wrapper as disconnected, which makes a second call harmless, such
    // as the one from the destructor.
    if (!m_subSkin)
        return;
    Tarsk::Core::ICommand* source = &m_sourceListener;
    m_subSkin->GetSourceChangedEvent().RemoveListener(source, false);
    Tarsk::Core::ICommand* markup = &m_markupListener;
    m_subSkin->GetMarkupChangedEvent().RemoveListener(markup, false);
    Tarsk::Core::ICommand* loaded = &m_loadedListener;
    m_subSkin->GetLoadedChangedEvent().RemoveListener(loaded, false);
    // This event belongs to the inner model, so it must be released while the sub-skin still holds
    // that model.
    if (m_stateEvent)
    {
        Tarsk::Core::ICommand* state = &m_stateListener;
        m_stateEvent->RemoveListener(state, false);
        m_stateEvent = nullptr;
    }
    m_subSkin = nullptr;
}

// Does not mark the state stale: GetValue reads the source afresh on each call while connected.
void CSubSkinPersistentWrapper::OnSourceChanged()
{
    m_valueChangedEvent.Notify();
}

void CSubSkinPersistentWrapper::OnSubSkinStateChanged()
{
    // While a restore runs the sub-skin is being given the restored state: SetValue marks it stale itself.
    if (!m_writing)
        m_stateStale = true;
    // Listeners are told even during a restore; just the stale mark is held back.
    m_valueChangedEvent.Notify();
}

// Returns a reference to the cache, which a later call may overwrite; a caller that wants to keep
// the value must clone it.
const IDynamicPropertyValue& CSubSkinPersistentWrapper::GetValue() const
{
    if (!m_subSkin)
        return m_value;
    // Saving waits until someone reads, so a run of many changes costs one SaveState instead of
    // one for each event.
    if (m_stateStale)
    {
        m_subSkin->SaveState(m_value.state);
        m_stateStale = false;
    }
    m_value.sourceType = int32_t(m_subSkin->GetSourceKind());
    const char* source =
        m_subSkin->GetSourceKind() == ISubSkinWidget::kMarkup ? m_subSkin->GetInnerMarkup() : m_subSkin->GetSourcePath();
    m_value.source = source ? source : "";
    return m_value;
}

bool CSubSkinPersistentWrapper::MayRestore(const CSubSkinPersistentData& data) const
{
    const char* text = data.source.GetCString() ? data.source.GetCString() : "";
    std::string refusal;
    // The comparison is exact, character by character. An element without inline markup therefore
    // accepts no stored markup but the empty text.
    if (data.sourceType == ISubSkinWidget::kMarkup)
    {
        // Inline markup may carry scripts: only the element's own is taken back.
        if (m_policy.elementMarkup != text)
            refusal = "Stored sub-skin markup differs from the element's own; the element's source is restored.";
    }
    else if (*text)
    {
        Tarsk::System::CFilePath resolved;
        // A relative path is taken from the base folder, and links are resolved before the
        // comparison with the roots. An empty file source skips this test, as it names no file.
        if (!Tarsk::System::ResolvePathInsideRoots(text, m_policy.baseFolder.empty() ? nullptr
                                                                                       : m_policy.baseFolder.c_str(),
                                                   m_policy.roots, false, resolved,
                                                   Tarsk::System::ELinkRule::kResolveLinks))
            refusal = std::string("Stored sub-skin file is not inside the skin folders: ") + text +
                      "; the element's source is restored.";
    }
    if (refusal.empty())
        return true;
    if (m_policy.log)
        m_policy.log->AddMessage(Tarsk::Core::IMessageLog::kWarning, refusal.c_str());
    return false;
}

void CSubSkinPersistentWrapper::SetValue(const IDynamicPropertyValue& value)
{
    if (!m_subSkin)
        return;
    // Loading raises the loaded and state events while LoadSkin still runs; the flag keeps
    // OnSubSkinStateChanged from marking the state stale halfway through.
    m_writing = true;
    const auto* data = static_cast<const CSubSkinPersistentData*>(value.GetConstInterface(CSubSkinPersistentData::kTypeId));
    // These defaults stand when the value is of another class or is refused: the file kind, the
    // element's "src" text and an empty state, so that no stored values reach a skin they were not
    // saved from.
    uint32_t kind = ISubSkinWidget::kFile;
    std::string source = m_policy.elementSource;
    Tarsk::AppEngine::CModelState state;
    if (data && MayRestore(*data))
    {
        kind = data->sourceType == 1 ? ISubSkinWidget::kMarkup : ISubSkinWidget::kFile;
        source = data->source.GetCString() ? data->source.GetCString() : "";
        state = data->state;
    }
    // Done after the choice above, so that the stored and the empty state alike get the inner
    // model's factory.
    if (Tarsk::AppEngine::ISkinWidget* skin = m_subSkin->GetSkinWidget())
        if (Tarsk::AppEngine::ISkinUI* skinData = skin->GetSkinData())
            if (Tarsk::AppEngine::ISkinModel* model = skinData->GetModel())
                state.SetPropertyValueFactory(model->GetPropertyValueFactory());
    // Source and state go in together, so that the values are applied to the skin they belong to
    // and not to the one shown before.
    m_subSkin->LoadSkin(source.c_str(), kind, &state);
    // The restored state is the sub-skin's now; the next save reads it again.
    m_stateStale = true;
    m_writing = false;
}

// Captures are not counted: begin, begin, end gives one begin event and one end event, and the
// first end closes the capture.
void CSubSkinPersistentWrapper::BeginCapture()
{
    if (m_captured)
        return;
    m_captured = true;
    m_beginCaptureEvent.Notify();
}

void CSubSkinPersistentWrapper::EndCapture()
{
    // An end without a begin is dropped, so listeners see the two events strictly in turn.
    if (!m_captured)
        return;
    m_captured = false;
    m_endCaptureEvent.Notify();
}
