#pragma once
// Boxes, menus and dialogs never hold the code that shows them. Showing one returns at once: the piece is a
// window of its own, served by the loop's ordinary passes (the host's idle calls), and the user's answer
// reaches the code that asked through a completion, a function taking the answer. It is called once, on the
// user-interface thread, after the piece has closed and from a later pass of the loop than the one that
// showed it (with a test responder set, at once, inside the call that showed it). While a piece is up, the
// window it belongs to takes no input, as under a modal window, and the keyboard is the piece's.
//
// A piece closed without an answer because what it belongs to went (its editor closed), or because the code
// that asked went or cancelled, never calls its completion: a requester keeps a CCompletionGuard among its
// members (after everything its completions use, so that it goes first) and makes its completions with it.
// Work that must follow the answer continues from the completion; nothing waits for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "gui/UserGesture.h"

namespace Tarsk::GUI
{

// A box, a menu or a dialog while it is up, as its requester's guard sees it.
class IModalPiece
{
public:
    // Closes the piece without an answer: its completion never runs.
    virtual void Dismiss() = 0;
    // The user pressed a mouse button in the window the piece holds (the press goes nowhere else). False: the
    // piece's window, if it has one, is brought to the front for the user.
    virtual bool OnHolderPressed() { return false; }

protected:
    virtual ~IModalPiece() = default;
};

namespace Private
{
struct SCompletionGuardState;
}

class CCompletionGuard
{
public:
    CCompletionGuard();
    // Cancels.
    ~CCompletionGuard();
    CCompletionGuard(const CCompletionGuard&) = delete;
    CCompletionGuard& operator=(const CCompletionGuard&) = delete;

    // Every piece shown for a completion of this guard closes without an answer, and no completion made with
    // it so far will run; requests made afterwards are served as usual.
    void CancelAll();
    // Pieces shown for this guard's completions that are still up.
    int32_t GetOpenCount() const;

private:
    template <class>
    friend class TCompletion;
    std::shared_ptr<Private::SCompletionGuardState> m_pState;
};

namespace Private
{
// The guard's side of completions, out of line.
bool IsGuardOpen(const std::shared_ptr<SCompletionGuardState>& state, uint64_t generation);
uint64_t GetGuardGeneration(const std::shared_ptr<SCompletionGuardState>& state);
void AttachPiece(const std::shared_ptr<SCompletionGuardState>& state, IModalPiece* piece);
void DetachPiece(const std::shared_ptr<SCompletionGuardState>& state, IModalPiece* piece);
}  // namespace Private

template <class TAnswer>
class TCompletion
{
public:
    typedef std::function<void(TAnswer)> TFunction;

    // Nobody waits for the answer.
    TCompletion() = default;
    // For a requester whose objects outlive every answer (or that is no object at all).
    template <class F, class = std::enable_if_t<std::is_constructible_v<TFunction, F> &&
                                                !std::is_same_v<std::decay_t<F>, TCompletion>>>
    TCompletion(F function) : m_Function(std::move(function))
    {
    }
    // Runs only while the guard lives and has not cancelled since.
    template <class F>
    TCompletion(CCompletionGuard& guard, F function)
        : m_Function(std::move(function)),
          m_pGuard(guard.m_pState),
          m_Generation(Private::GetGuardGeneration(guard.m_pState))
    {
    }

    // Whether calling it would run something.
    bool IsWanted() const { return m_Function && (!m_pGuard || Private::IsGuardOpen(m_pGuard, m_Generation)); }
    // Runs the function once with the answer; nothing once run, or after the guard went or cancelled.
    void operator()(TAnswer answer)
    {
        if (!IsWanted())
            return;
        TFunction function = std::move(m_Function);
        m_Function = nullptr;
        function(std::move(answer));
    }
    // A completion of another kind of answer under the same guard: adapt turns that answer into a call of
    // this one (adapt(answer, completion)).
    template <class TOther, class F>
    TCompletion<TOther> Adapt(F adapt) const
    {
        TCompletion<TOther> adapted;
        if (m_Function)
            adapted.m_Function = [inner = *this, adapt](TOther answer) mutable { adapt(std::move(answer), inner); };
        adapted.m_pGuard = m_pGuard;
        adapted.m_Generation = m_Generation;
        return adapted;
    }

private:
    template <class>
    friend class TCompletion;
    friend class CPieceTie;

    TFunction m_Function;
    std::shared_ptr<Private::SCompletionGuardState> m_pGuard;
    uint64_t m_Generation = 0;
};

// A piece's tie to the guard of the completion it is shown for: while tied, the guard may dismiss the piece.
// The tie goes with the piece; a piece unties once it has closed.
class CPieceTie
{
public:
    CPieceTie() = default;
    ~CPieceTie() { Untie(); }
    CPieceTie(const CPieceTie&) = delete;
    CPieceTie& operator=(const CPieceTie&) = delete;

    template <class TAnswer>
    void Tie(IModalPiece* piece, const TCompletion<TAnswer>& completion)
    {
        Untie();
        if (!piece || !completion.m_pGuard)
            return;
        m_pState = completion.m_pGuard;
        m_pPiece = piece;
        Private::AttachPiece(m_pState, piece);
    }
    void Untie()
    {
        if (m_pState)
            Private::DetachPiece(m_pState, m_pPiece);
        m_pState.reset();
        m_pPiece = nullptr;
    }

private:
    std::shared_ptr<Private::SCompletionGuardState> m_pState;
    IModalPiece* m_pPiece = nullptr;
};

// The gesture a piece carries from the chain that showed it to the work its answer runs: taken when the piece
// is shown; the user's click or key that answers is then a gesture of that chain's skin.
class CCarriedGesture
{
public:
    // The chain running now (none outside one).
    CCarriedGesture() { m_bCarried = CUserGesture::GetChainOwner(m_Owner); }
    // Runs work as the answer's: inside a gesture of the carried skin when the user gave the answer, as work
    // of nobody's otherwise (a box that closed by itself).
    template <class F>
    void Run(bool byUser, F&& work) const
    {
        if (byUser && m_bCarried)
        {
            const CUserGesture::CAnswer answer(m_Owner);
            work();
        }
        else
        {
            const CUserGesture::CNone none;
            work();
        }
    }

private:
    CUserGesture::TOwner m_Owner = nullptr;
    bool m_bCarried = false;
};

}  // namespace Tarsk::GUI
