// A subject that notifies the observers attached to it, offered to the host;
// the library uses none. The subject holds pointers it does not own. No lock:
// the list must not change while notify walks it. Nothing here fails.
#pragma once

#include "kelExport.h"

#include <vector>

namespace Kel {

class cSubject;

class KEL_API cObserver
{
public:
    cObserver(const cObserver&) = default;
    virtual ~cObserver() = default;
    cObserver& operator=(const cObserver&) { return *this; }

    virtual void update(cSubject* subject) = 0;

protected:
    cObserver() = default;
};

class KEL_API cSubject
{
public:
    cSubject(const cSubject& other);
    cSubject& operator=(const cSubject& other);
    virtual ~cSubject();

    // No duplicate test: an observer attached twice is notified twice.
    virtual void attach(cObserver* observer);
    // Removes the first occurrence only.
    virtual void detach(cObserver* observer);
    // In attach order.
    virtual void notify();

protected:
    cSubject();

private:
    std::vector<cObserver*> mObservers;
};

} // namespace Kel
