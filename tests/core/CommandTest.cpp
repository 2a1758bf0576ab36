#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Command.h"

using namespace Tarsk::Core;

namespace
{

class CBase
{
public:
    virtual ~CBase() {}
    virtual void Touch() { m_Trace += "base;"; }
    void Add(int n) { m_Sum += n; }
    void AddConst(int n) const { m_ConstSum += n; }
    void Ping() const { m_Trace += "ping;"; }
    int Sum() { return m_Sum; }
    int Twice(int n) { return 2 * n + m_Sum; }
    void Take(const char* text) { m_Trace += text; }

    mutable std::string m_Trace;
    int m_Sum = 0;
    mutable int m_ConstSum = 0;
};

class CDerived : public CBase
{
public:
    void Touch() override { m_Trace += "derived;"; }
};

TEST(CommandTest, BindsMemberFunctionsIncludingOverrides)
{
    CDerived target;
    TCommand<CBase> touch(&target, &CBase::Touch);
    ICommand& command = touch;
    command.Execute();
    EXPECT_EQ(target.m_Trace, "derived;");

    TConstCommand<CBase> ping(&target, &CBase::Ping);
    ping.Execute();
    EXPECT_EQ(target.m_Trace, "derived;ping;");

    TArgCommand<CBase, int> add(&target, &CBase::Add);
    TIArgCommand<int>& argCommand = add;
    argCommand.Execute(5);
    TConstArgCommand<CBase, int> addConst(&target, &CBase::AddConst);
    addConst.Execute(3);
    EXPECT_EQ(target.m_Sum, 5);
    EXPECT_EQ(target.m_ConstSum, 3);

    TReturnCommand<CBase, int> sum(&target, &CBase::Sum);
    TIReturnCommand<int>& returnCommand = sum;
    EXPECT_EQ(returnCommand.Execute(), 5);

    TArgReturnCommand<CBase, int, int> twice(&target, &CBase::Twice);
    TIArgReturnCommand<int, int>& argReturn = twice;
    EXPECT_EQ(argReturn.Execute(10), 25);
    EXPECT_EQ(twice.GetTarget(), &target);
}

class CTrackedTarget
{
public:
    explicit CTrackedTarget(int& deletions) : m_Deletions(deletions) {}
    virtual ~CTrackedTarget() { ++m_Deletions; }
    int& m_Deletions;
};

class CTrackedChild : public CTrackedTarget
{
public:
    using CTrackedTarget::CTrackedTarget;
    ~CTrackedChild() override { ++m_Deletions; }
};

class CSink
{
public:
    virtual ~CSink() {}
    void Receive(CTrackedTarget* p) { m_pLast = p; }
    CTrackedTarget* m_pLast = nullptr;
};

TEST(CommandTest, WrapperCallsWithStoredArgument)
{
    CBase target;
    TArgCommand<CBase, int> add(&target, &CBase::Add);
    ICommand* pWrapped = new TArgCommandWrapper<TArgCommand<CBase, int>>(add, 4);
    pWrapped->Execute();
    pWrapped->Execute();
    delete pWrapped;
    EXPECT_EQ(target.m_Sum, 8);
}

TEST(CommandTest, WrapperFreesOwnedPointerArgumentsOnly)
{
    // An owned text is freed with array delete (the leak checker catches a miss, ASan a wrong delete).
    CBase target;
    char* pText = new char[6];
    std::strcpy(pText, "hello");
    {
        TArgCommandWrapper<TArgCommand<CBase, const char*>> wrapper(
            TArgCommand<CBase, const char*>(&target, &CBase::Take), pText, 1);
        wrapper.Execute();
    }
    EXPECT_EQ(target.m_Trace, "hello");

    // An owned object goes through its virtual destructor; a borrowed one is left alone.
    int deletions = 0;
    CSink sink;
    CTrackedChild borrowed(deletions);
    {
        TArgCommandWrapper<TArgCommand<CSink, CTrackedTarget*>> owned(
            TArgCommand<CSink, CTrackedTarget*>(&sink, &CSink::Receive), new CTrackedChild(deletions), 1);
        TArgCommandWrapper<TArgCommand<CSink, CTrackedTarget*>> notOwned(
            TArgCommand<CSink, CTrackedTarget*>(&sink, &CSink::Receive), &borrowed, 0);
        notOwned.Execute();
        EXPECT_EQ(sink.m_pLast, &borrowed);
    }
    EXPECT_EQ(deletions, 2);  // both destructors of the owned child ran, nothing else
}

}  // namespace
