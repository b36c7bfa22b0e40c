/*
 * Checks that a delegate calls a plain function or a member function with its arguments and result
 * intact, and that it compares by target. The small types below supply the targets: a recording
 * function, a counter, and a class hierarchy with virtual and multiple inheritance.
 */
#include "core/containers/Delegate.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

int g_lastSeen = 0;

// Leaves a trace in g_lastSeen and returns a result that depends on the argument, so a test can
// check both directions of the call.
bool RecordPositive(float seconds)
{
    g_lastSeen = int(seconds);
    return seconds > 0.0f;
}

bool AlwaysFalse(float) { return false; }

struct Counter {
    int total = 0;

    bool Add(float amount)
    {
        total += int(amount);
        return true;
    }
    bool Subtract(float amount)
    {
        total -= int(amount);
        return true;
    }
    int Get() const { return total; }
};

struct Base {
    virtual ~Base() = default;
    virtual int Name() { return 1; }
};

struct Derived : Base {
    int Name() override { return 2; }
};

// Two non-empty bases cannot both start at the object's address, so at least one of Name and Get
// needs an adjusted this pointer.
struct Multiple : Counter, Derived {};

TEST(Delegate, DefaultIsUnbound)
{
    const Delegate<bool(float)> delegate;
    EXPECT_FALSE(delegate.IsBound());
    EXPECT_EQ(delegate, Delegate<bool(float)>());
    // Binding a null function or a null object must give an unbound delegate, not one that fails
    // when called.
    EXPECT_FALSE(Delegate<bool(float)>::FromFunction(nullptr).IsBound());
    EXPECT_FALSE(Delegate<bool(float)>::FromMember<&Counter::Add>(static_cast<Counter*>(nullptr)).IsBound());
}

TEST(Delegate, CallsPlainFunctionsAndMembersWithTheirArguments)
{
    const auto plain = Delegate<bool(float)>::FromFunction(&RecordPositive);
    EXPECT_TRUE(plain.IsPlainFunction());
    EXPECT_TRUE(plain(3.0f));
    EXPECT_EQ(g_lastSeen, 3);
    EXPECT_FALSE(plain(-1.0f));

    Counter counter;
    // The member can be given as a template argument or as a run-time pointer. Both delegates act
    // on the same counter, so 5 - 2 leaves 3.
    const auto add = Delegate<bool(float)>::FromMember<&Counter::Add>(&counter);
    const auto subtract = Delegate<bool(float)>::FromMember(&counter, &Counter::Subtract);
    EXPECT_FALSE(add.IsPlainFunction());
    EXPECT_EQ(add.GetObject(), &counter);
    add(5.0f);
    subtract(2.0f);
    EXPECT_EQ(counter.total, 3);

    // A const object can be bound when the member function is const.
    const Counter& constCounter = counter;
    EXPECT_EQ(Delegate<int()>::FromMember(&constCounter, &Counter::Get)(), 3);
}

TEST(Delegate, MembersDispatchVirtuallyAndThroughBaseAdjustments)
{
    Derived derived;
    // Binding Base::Name still reaches the override, which returns 2 instead of 1.
    EXPECT_EQ(Delegate<int()>::FromMember<&Base::Name>(&derived)(), 2);

    Multiple multiple;
    multiple.total = 10;
    EXPECT_EQ(Delegate<int()>::FromMember(&multiple, &Multiple::Name)(), 2);
    EXPECT_EQ(Delegate<int()>::FromMember(&multiple, &Counter::Get)(), 10);
}

TEST(Delegate, EqualWhenObjectAndFunctionAreEqual)
{
    Counter first;
    Counter second;
    using Update = Delegate<bool(float)>;
    struct Case {
        Update left;
        Update right;
        bool equal;
    };
    // The first row binds one member in both forms, which must compare equal. Later rows change
    // only the object, only the function, or leave one side unbound.
    const Case cases[] = {
        {Update::FromMember<&Counter::Add>(&first), Update::FromMember(&first, &Counter::Add), true},
        {Update::FromMember<&Counter::Add>(&first), Update::FromMember<&Counter::Add>(&second), false},
        {Update::FromMember<&Counter::Add>(&first), Update::FromMember<&Counter::Subtract>(&first), false},
        {Update::FromFunction(&RecordPositive), Update::FromFunction(&RecordPositive), true},
        {Update::FromFunction(&RecordPositive), Update::FromFunction(&AlwaysFalse), false},
        {Update::FromFunction(&RecordPositive), Update(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].left == cases[i].right, cases[i].equal) << "case " << i;
        // The swapped comparison checks that equality is symmetric.
        EXPECT_EQ(cases[i].right == cases[i].left, cases[i].equal) << "case " << i;
    }

    Update reset = Update::FromFunction(&RecordPositive);
    reset.Reset();
    EXPECT_FALSE(reset.IsBound());
}

TEST(Delegate, PassesReferencesThrough)
{
    struct Appender {
        void Append(int& target, const int& amount) { target += amount; }
    } appender;
    // The sum 1 + 41 reaches value only if the delegate forwards the reference; a copy would leave
    // it at 1.
    int value = 1;
    Delegate<void(int&, const int&)>::FromMember<&Appender::Append>(&appender)(value, 41);
    EXPECT_EQ(value, 42);
}

} // namespace
} // namespace Kestrum
