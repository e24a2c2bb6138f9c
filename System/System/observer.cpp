/*
 * Keeps the attached observers as raw pointers in a vector and calls update on each in turn;
 * copying a subject copies those pointers, so both subjects then notify the same observers.
 */
#include "observer.h"

#include <algorithm>

namespace Kel {

cSubject::cSubject() = default;

cSubject::cSubject(const cSubject& other) : mObservers(other.mObservers) {}

cSubject& cSubject::operator=(const cSubject& other)
{
    mObservers = other.mObservers;
    return *this;
}

cSubject::~cSubject() = default;

void cSubject::attach(cObserver* observer)
{
    mObservers.push_back(observer);
}

void cSubject::detach(cObserver* observer)
{
    const auto found = std::find(mObservers.begin(), mObservers.end(), observer);
    // An observer that is not attached is ignored.
    if (found != mObservers.end())
        mObservers.erase(found);
}

void cSubject::notify()
{
    for (cObserver* observer : mObservers)
        observer->update(this);
}

} // namespace Kel
