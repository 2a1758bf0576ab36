/*
 * Checks that a capture tells its listeners just about real changes: of repeated begin or end
 * calls the first one is heard. The log registers two commands with the capture, and their
 * handlers note the captured state at that moment, which shows that the state changes before the
 * listeners are called.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Capture.h"

using Tarsk::Core::CCapture;
using Tarsk::Core::TCommand;

namespace
{

class CGestureLog
{
public:
    explicit CGestureLog(CCapture& capture) : m_Capture(capture)
    {
        // m_Begin and m_End are ready here, as member initializers run before the constructor
        // body.
        capture.GetBeginCaptureEventProvider()->AddListener(m_Begin);
        capture.GetEndCaptureEventProvider()->AddListener(m_End);
    }
    virtual ~CGestureLog() {}

    void OnBegin() { m_Seen.push_back(m_Capture.IsCaptured() ? "begin:captured" : "begin:free"); }
    void OnEnd() { m_Seen.push_back(m_Capture.IsCaptured() ? "end:captured" : "end:free"); }

    CCapture& m_Capture;
    std::vector<std::string> m_Seen;
    TCommand<CGestureLog> m_Begin{this, &CGestureLog::OnBegin};
    TCommand<CGestureLog> m_End{this, &CGestureLog::OnEnd};
};

TEST(CaptureTest, EachEdgeFiresOnceAndListenersSeeTheNewState)
{
    CCapture capture;
    CGestureLog gestures(capture);
    EXPECT_FALSE(capture.IsCaptured());

    capture.EndCapture();  // not captured: nobody hears
    capture.BeginCapture();
    capture.BeginCapture();
    EXPECT_TRUE(capture.IsCaptured());
    capture.EndCapture();
    capture.EndCapture();
    EXPECT_FALSE(capture.IsCaptured());

    EXPECT_EQ(gestures.m_Seen, (std::vector<std::string>{"begin:captured", "end:free"}));
}

}  // namespace
