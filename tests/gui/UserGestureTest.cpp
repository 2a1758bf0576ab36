#include <gtest/gtest.h>

#include "gui/UserGesture.h"

using Tarsk::GUI::CUserGesture;

namespace
{

const int kSkinA = 0;
const int kSkinB = 1;
const CUserGesture::TOwner a = &kSkinA;
const CUserGesture::TOwner b = &kSkinB;

// Input alone allows nothing: only the chain a control of one skin runs for it, once.
TEST(UserGesture, OnlyAControlsChainForTheInputMayUseItOnce)
{
    EXPECT_FALSE(CUserGesture::Consume(a));
    EXPECT_FALSE(CUserGesture::IsHandlingInput());
    {
        const CUserGesture::CInput click;
        EXPECT_TRUE(CUserGesture::IsHandlingInput());
        EXPECT_FALSE(CUserGesture::IsActive(a)) << "a click on plain text";
        {
            const CUserGesture::CControl button(a);
            EXPECT_FALSE(CUserGesture::IsActive(b)) << "another skin's chain";
            EXPECT_FALSE(CUserGesture::Consume(b));
            CUserGesture::TOwner owner = nullptr;
            ASSERT_TRUE(CUserGesture::GetChainOwner(owner));
            EXPECT_EQ(owner, a);
            EXPECT_TRUE(CUserGesture::Consume(a));
            EXPECT_FALSE(CUserGesture::Consume(a)) << "once per gesture";
            // Still the chain of a gesture, used up: a piece shown now still carries it.
            EXPECT_TRUE(CUserGesture::GetChainOwner(owner));
            {
                // Work of nobody's run from inside the chain.
                const CUserGesture::CNone none;
                EXPECT_FALSE(CUserGesture::GetChainOwner(owner));
            }
        }
        EXPECT_FALSE(CUserGesture::IsActive(a)) << "the chain ended with the control";
    }
    // No grace after the click: a timer firing now has nothing.
    EXPECT_FALSE(CUserGesture::IsActive(a));
    CUserGesture::TOwner owner = nullptr;
    EXPECT_FALSE(CUserGesture::GetChainOwner(owner));
    // A control pressed by a timer, outside any input, gets nothing.
    const CUserGesture::CControl pressedByTimer(a);
    EXPECT_FALSE(CUserGesture::IsActive(a));
    EXPECT_FALSE(CUserGesture::GetChainOwner(owner));
}

// A button's release belongs to the gesture its press began; the next press is a new gesture.
TEST(UserGesture, AReleaseContinuesItsPress)
{
    {
        const CUserGesture::CInput press;
        const CUserGesture::CControl button(a);
        EXPECT_TRUE(CUserGesture::Consume(a));
    }
    {
        const CUserGesture::CInput release(true);
        const CUserGesture::CControl button(a);
        EXPECT_FALSE(CUserGesture::Consume(a)) << "the press used it";
    }
    {
        const CUserGesture::CInput release(true);
        const CUserGesture::CControl button(a);
        EXPECT_TRUE(CUserGesture::Consume(a)) << "a release with no press before is a gesture of its own";
    }
    {
        const CUserGesture::CInput press;
        const CUserGesture::CControl button(a);
        EXPECT_TRUE(CUserGesture::IsActive(a));
    }
}

// The answer given in a piece is a gesture of the skin the piece was shown for, whoever runs it.
TEST(UserGesture, AnAnswerIsAGestureOfTheCarriedSkin)
{
    {
        const CUserGesture::CAnswer yes(a);
        EXPECT_FALSE(CUserGesture::IsActive(b));
        EXPECT_TRUE(CUserGesture::Consume(a));
        EXPECT_FALSE(CUserGesture::Consume(a));
    }
    EXPECT_FALSE(CUserGesture::IsActive(a));
    // Each answer is a gesture of its own.
    const CUserGesture::CAnswer again(a);
    EXPECT_TRUE(CUserGesture::IsActive(a));
}

}  // namespace
