#include "gui/UserGesture.h"

#include <vector>

#include "core/HostClock.h"

namespace Tarsk::GUI
{

namespace
{

// One level per running event loop: a modal loop (a box, a dialog, a menu) starts one of its own, so that
// the click that dismisses a box never counts for what the loop around it does.
struct SLevel
{
    int32_t depth = 0;     // scopes alive
    uint64_t number = 0;   // the level's current gesture, 0 for none
    uint64_t endedMs = 0;  // when its last scope ended
};

// Gestures are handled on the user-interface thread only.
struct SGestureState
{
    std::vector<SLevel> levels{SLevel()};
    uint64_t lastNumber = 0;
    uint64_t lastConsumed = 0;  // gestures are numbered in order: this one and all before are used up
    const System::IHostClock* clock = nullptr;
};

SGestureState& State()
{
    static SGestureState state;
    return state;
}

uint64_t NowMs()
{
    const System::IHostClock* clock = State().clock ? State().clock : System::CHostClock::GetDefault();
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    clock->GetTimebase(numerator, denominator);
    const long double nanoseconds =
        static_cast<long double>(clock->GetTicks()) * numerator / (denominator ? denominator : 1);
    return static_cast<uint64_t>(nanoseconds / 1000000.0L);
}

}  // namespace

CUserGesture::CScope::CScope(bool continues)
{
    SGestureState& state = State();
    SLevel& level = state.levels.back();
    if (level.depth == 0 && !(continues && IsActive()))
        level.number = ++state.lastNumber;
    ++level.depth;
}

CUserGesture::CScope::~CScope()
{
    SLevel& level = State().levels.back();
    if (level.depth > 0 && --level.depth == 0)
        level.endedMs = NowMs();
}

CUserGesture::CNestedLoop::CNestedLoop()
{
    State().levels.emplace_back();
}

CUserGesture::CNestedLoop::~CNestedLoop()
{
    SGestureState& state = State();
    if (state.levels.size() > 1)
        state.levels.pop_back();
}

bool CUserGesture::IsActive()
{
    const SLevel& level = State().levels.back();
    if (level.number == 0)
        return false;
    return level.depth > 0 || NowMs() - level.endedMs <= kGraceMs;
}

bool CUserGesture::Consume()
{
    SGestureState& state = State();
    const SLevel& level = state.levels.back();
    if (!IsActive() || level.number <= state.lastConsumed)
        return false;
    state.lastConsumed = level.number;
    return true;
}

void CUserGesture::SetClock(const System::IHostClock* clock)
{
    State().clock = clock;
}

}  // namespace Tarsk::GUI
