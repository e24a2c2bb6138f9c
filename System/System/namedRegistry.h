// NamedRegistry: one State per name in the process, made on first use and
// destroyed when the last user lets go, so every object made under one name
// shares one state. Any thread may use it; it fails only where new does.
// State needs a default constructor and a std::string field `name`.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Kel {

template <class State>
class NamedRegistry
{
public:
    // The state of that name; made (and handed to make) when the name is new.
    template <class Make>
    State* acquire(const std::string& name, Make make)
    {
        std::lock_guard<std::mutex> guard(mLock);
        Entry& entry = mEntries[name];
        if (!entry.state) {
            entry.state = std::make_unique<State>();
            entry.state->name = name;
            make(*entry.state);
        }
        ++entry.users;
        return entry.state.get();
    }

    // Gives back one acquire; the last one destroys the state (after handing it
    // to destroy).
    template <class Destroy>
    void release(State* state, Destroy destroy)
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mEntries.find(state->name);
        if (found == mEntries.end() || found->second.state.get() != state || --found->second.users > 0)
            return;
        destroy(*state);
        mEntries.erase(found);
    }

private:
    struct Entry
    {
        std::unique_ptr<State> state;
        unsigned users = 0;
    };
    std::mutex mLock;
    std::map<std::string, Entry> mEntries;
};

} // namespace Kel
