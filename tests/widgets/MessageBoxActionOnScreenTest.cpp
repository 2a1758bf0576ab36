/*
 * Runs the message box action against a real display and lets the box time out with nobody
 * answering. The model exposes a result parameter and an action, and the attributes refer to both
 * by name. The test runs the action, checks that nothing has been answered yet, then runs the
 * event loop until the journal shows that the chosen button's action was executed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ActionsTestSupport.h"
#include "core/NamedAttributes.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "gui/x11/X11EventLoop.h"
#include "tests/support/XvfbServer.h"
#include "widgets/SystemActions.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace ActionsTest;

namespace
{

// The real box, with no test responder: showing it returns at once; it closes by itself after a second,
// and the close button's answer is written and its action run from the loop.
TEST(MessageBoxActionOnScreen, TimeOutAnswersTheCloseButton)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(GUI::CX11EventLoop::Get().OpenDisplay());

    // Declared before the model, so it outlives the command that is given a reference to it.
    std::vector<std::string> journal;
    CSkinModel model(nullptr, nullptr, nullptr, nullptr);
    auto* result = new DataModel::Objects::CCaptureParam;
    result->GetInfo().SetMax(3);
    result->GetInfo().SetMin(-1);
    ASSERT_TRUE(model.ExposeParam("result", result, nullptr, 1));
    ASSERT_TRUE(model.ExposeAction("later", new DataModel::Objects::CAction(new CJournalCommand(journal, "later"), true),
                                   nullptr, 1));
    // The parameter and the action are exposed before the view is made and the action connected,
    // so their ids can be found.
    CModelView view(model);

    Containers::CNamedAttributes attributes;
    // The close button is button1, so the time-out should write 1 to "result" and run "later".
    // Button 0 has no action, which keeps the two answers apart.
    const std::pair<const char*, const char*> values[] = {
        {"title", "Closes by itself"}, {"message", "Nothing to answer."}, {"timeout", "1"},
        {"button0", "Now"},           {"button1", "Later"},              {"button1_action_id", "later"},
        {"close_button", "button1"},  {"result_param_id", "result"},
    };
    for (const auto& [name, value] : values)
        attributes.SetValue(name, value);
    GUIActions::CShowMessageBoxActionFactory factory;
    std::unique_ptr<ICustomAction> action(factory.CreateAction(attributes));
    ASSERT_TRUE(action->Connect(view));

    // -1 matches neither button, so a written answer cannot be mistaken for the starting value.
    result->SetValue(-1);
    ActionsTest::RunByUser(*action);
    EXPECT_EQ(result->GetValue(), -1.0) << "nothing is answered inside the click";
    EXPECT_TRUE(journal.empty());
    // Stops as soon as the action has run; the limit only ends a failing test. The product starts
    // from int64_t because 30 × 10⁹ does not fit in 32 bits.
    EXPECT_TRUE(GUI::CX11EventLoop::Get().Run(GUI::kX11ModeDefault, [&] { return !journal.empty(); },
                                              int64_t(30) * 1000 * 1000 * 1000));
    EXPECT_EQ(result->GetValue(), 1.0);
    EXPECT_EQ(journal, (std::vector<std::string>{"later"}));
}

}  // namespace
