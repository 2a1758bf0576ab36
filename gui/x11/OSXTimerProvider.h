#pragma once
// Periodic commands on the user-interface thread's run loop. Timers fire in every loop mode, so they
// keep running inside message boxes, modal dialogs and mouse tracking.

#include <unordered_map>

#include "core/TimerProvider.h"
#include "gui/x11/X11EventLoop.h"

namespace Tarsk::GUI
{

class COSXTimerProvider : public virtual Tarsk::System::ITimerProvider
{
public:
    // Timers added without a loop are kept and start when one is set.
    explicit COSXTimerProvider(CX11EventLoop* pLoop = nullptr);
    // Removes every timer from the loop; the commands are not deleted.
    ~COSXTimerProvider() override;

    COSXTimerProvider(const COSXTimerProvider&) = delete;
    COSXTimerProvider& operator=(const COSXTimerProvider&) = delete;

    // First firing one period from now, then every period; adding a command again replaces its timer
    // (the new period counts from now). A period of 0 (or below) fires once. False for a null command.
    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) override;
    // Forgets the command's timer; with bDestroy deletes the command, whether it had a timer or not.
    void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) override;

    // Moves every timer to the loop (null: they stop firing and stay stored).
    void SetRunLoop(CX11EventLoop* pLoop);
    CX11EventLoop* GetRunLoop() const { return m_pLoop; }
    bool HasTimer(Tarsk::Core::ICommand* pCommand) const { return m_Timers.count(pCommand) != 0; }

private:
    CX11EventLoop* m_pLoop;
    std::unordered_map<Tarsk::Core::ICommand*, TX11TimerRef> m_Timers;
};

}  // namespace Tarsk::GUI
