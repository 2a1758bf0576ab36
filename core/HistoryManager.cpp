/*
 * Steps one context object through a list of snapshots, with m_current marking the one that
 * matches it. SaveState serializes the context against the current snapshot, cuts off what lies
 * after it and appends the new one; Undo and Redo move the mark by one and let Restore feed the
 * neighbour back into the context. m_restoring blocks saving, stepping and clearing while that
 * runs. Each snapshot points to its predecessor as base without owning it, so a removal at the
 * front must unlink the new first one.
 */
#include "core/HistoryManager.h"

#include "core/IncrementalMemDataObject.h"

namespace Tarsk::Serialization
{

CIncrementalHistoryManager::CIncrementalHistoryManager(ISerializable* context) : m_context(context)
{
    m_attributes.SetValue(kApplicativeContext, "Undo");
}

CIncrementalHistoryManager::~CIncrementalHistoryManager()
{
    // Lifts the guard, because ClearHistory returns at once while m_restoring is set.
    m_restoring = false;
    ClearHistory();
}

bool CIncrementalHistoryManager::CanRedo() const
{
    // With three snapshots, current 1 gives 2 < 3 and so true; current 2 gives false.
    return HasCurrent() && m_current + 1 < static_cast<int32_t>(m_states.size());
}

bool CIncrementalHistoryManager::CanUndo() const { return HasCurrent() && m_current > 0; }

bool CIncrementalHistoryManager::IsRestoring() const { return m_restoring; }

Core::IEventProvider& CIncrementalHistoryManager::GetRedoStateChangedEvent() { return m_redoStateChanged; }
Core::IEventProvider& CIncrementalHistoryManager::GetUndoStateChangedEvent() { return m_undoStateChanged; }
Core::IEventProvider& CIncrementalHistoryManager::GetStateSavedEvent() { return m_stateSaved; }

void CIncrementalHistoryManager::SetMaxDepth(int32_t maxDepth) { m_maxDepth = maxDepth < -1 ? -1 : maxDepth; }

void CIncrementalHistoryManager::SetIncremental(bool incremental) { m_incrementalRestore = incremental; }

const CIncrementalMemDataObject* CIncrementalHistoryManager::GetSnapshot(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_states.size()))
        return nullptr;
    return m_states[static_cast<size_t>(index)].get();
}

void CIncrementalHistoryManager::SaveState()
{
    if (m_restoring)
        return;
    // Both are read before the list changes, so that the end of the method can tell whether an
    // answer flipped.
    const bool hadRedo = CanRedo();
    const bool hadUndo = CanUndo();
    if (!m_context || m_maxDepth == 0)
        return;

    // The raw pointer stays valid when m_states grows, since the vector moves its unique_ptrs and
    // not the snapshots.
    const CIncrementalMemDataObject* base = HasCurrent() ? m_states[static_cast<size_t>(m_current)].get() : nullptr;
    auto snapshot = std::make_unique<CIncrementalMemDataObject>(base, false, &m_attributes);
    // A failed write still leaves a snapshot of what was written.
    m_context->Serialize(*snapshot);
    // Leaving before the redo steps are cut means that a save without a change keeps them.
    if (snapshot->IsUnchanged())
        return;

    // The redo steps go.
    while (static_cast<int32_t>(m_states.size()) > m_current + 1)
        m_states.pop_back();

    m_states.push_back(std::move(snapshot));
    m_current = static_cast<int32_t>(m_states.size()) - 1;

    // With a limit of 3, a fourth snapshot drops the oldest: the size goes from 4 to 3 and
    // m_current from 3 to 2. The new first one loses its base pointer, which would otherwise refer
    // to the erased snapshot; its values stay, being held by counted records.
    while (m_maxDepth > 0 && static_cast<int32_t>(m_states.size()) > m_maxDepth)
    {
        m_states.erase(m_states.begin());
        --m_current;
        m_states.front()->SetBase(nullptr);
    }

    m_stateSaved.Notify();
    if (!hadUndo && CanUndo())
        m_undoStateChanged.Notify();
    if (hadRedo)
        m_redoStateChanged.Notify();
}

void CIncrementalHistoryManager::UpdateCurrentState()
{
    if (m_restoring || !m_context)
        return;
    if (!HasCurrent())
    {
        SaveState();
        return;
    }
    // Rewritten in place, so that the base pointer of a following snapshot still refers to a live
    // object.
    CIncrementalMemDataObject& current = *m_states[static_cast<size_t>(m_current)];
    current.Clear();
    // Clear leaves the snapshot marked as changed; this rearms the mark for a new comparison with
    // its base.
    current.ResetUnchanged();
    m_context->Serialize(current);
}

void CIncrementalHistoryManager::Restore(int32_t from, int32_t to)
{
    const CIncrementalMemDataObject& left = *m_states[static_cast<size_t>(from)];
    const CIncrementalMemDataObject& target = *m_states[static_cast<size_t>(to)];
    // Moved before the context reads, so code called from DeSerialize already gets the new answers
    // from CanUndo and CanRedo.
    m_current = to;
    if (m_incrementalRestore)
    {
        CIncrementalMemDataObject differences(&m_attributes);
        if (left.GetDifferences(target, differences))
        {
            m_context->DeSerialize(differences);
            return;
        }
        // Neighbours are always base and derived; should that ever not hold, the whole snapshot
        // is the safe way back.
    }
    m_context->DeSerialize(target);
}

void CIncrementalHistoryManager::Undo()
{
    if (m_restoring || !CanUndo() || !m_context)
        return;
    const bool hadRedo = CanRedo();
    m_restoring = true;
    Restore(m_current, m_current - 1);
    // From index 1 of two snapshots, undo goes to 0: CanUndo turns false and CanRedo true, so both
    // events fire. m_restoring is still set then, so a SaveState called by a listener does
    // nothing.
    if (!CanUndo())
        m_undoStateChanged.Notify();
    if (!hadRedo)
        m_redoStateChanged.Notify();
    m_restoring = false;
}

void CIncrementalHistoryManager::Redo()
{
    if (m_restoring || !CanRedo() || !m_context)
        return;
    const bool hadUndo = CanUndo();
    m_restoring = true;
    Restore(m_current, m_current + 1);
    if (!CanRedo())
        m_redoStateChanged.Notify();
    if (!hadUndo)
        m_undoStateChanged.Notify();
    m_restoring = false;
}

void CIncrementalHistoryManager::ClearHistory()
{
    if (m_restoring)
        return;
    // Destroying a snapshot releases its records and does not follow its base pointer, so the
    // oldest can go before those built on it.
    const bool hadRedo = CanRedo();
    const bool hadUndo = CanUndo();
    // Oldest first; shared values live on in later snapshots until their last holder goes.
    for (auto& state : m_states)
        state.reset();
    m_states.clear();
    m_current = -1;
    if (hadRedo)
        m_redoStateChanged.Notify();
    if (hadUndo)
        m_undoStateChanged.Notify();
}

}  // namespace Tarsk::Serialization
