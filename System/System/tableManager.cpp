/*
 * Stores changed values in variable tables and tells the listeners about them. ItemChange replaces
 * the value at once, then notify either delivers the message or, for a queued change made during a
 * pass, leaves it for later. Replaced values wait on a free list until the outermost pass is over,
 * because listeners get pointers into the stored values. Texts are copied and tables counted by
 * reference, so each CopyValue needs one FreeValue.
 */
#include "tableManager.h"

#include "MemMgr.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace Kel {

// Matches the extern template declaration in the header, so the singleton's code is instantiated
// here once.
template class tSingleton<cTableManager>;

namespace {

const char kEmptyText[] = "";

// The value every listener sees for a command.
constexpr varType kCommandValue(1);

// Keeps the pass depth right when a listener throws.
struct PassDepth
{
    explicit PassDepth(int32_t& depth) : mDepth(depth) { ++mDepth; }
    ~PassDepth() { --mDepth; }
    int32_t& mDepth;
};

} // namespace

cTableManager::~cTableManager() = default;

cVarTable* cTableManager::Create(const char* name)
{
    try {
        // nothrow covers only the memory of the object itself. The catch handles a bad_alloc
        // thrown while the constructor runs.
        return new (std::nothrow) cVarTable(*this, name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void cTableManager::Register(cVarTable* table)
{
    // Registering a table twice keeps one entry.
    if (std::find(mTables.begin(), mTables.end(), table) == mTables.end())
        mTables.push_back(table);
}

void cTableManager::Unregister(cVarTable* table)
{
    mTables.erase(std::remove(mTables.begin(), mTables.end(), table), mTables.end());
}

void cTableManager::AddListener(VarTableCallback callback, void* user, IVarTable* filter)
{
    mListeners.push_back(sNotifyClient{callback, user, filter});
}

void cTableManager::RemoveListener(VarTableCallback callback, void* user)
{
    mListeners.erase(std::remove_if(mListeners.begin(), mListeners.end(),
                                    [&](const sNotifyClient& listener) {
                                        // The filter is not compared, so one call removes every
                                        // entry with this callback and user, whichever tables they
                                        // watch.
                                        return listener.callback == callback && listener.user == user;
                                    }),
                     mListeners.end());
}

const char* cTableManager::RegisterString(const char* text)
{
    if (!text || !*text)
        return kEmptyText;
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(memmgr_malloc(size));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, size);
    // Counted only once the copy exists, so a failed allocation leaves the count right.
    ++mStringCount;
    return copy;
}

void cTableManager::UnregisterString(const char* text)
{
    // The shared empty text is static and uncounted, so it must not reach memmgr_free. Other
    // pointers must come from RegisterString and be given back once.
    if (!text || !*text)
        return;
    memmgr_free(const_cast<char*>(text));
    --mStringCount;
}

varType cTableManager::CopyValue(const varType& value)
{
    if (value.isString())
        return varType(RegisterString(value.mValue.text));
    if (value.isTable())
        value.toTable().AddRef();
    // Numbers and other plain values need no ownership and are returned as they are.
    return value;
}

void cTableManager::FreeValue(const varType& value)
{
    if (value.isString())
        UnregisterString(value.mValue.text);
    else if (value.isTable())
        value.toTable().Release();
}

void cTableManager::FlushFreelist()
{
    // Freeing a table may free further values; they are not on this list.
    std::vector<varType> values;
    // The list is emptied before anything is freed, so the loop walks a vector that no later
    // push_back can move.
    values.swap(mFreeList);
    for (const varType& value : values)
        FreeValue(value);
}

bool cTableManager::NotifyCheck(const sNotifyClient& listener, VarTableCallback callback, const IVarTable* table)
{
    // A null filter listens to all tables. The exclusion looks at the callback alone, so listeners
    // sharing it are skipped whatever their user.
    return (!listener.filter || listener.filter == table) && listener.callback != callback;
}

void cTableManager::ItemChange(cVarTable& table, cVarTable::KeyVal& entry, const varType& value, eMsgMode mode,
                               VarTableCallback callback)
{
    // Copied before the entry is touched, so value may refer to the entry's own value.
    const varType copy = CopyValue(value);
    mFreeList.push_back(entry.value);
    entry.value = copy;
    notify(table, entry.hash, entry.text, false, mode, callback);
}

void cTableManager::notify(cVarTable& table, uint32_t hash, const char* keyText, bool command, eMsgMode mode,
                           VarTableCallback excluded)
{
    if (mDepth > 0 && mode == MSG_QUEUED) {
        // Keeps the table alive until its message is delivered; the Release after deliver pairs
        // with it.
        table.AddRef();
        mQueue.push_back(sPending{&table, hash, String(keyText), command, excluded});
        return;
    }
    {
        PassDepth pass(mDepth);
        deliver(table, hash, keyText, command, excluded);
    }
    if (!mQueue.empty()) {
        // Holding the depth up makes queued changes from these listeners join the same queue, so
        // the loop handles them in order without nesting.
        PassDepth pass(mDepth);
        while (!mQueue.empty()) {
            // Taken out before delivery, since listeners may append to the queue meanwhile.
            const sPending pending = std::move(mQueue.front());
            mQueue.pop_front();
            deliver(*pending.table, pending.hash, pending.keyText.c_str(), pending.command, pending.excluded);
            pending.table->Release();
        }
    }
    // Replaced values outlive every pass, so no listener meets a freed text.
    if (mDepth == 0)
        FlushFreelist();
}

void cTableManager::deliver(cVarTable& table, uint32_t hash, const char* keyText, bool command,
                            VarTableCallback excluded)
{
    // Listeners may change the list and the table; both are read again for
    // every listener.
    for (size_t i = 0; i < mListeners.size(); ++i) {
        // A copy, because a listener that adds another can make the vector move its elements.
        const sNotifyClient listener = mListeners[i];
        if (!NotifyCheck(listener, excluded, &table))
            continue;
        const char* text = keyText;
        const varType* value = &kCommandValue;
        if (!command) {
            const cVarTable::KeyVal* entry = table.find(hash);
            // An entry that is gone ends the message for the remaining listeners. Otherwise they
            // see the current value: if an entry is set to 2 and then 3 during a pass, both queued
            // messages show 3.
            if (!entry)
                return;
            text = entry->text;
            value = &entry->value;
        }
        sMsgNotify message{listener.user, &table, hash, text, value};
        listener.callback(message);
    }
}

} // namespace Kel
