/*
 * Checks the order and number of observer calls and that copying a subject copies its list.
 * Recorders append their letter to one shared string, so the string shows who was called and when.
 */
#include "observer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Subject : Kel::cSubject
{
};

struct Recorder : Kel::cObserver
{
    Recorder(std::string& trace, char name) : mTrace(trace), mName(name) {}
    void update(Kel::cSubject* subject) override
    {
        mTrace += mName;
        last = subject;
    }
    std::string& mTrace;
    char mName;
    Kel::cSubject* last = nullptr;
};

TEST(cSubject, NotifiesInAttachOrder)
{
    std::string trace;
    Recorder a(trace, 'a'), b(trace, 'b'), never(trace, 'n');
    Subject subject;
    subject.attach(&a);
    subject.attach(&b);
    subject.attach(&a);
    subject.notify();
    EXPECT_EQ(trace, "aba");
    EXPECT_EQ(a.last, &subject);

    // The steps build on each other, each detaching from the list the last one left: a, b, a loses
    // its first a and notifies "ba".
    const struct { const char* name; Recorder* detached; const char* trace; } steps[] = {
        {"never attached", &never, "aba"},
        {"one of two occurrences", &a, "ba"},
        {"single", &b, "a"},
        {"last", &a, ""},
        {"empty", &a, ""},
    };
    for (const auto& step : steps) {
        subject.detach(step.detached);
        trace.clear();
        subject.notify();
        EXPECT_EQ(trace, step.trace) << step.name;
    }
}

TEST(cSubject, CopiesTheList)
{
    std::string trace;
    Recorder a(trace, 'a');
    Subject subject;
    subject.attach(&a);
    Subject copy(subject);
    Subject assigned;
    assigned = subject;
    subject.detach(&a);
    copy.notify();
    assigned.notify();
    // The original's list is empty by now, so both letters come from the copies, assigned being
    // the last caller.
    subject.notify();
    EXPECT_EQ(trace, "aa");
    EXPECT_EQ(a.last, &assigned);
}

} // namespace
