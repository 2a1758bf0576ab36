#pragma once
// The steps that one event runs in order (the listeners of a notification: a click's triggers, one after
// the other) normally run at once. A step that asks the user something (a box or a dialog, which never holds
// the code that shows it) makes the steps after it wait for the answer: it takes a resume before it shows
// the piece and calls it from the answer's completion, after the answer's own work. Every run of ordered
// steps open at that moment (a CRun on the stack, innermost first) then hands its remaining steps to that
// resume instead of running them, so that they follow the answer in their order. A resume never called
// (the piece closed unanswered: its editor went) drops them.
//
// One thread's runs only; nothing allocates unless a step asks the user.

#include <functional>
#include <memory>

namespace Tarsk::Core
{

class CSequel
{
public:
    struct SState;

    // What a held run's remaining steps wait for. Copies share it; only the first call runs them.
    class CResume
    {
    public:
        CResume() = default;
        // Runs first (the answer's own work), then the steps handed over, in order, as one run: a step that
        // asks the user again hands the steps after it on to its own resume.
        void operator()(const std::function<void()>& first = {}) const;

    private:
        friend class CSequel;
        std::shared_ptr<SState> m_pState;
    };

    // Kept alive by a runner of ordered steps while it runs them.
    class CRun
    {
    public:
        CRun();
        ~CRun();
        CRun(const CRun&) = delete;
        CRun& operator=(const CRun&) = delete;

        // True once a step run inside waits for an answer that has not come yet.
        bool IsHeld() const;
        // Hands a step to what the run waits for (nothing when it does not wait).
        void Defer(std::function<void()> step);

    private:
        friend class CSequel;
        CRun* m_pOuter;
        std::shared_ptr<SState> m_pHold;
    };

    // Called by a step about to ask the user: every run open now waits for the resume given back.
    static CResume Hold();
    // Whether the innermost run open now waits for an answer: its next steps hand themselves over.
    static bool IsHeld();
    // Hands a step to what the innermost run open now waits for (nothing when it waits for nothing).
    static void Defer(std::function<void()> step);
};

}  // namespace Tarsk::Core
