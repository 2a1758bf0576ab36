#include "core/Sequel.h"

#include <utility>
#include <vector>

namespace Tarsk::Core
{

struct CSequel::SState
{
    bool resumed = false;
    std::vector<std::function<void()>> steps;
};

namespace
{

// The innermost run of this thread; a plain pointer, so that no thread registers anything for its end.
thread_local CSequel::CRun* t_pInnermost = nullptr;

}  // namespace

CSequel::CRun::CRun() : m_pOuter(t_pInnermost)
{
    t_pInnermost = this;
}

CSequel::CRun::~CRun()
{
    t_pInnermost = m_pOuter;
}

bool CSequel::CRun::IsHeld() const
{
    return m_pHold && !m_pHold->resumed;
}

void CSequel::CRun::Defer(std::function<void()> step)
{
    if (IsHeld())
        m_pHold->steps.push_back(std::move(step));
}

CSequel::CResume CSequel::Hold()
{
    CResume resume;
    resume.m_pState = std::make_shared<SState>();
    // The newest question decides: a run held by an earlier one that was answered inside this step (a box
    // answered at once) waits for this one now.
    for (CRun* run = t_pInnermost; run; run = run->m_pOuter)
        run->m_pHold = resume.m_pState;
    return resume;
}

bool CSequel::IsHeld()
{
    return t_pInnermost && t_pInnermost->IsHeld();
}

void CSequel::Defer(std::function<void()> step)
{
    if (t_pInnermost)
        t_pInnermost->Defer(std::move(step));
}

void CSequel::CResume::operator()(const std::function<void()>& first) const
{
    if (!m_pState || m_pState->resumed)
    {
        if (first)
            first();
        return;
    }
    m_pState->resumed = true;
    std::vector<std::function<void()>> steps = std::move(m_pState->steps);
    m_pState->steps.clear();
    CRun run;
    if (first)
        first();
    for (std::function<void()>& step : steps)
    {
        if (run.IsHeld())
            run.Defer(std::move(step));
        else
            step();
    }
}

}  // namespace Tarsk::Core
