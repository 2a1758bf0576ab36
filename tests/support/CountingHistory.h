#pragma once
// A history that only counts the steps it is asked to record (and the updates of its present step), for
// tests of what records them.

#include "core/EventProvider.h"
#include "core/HistoryManager.h"

namespace TarskTest
{

class CCountingHistory : public virtual Tarsk::Serialization::IHistoryManager
{
public:
    bool CanRedo() const override { return false; }
    bool CanUndo() const override { return steps > 0; }
    void Redo() override {}
    void Undo() override {}
    void SaveState() override { ++steps; }
    void UpdateCurrentState() override { ++updates; }
    void ClearHistory() override { steps = 0; }
    bool IsRestoring() const override { return restoring; }
    Tarsk::Core::IEventProvider& GetRedoStateChangedEvent() override { return m_redo; }
    Tarsk::Core::IEventProvider& GetUndoStateChangedEvent() override { return m_undo; }

    int steps = 0;
    int updates = 0;
    bool restoring = false;

private:
    Tarsk::Core::CEventProvider m_redo;
    Tarsk::Core::CEventProvider m_undo;
};

}  // namespace TarskTest
