#pragma once
// Undo and redo over one serializable object (the applicative context): its complete state is
// recorded as a chain of incremental snapshots, each written against the one before it, so that a
// step costs memory only for what changed and a save that changed nothing is dropped.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DataStream.h"
#include "core/EventProvider.h"
#include "core/NamedAttributes.h"

namespace Tarsk::Serialization
{

class CIncrementalMemDataObject;

class IHistoryManager
{
public:
    virtual bool CanRedo() const = 0;
    virtual bool CanUndo() const = 0;
    virtual void Redo() = 0;
    virtual void Undo() = 0;
    // Records the context's present state as a new step after the current one. Call once after
    // each completed change, never while IsRestoring.
    virtual void SaveState() = 0;
    // Rewrites the current step from the context's present state (no new step).
    virtual void UpdateCurrentState() = 0;
    virtual void ClearHistory() = 0;
    // True while Undo or Redo applies a snapshot to the context.
    virtual bool IsRestoring() const = 0;
    // Notified when CanRedo / CanUndo may have changed.
    virtual Core::IEventProvider& GetRedoStateChangedEvent() = 0;
    virtual Core::IEventProvider& GetUndoStateChangedEvent() = 0;
    virtual ~IHistoryManager() {}
};

// Every snapshot is written with the context "ApplicativeContext" = "Undo". Listeners are called
// synchronously from the operation that changed the state. While a restore runs, the history
// ignores requests to change itself (a context reacting to its own restore must not record steps
// nor drop the snapshot being read).
class CIncrementalHistoryManager : public virtual IHistoryManager
{
public:
    explicit CIncrementalHistoryManager(ISerializable* context);
    ~CIncrementalHistoryManager() override;

    CIncrementalHistoryManager(const CIncrementalHistoryManager&) = delete;
    CIncrementalHistoryManager& operator=(const CIncrementalHistoryManager&) = delete;

    bool CanRedo() const override;
    bool CanUndo() const override;
    void Redo() override;
    void Undo() override;
    void SaveState() override;
    void UpdateCurrentState() override;
    void ClearHistory() override;
    bool IsRestoring() const override;
    Core::IEventProvider& GetRedoStateChangedEvent() override;
    Core::IEventProvider& GetUndoStateChangedEvent() override;

    // Notified after every stored snapshot.
    virtual Core::IEventProvider& GetStateSavedEvent();

    // -1: no limit; 0: record nothing; n: keep at most n snapshots (the present state and n - 1
    // undo steps). Applies from the next SaveState. Values below -1 mean no limit.
    void SetMaxDepth(int32_t maxDepth);
    int32_t GetMaxDepth() const { return m_maxDepth; }
    // On: Undo and Redo hand the context only the values that differ between the two snapshots
    // (an incremental stream); off: the whole target snapshot.
    void SetIncremental(bool incremental);
    bool IsIncremental() const { return m_incrementalRestore; }

    int32_t GetCount() const { return static_cast<int32_t>(m_states.size()); }
    // Position of the current snapshot, oldest first; -1 when there is none.
    int32_t GetCurrentIndex() const { return m_current; }
    const CIncrementalMemDataObject* GetSnapshot(int32_t index) const;

private:
    bool HasCurrent() const { return m_current >= 0; }
    void Restore(int32_t from, int32_t to);

    std::vector<std::unique_ptr<CIncrementalMemDataObject>> m_states;  // oldest first
    int32_t m_current = -1;
    ISerializable* m_context;  // not owned
    Core::CEventProvider m_undoStateChanged;
    Core::CEventProvider m_redoStateChanged;
    Core::CEventProvider m_stateSaved;
    Containers::CNamedAttributes m_attributes;
    int32_t m_maxDepth = -1;
    bool m_incrementalRestore = false;
    bool m_restoring = false;
};

}  // namespace Tarsk::Serialization
