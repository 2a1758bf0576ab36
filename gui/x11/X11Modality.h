#pragma once
// The pieces that are up now (boxes, dialogs, menus, the panels of other programs) and the input they hold
// back, in place of nested modal loops: while a piece is up, the window it belongs to (its holder: an
// editor's window, or a dialog of ours) and everything inside it take no key, button or pointer motion,
// which goes to the piece instead (its own windows, and windows that are not inside a holder, take input
// as usual). A holder that goes dismisses its pieces. Answers are delivered from a later pass of the loop.
// User-interface thread only. No Xlib types here.

#include <cstdint>
#include <functional>
#include <vector>

#include "gui/Completion.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Private
{

class CX11Modality
{
public:
    static CX11Modality& Get();

    // The piece is up for holder (0: none). pieceWindow: its top-level window of ours (0: none, or not yet).
    // A piece that does not hold input yet (a box waiting for the one before it) only goes with its holder.
    void Add(IModalPiece* piece, TX11WindowId holder, TX11WindowId pieceWindow = 0, bool holdsInput = true);
    void SetPieceWindow(IModalPiece* piece, TX11WindowId pieceWindow);
    void SetHoldsInput(IModalPiece* piece, bool holdsInput);
    void Remove(IModalPiece* piece);
    bool Contains(const IModalPiece* piece) const;
    int32_t GetCount() const;

    // The window of ours goes: the pieces it holds are dismissed.
    void HolderGone(TX11WindowId holder);
    // Whether input for the window is held back now.
    bool IsHeld(TX11WindowId window);
    // The user pressed a button in a held window: from a later pass, the piece the user can answer now hears
    // it (IModalPiece::OnHolderPressed), else its window comes to the front.
    void HolderPressed(TX11WindowId window);
    // Every piece, dismissed (the loop is reset).
    void DismissAll();

private:
    CX11Modality() = default;
    struct SEntry
    {
        IModalPiece* piece;
        TX11WindowId holder;
        TX11WindowId window;
        bool holdsInput;
    };
    SEntry* Find(const IModalPiece* piece);
    // The holder whose piece holds input for the window (the window itself or one it is inside); 0: none.
    TX11WindowId FindHeldHolder(TX11WindowId window);
    void UpdateFilter();

    std::vector<SEntry> m_Entries;
};

// Brings a window the user has to answer to the front and asks for the keys for it: the window manager
// decides (a pager's request, which focus stealing rules let through); without one the focus is set here.
void RaiseForUser(TX11WindowId window);

// The window a piece shown with this parent belongs to: a view's top level, a window of ours, else the
// editor the user used last (0: none).
TX11WindowId FindHolder(void* parent);
// Runs work from a later pass of the loop on the user-interface thread; at once without a display, where no
// pass follows.
void DeliverLater(std::function<void()> work);

}  // namespace Tarsk::GUI::Private
