#include "gui/Completion.h"

#include <algorithm>
#include <vector>

namespace Tarsk::GUI
{

namespace Private
{

// What completions and pieces share with their guard: whether it lives, how often it cancelled, and the
// pieces up for it. User-interface thread only.
struct SCompletionGuardState
{
    bool alive = true;
    uint64_t generation = 1;
    std::vector<IModalPiece*> pieces;
};

bool IsGuardOpen(const std::shared_ptr<SCompletionGuardState>& state, uint64_t generation)
{
    return state && state->alive && state->generation == generation;
}

uint64_t GetGuardGeneration(const std::shared_ptr<SCompletionGuardState>& state)
{
    return state ? state->generation : 0;
}

void AttachPiece(const std::shared_ptr<SCompletionGuardState>& state, IModalPiece* piece)
{
    if (state && std::find(state->pieces.begin(), state->pieces.end(), piece) == state->pieces.end())
        state->pieces.push_back(piece);
}

void DetachPiece(const std::shared_ptr<SCompletionGuardState>& state, IModalPiece* piece)
{
    if (state)
        state->pieces.erase(std::remove(state->pieces.begin(), state->pieces.end(), piece), state->pieces.end());
}

}  // namespace Private

CCompletionGuard::CCompletionGuard() : m_pState(std::make_shared<Private::SCompletionGuardState>()) {}

CCompletionGuard::~CCompletionGuard()
{
    CancelAll();
    m_pState->alive = false;
}

void CCompletionGuard::CancelAll()
{
    // The state is shared with completions in flight: they see the new generation and stay quiet.
    std::shared_ptr<Private::SCompletionGuardState> state = m_pState;
    ++state->generation;
    // A dismissal may close other pieces of this guard (a dialog's own boxes): each is looked for again.
    while (!state->pieces.empty())
    {
        IModalPiece* piece = state->pieces.back();
        state->pieces.pop_back();
        piece->Dismiss();
    }
}

int32_t CCompletionGuard::GetOpenCount() const
{
    return int32_t(m_pState->pieces.size());
}

}  // namespace Tarsk::GUI
