/*
 * Checks that a command posted to an invoker runs its method later, when the invoker works through
 * its queue, and not within Execute.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/AsyncCommand.h"
#include "tests/core/ThreadTestSupport.h"

using Tarsk::System::TAsyncCommand;
using TarskTest::CFakeInvoker;

namespace
{

struct SCounter
{
    void Run() { ++runs; }
    int runs = 0;
};

}  // namespace

TEST(AsyncCommand, RunsOnTheInvokersTurnNotDuringExecute)
{
    CFakeInvoker invoker;
    SCounter counter;
    TAsyncCommand<SCounter> command(&invoker, &counter, &SCounter::Run);
    command.Execute();
    command.Execute();
    EXPECT_EQ(0, counter.runs);
    EXPECT_EQ(size_t(2), invoker.Pending());
    invoker.RunAll();
    EXPECT_EQ(2, counter.runs);
}

TEST(AsyncCommand, CallsQueuedWhenItIsDeletedAreDropped)
{
    CFakeInvoker invoker;
    SCounter counter;
    auto command = std::make_unique<TAsyncCommand<SCounter>>(&invoker, &counter, &SCounter::Run);
    command->Execute();
    // Execute has already queued a call, which must not reach the deleted command when the queue
    // runs.
    command.reset();
    invoker.RunAll();
    EXPECT_EQ(0, counter.runs);
}

TEST(AsyncCommand, WithoutAnInvokerNothingIsPosted)
{
    SCounter counter;
    // Without an invoker Post reports false, and Execute does not fall back to calling the method
    // directly.
    TAsyncCommand<SCounter> command(nullptr, &counter, &SCounter::Run);
    EXPECT_FALSE(command.Post());
    command.Execute();
    EXPECT_EQ(0, counter.runs);
}
