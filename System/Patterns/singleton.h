// tSingleton<T>: registers the one live object of a class T. It owns nothing
// and never creates the object; Instance() may only be called while one lives.
// No lock: a T is made and destroyed on the thread that owns it.
// One pointer per T per process: a T used across the library's boundary
// declares `extern template class tSingleton<T>;` after itself and its source
// instantiates `template class tSingleton<T>;` inside the library.
#pragma once

#include "kelExport.h"

namespace Kel {

template <class T>
class KEL_API tSingleton
{
public:
    tSingleton() { _instance = wholeObject(this); }
    // A copy is another T made while one exists: it takes over, like any second T.
    tSingleton(const tSingleton&) { _instance = wholeObject(this); }
    ~tSingleton() { _instance = nullptr; }

    tSingleton& operator=(const tSingleton&) { return *this; }

    static T& Instance() { return *_instance; }
    static T* InstancePtr() { return _instance; }
    static bool InstanceActive() { return _instance != nullptr; }

    static T* _instance;

private:
    // While this base is being built the object is not a T yet, so a downcast
    // would be undefined; the base's offset is taken from raw storage instead.
    static T* wholeObject(tSingleton* base)
    {
        alignas(T) static unsigned char probe[sizeof(T)];
        T* whole = reinterpret_cast<T*>(probe);
        const auto offset = reinterpret_cast<unsigned char*>(static_cast<tSingleton*>(whole)) - probe;
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(base) - offset);
    }
};

template <class T>
T* tSingleton<T>::_instance = nullptr;

} // namespace Kel
