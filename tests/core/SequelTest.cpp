// The listeners of one notification as ordered steps: those after a listener that asks the user wait for
// its answer, in order, across nested notifications and further questions, and never run when the
// question goes unanswered.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Sequel.h"

namespace
{

using Tarsk::Core::CEventProvider;
using Tarsk::Core::CSequel;

// A listener that writes its name and then does its work (none, asking the user, notifying more).
class CStep : public Tarsk::Core::ICommand
{
public:
    CStep(std::string name, std::vector<std::string>& journal, std::function<void()> work = {})
        : m_name(std::move(name)), m_journal(journal), m_work(std::move(work))
    {
    }
    // Steps that follow a question hand themselves over, as the skin's triggers do.
    void Execute() override
    {
        if (CSequel::IsHeld())
        {
            CSequel::Defer([this] { Run(); });
            return;
        }
        Run();
    }

private:
    void Run()
    {
        m_journal.push_back(m_name);
        if (m_work)
            m_work();
    }
    std::string m_name;
    std::vector<std::string>& m_journal;
    std::function<void()> m_work;
};

TEST(Sequel, StepsAfterAQuestionFollowItsAnswerInOrder)
{
    std::vector<std::string> journal;
    std::vector<CSequel::CResume> questions;
    auto ask = [&] { questions.push_back(CSequel::Hold()); };
    CEventProvider inner;
    CEventProvider outer;
    CStep a("a", journal, ask);
    CStep b("b", journal);
    CStep c("c", journal, ask);
    CStep d("d", journal);
    inner.AddListener(a);
    inner.AddListener(b);
    inner.AddListener(c);
    inner.AddListener(d);
    CStep notifyInner("inner", journal, [&] { inner.Notify(); });
    CStep e("e", journal);
    outer.AddListener(notifyInner);
    outer.AddListener(e);

    outer.Notify();
    EXPECT_EQ(journal, (std::vector<std::string>{"inner", "a"}));
    ASSERT_EQ(questions.size(), 1u);

    // The answer: its work, then what the inner and the outer notification left, until the next question.
    questions[0]([&] { journal.push_back("answer 1"); });
    EXPECT_EQ(journal, (std::vector<std::string>{"inner", "a", "answer 1", "b", "c"}));
    ASSERT_EQ(questions.size(), 2u);
    questions[0]();  // answered already: nothing more
    questions[1]([&] { journal.push_back("answer 2"); });
    EXPECT_EQ(journal, (std::vector<std::string>{"inner", "a", "answer 1", "b", "c", "answer 2", "d", "e"}));

    // Nothing waits any more: the next notification runs straight through.
    journal.clear();
    CStep plain("plain", journal);
    CEventProvider quiet;
    quiet.AddListener(b);
    quiet.AddListener(plain);
    quiet.Notify();
    EXPECT_EQ(journal, (std::vector<std::string>{"b", "plain"}));
}

// A question answered inside the step that asked (a test's responder) holds nothing; one never answered
// drops what waits for it, and a question outside any notification holds nothing either.
TEST(Sequel, AnAnswerAtOnceHoldsNothingAndNoAnswerDropsTheRest)
{
    std::vector<std::string> journal;
    CEventProvider provider;
    CStep atOnce("at once", journal, [&] { CSequel::Hold()([&] { journal.push_back("answered"); }); });
    CStep after("after", journal);
    provider.AddListener(atOnce);
    provider.AddListener(after);
    provider.Notify();
    EXPECT_EQ(journal, (std::vector<std::string>{"at once", "answered", "after"}));

    journal.clear();
    auto unanswered = std::make_unique<CSequel::CResume>();
    CEventProvider other;
    CStep never("never", journal, [&] { *unanswered = CSequel::Hold(); });
    other.AddListener(never);
    other.AddListener(after);
    other.Notify();
    unanswered.reset();
    EXPECT_EQ(journal, std::vector<std::string>{"never"});

    CSequel::CResume alone = CSequel::Hold();
    EXPECT_FALSE(CSequel::IsHeld());
    alone([&] { journal.push_back("alone"); });
    EXPECT_EQ(journal, (std::vector<std::string>{"never", "alone"}));
}

}  // namespace
