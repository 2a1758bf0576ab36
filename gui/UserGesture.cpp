#include "gui/UserGesture.h"

#include <algorithm>
#include <vector>

namespace Tarsk::GUI
{

namespace
{

// One chain of work run for the user: the skin it belongs to and the gesture it may use (0: none).
struct SChain
{
    CUserGesture::TOwner owner;
    uint64_t number;
};

// Gestures are handled on the user-interface thread only.
struct SGestureState
{
    int32_t inputDepth = 0;
    uint64_t inputNumber = 0;  // the gesture of the input handled now
    uint64_t pressNumber = 0;  // the last press, for its release
    bool continuing = false;
    uint64_t lastNumber = 0;
    std::vector<SChain> chains;
    // Gestures are numbered in order; the few used last are remembered (a chain lives for one call).
    std::vector<uint64_t> consumed;
};

SGestureState& State()
{
    static SGestureState state;
    return state;
}

constexpr size_t kRememberedConsumed = 64;

bool IsConsumed(uint64_t number)
{
    const std::vector<uint64_t>& consumed = State().consumed;
    return std::find(consumed.begin(), consumed.end(), number) != consumed.end();
}

const SChain* Current()
{
    const SGestureState& state = State();
    return state.chains.empty() ? nullptr : &state.chains.back();
}

}  // namespace

CUserGesture::CInput::CInput(bool continues)
{
    SGestureState& state = State();
    if (state.inputDepth++ > 0)
        return;
    state.continuing = continues;
    if (continues && state.pressNumber != 0)
        state.inputNumber = state.pressNumber;
    else
    {
        state.inputNumber = ++state.lastNumber;
        state.pressNumber = continues ? 0 : state.inputNumber;
    }
}

CUserGesture::CInput::~CInput()
{
    SGestureState& state = State();
    if (state.inputDepth <= 0 || --state.inputDepth > 0)
        return;
    state.inputNumber = 0;
    // A release ends its press's gesture: another release starts one of its own.
    if (state.continuing)
        state.pressNumber = 0;
}

CUserGesture::CControl::CControl(TOwner owner)
{
    SGestureState& state = State();
    state.chains.push_back(SChain{owner, state.inputDepth > 0 ? state.inputNumber : 0});
}

CUserGesture::CControl::~CControl()
{
    if (!State().chains.empty())
        State().chains.pop_back();
}

CUserGesture::CAnswer::CAnswer(TOwner owner)
{
    SGestureState& state = State();
    state.chains.push_back(SChain{owner, ++state.lastNumber});
}

CUserGesture::CAnswer::~CAnswer()
{
    if (!State().chains.empty())
        State().chains.pop_back();
}

CUserGesture::CNone::CNone()
{
    State().chains.push_back(SChain{nullptr, 0});
}

CUserGesture::CNone::~CNone()
{
    if (!State().chains.empty())
        State().chains.pop_back();
}

bool CUserGesture::IsActive(TOwner owner)
{
    const SChain* chain = Current();
    return chain && chain->number != 0 && chain->owner == owner && !IsConsumed(chain->number);
}

bool CUserGesture::Consume(TOwner owner)
{
    if (!IsActive(owner))
        return false;
    std::vector<uint64_t>& consumed = State().consumed;
    if (consumed.size() >= kRememberedConsumed)
        consumed.erase(consumed.begin());
    consumed.push_back(Current()->number);
    return true;
}

bool CUserGesture::GetChainOwner(TOwner& owner)
{
    const SChain* chain = Current();
    if (!chain || chain->number == 0)
        return false;
    owner = chain->owner;
    return true;
}

bool CUserGesture::IsHandlingInput()
{
    return State().inputDepth > 0;
}

}  // namespace Tarsk::GUI
