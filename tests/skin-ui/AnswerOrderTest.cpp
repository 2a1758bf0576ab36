// A click whose triggers ask in a box and then act on the answer: what follows the box runs after the
// user's answer (the box holds nobody meanwhile), in order, and not at all when the skin goes first. The
// test responder keeps each answer until the test gives it, as a user who takes a while.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinWidgetTestSupport.h"
#include "datamodel/CaptureInterfaces.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

const std::string kSkin = std::string(TARSK_TEST_DATA_DIR) + "/honest-skins/answer-order/skin.xml";

class AnswerOrder : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    void SetUp() override
    {
        SkinWidgetOnScreen::SetUp();
        m_responder.SetAnswersLater(true);
        m_widget = OpenSkin(kSkin);
        ASSERT_TRUE(m_widget->IsLoaded());
        ASSERT_TRUE(WaitForPaint(m_widget));
    }

    double Value(const char* id)
    {
        auto* param = FindObjectById<DataModel::IConstCaptureParam>(m_widget->GetModel().GetObjects(), id, false);
        return param ? param->GetValue() : -100;
    }
    // A click of the user's on the skin's button at x.
    void ClickButton(int x)
    {
        const Core::C2DPoint point = OnScreen(m_widget, x, 30);
        m_pInput->MovePointer(point.x, point.y);
        m_pInput->Click(1);
        m_pInput->Sync();
    }
    // The titles of the boxes shown so far.
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (const GUI::CGUITestRecord& record : m_responder.GetRecords())
            titles.emplace_back(record.title.GetCString());
        return titles;
    }

    CGUISkinWidget* m_widget = nullptr;
};

// The report after the box sees the user's answer, whatever it is: a button, or none when the box closed
// by itself (no close button: -1). Before the answer it has not run.
TEST_F(AnswerOrder, TheActionAfterABoxReadsTheAnswer)
{
    const struct
    {
        int x;  // the button clicked
        int32_t answer;
        double seen;
    } cases[] = {{50, 0, 0}, {50, 1, 1}, {250, -1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        m_responder.ClearRecords();
        m_responder.QueueIndex(c.answer);
        FindObjectById<DataModel::ICaptureParam>(m_widget->GetModel().GetObjects(), "seen", false)->SetValue(-2);
        ClickButton(c.x);
        ASSERT_TRUE(WidgetTest::PumpUntil([&] { return m_responder.GetWaitingCount() == 1; }));
        WidgetTest::Pump(5);
        EXPECT_EQ(Value("seen"), -2) << "the report ran before the answer";
        ASSERT_TRUE(m_responder.GiveWaitingAnswer());
        EXPECT_EQ(Value("answer"), c.seen);
        EXPECT_EQ(Value("seen"), c.seen);
        EXPECT_EQ(Titles().size(), 1u);
    }
}

// Two boxes in a row: the second shows once the first is answered, the report once both are.
TEST_F(AnswerOrder, TwoBoxesInARowAreAskedAndAnsweredInOrder)
{
    m_responder.QueueIndex(1);
    m_responder.QueueIndex(0);
    ClickButton(150);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return m_responder.GetWaitingCount() == 1; }));
    WidgetTest::Pump(5);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Question"});
    ASSERT_TRUE(m_responder.GiveWaitingAnswer());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Question", "Second Question"}));
    EXPECT_EQ(m_responder.GetWaitingCount(), 1);
    EXPECT_EQ(Value("answer"), 1);
    EXPECT_EQ(Value("seen"), -2);
    ASSERT_TRUE(m_responder.GiveWaitingAnswer());
    EXPECT_EQ(Value("other"), 0);
    EXPECT_EQ(Value("seen"), 1);
    EXPECT_EQ(Value("seen_other"), 0);
}

// The skin closes while the box is up: the answer that comes afterwards runs nothing, neither the box's own
// work nor what followed it, and the values reopen as they were.
TEST_F(AnswerOrder, WhatFollowsABoxGoesWithTheClosedSkin)
{
    m_responder.QueueIndex(0);
    ClickButton(50);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return m_responder.GetWaitingCount() == 1; }));
    m_widget->DestroyNative();
    ASSERT_TRUE(m_responder.GiveWaitingAnswer());
    ASSERT_TRUE(m_widget->Open(m_root, kSkin.c_str(), true));
    EXPECT_EQ(Value("answer"), 3);
    EXPECT_EQ(Value("seen"), -2);
}

}  // namespace
