/*
 * Stores values in a vector of entries found by key hash, and routes changes and commands through
 * the manager, which also keeps the texts. Lookups search a sorted front part by halving and a
 * short unsorted tail one by one; Set appends to the tail and sorts now and then. Calls that reach
 * listeners hold an extra reference, because a listener may drop the last outside one.
 */
#include "varTable.h"

#include "crc32.h"
#include "tableManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kel {

int32_t cVarTable::m_TableCount = 0;

namespace {

const char* textOf(const char* text)
{
    return text ? text : "";
}

} // namespace

// Texts by content, everything else by the value it holds.
bool cVarTable::sameValue(const varType& a, const varType& b)
{
    if (a.mType != b.mType)
        return false;
    switch (a.mType) {
    case varType::TYPE_NIL:
        return true;
    case varType::TYPE_I32:
        return a.mValue.i32 == b.mValue.i32;
    case varType::TYPE_F32:
        // Comparing bits makes a stored NaN equal to itself, so setting it again reports no
        // change; 0.0 and -0.0 count as different.
        return std::memcmp(&a.mValue.f32, &b.mValue.f32, sizeof(float)) == 0;
    case varType::TYPE_CSTR:
        return std::strcmp(textOf(a.mValue.text), textOf(b.mValue.text)) == 0;
    case varType::TYPE_DATAPTR:
        return a.mValue.data == b.mValue.data;
    case varType::TYPE_TABLE:
        return a.mValue.table == b.mValue.table;
    }
    return false;
}

cVarTable::cVarTable(cTableManager& manager, const char* name) : mManager(&manager)
{
    mName = manager.RegisterString(name);
    manager.Register(this);
    ++m_TableCount;
}

cVarTable::~cVarTable()
{
    // Clearing needs the manager to give back texts and values, so it comes before the table
    // unregisters.
    Clear();
    mManager->Unregister(this);
    mManager->UnregisterString(mName);
    --m_TableCount;
}

uint32_t cVarTable::CalcKey(const char* text)
{
    cCRC32 crc;
    return crc.addString(textOf(text));
}

cVarTable::sKey cVarTable::makeKey(const varType& key)
{
    // The text still belongs to the caller here; Set registers it with the manager before storing
    // it. A key that is not text uses its integer field directly as the hash.
    if (key.isString())
        return sKey{CalcKey(key.mValue.text), textOf(key.mValue.text)};
    return sKey{uint32_t(key.mValue.i32), ""};
}

const cVarTable::KeyVal* cVarTable::find(uint32_t hash) const
{
    const auto sortedEnd = mEntries.begin() + mSorted;
    const auto at = std::lower_bound(mEntries.begin(), sortedEnd, hash,
                                     [](const KeyVal& entry, uint32_t wanted) { return entry.hash < wanted; });
    // Equality of hashes alone decides a match, so two keys with the same hash share one entry,
    // which keeps the text of the first.
    if (at != sortedEnd && at->hash == hash)
        return &*at;
    for (auto it = sortedEnd; it != mEntries.end(); ++it)
        if (it->hash == hash)
            return &*it;
    return nullptr;
}

cVarTable::KeyVal* cVarTable::find(uint32_t hash)
{
    return const_cast<KeyVal*>(static_cast<const cVarTable*>(this)->find(hash));
}

void cVarTable::AddRef() const
{
    ++mRefCount;
}

void cVarTable::Release() const
{
    // The count starts at 1 for the creator. The table may be gone after this call, so callers
    // must not touch members afterwards.
    if (--mRefCount < 1)
        delete this;
}

void cVarTable::Set(const varType& key, const varType& value, VarTableCallback callback)
{
    // A listener may release this table while it hears of the change.
    AddRef();
    const sKey k = makeKey(key);
    KeyVal* entry = find(k.hash);
    const bool added = !entry;
    if (added) {
        mEntries.push_back(KeyVal{k.hash, mManager->RegisterString(k.text), varType()});
        entry = &mEntries.back();
    }
    // Storing an equal value tells no listener. A new key set to nil therefore gets its entry
    // silently.
    if (!sameValue(entry->value, value))
        mManager->ItemChange(*this, *entry, value, cTableManager::MSG_QUEUED, callback);
    // Sorting waits until eight entries have gathered in the tail: with 16 sorted, the 24th
    // triggers it. It comes after the change because sorting moves entries and would leave the
    // entry pointer on another key.
    if (added && mEntries.size() >= size_t(mSorted) + 8) {
        std::sort(mEntries.begin(), mEntries.end(),
                  [](const KeyVal& a, const KeyVal& b) { return a.hash < b.hash; });
        mSorted = uint32_t(mEntries.size());
    }
    Release();
}

varType cVarTable::Get(const varType& key, const varType& fallback) const
{
    const KeyVal* entry = find(makeKey(key).hash);
    // The fallback is for absent keys; a key that holds nil returns nil.
    return entry ? entry->value : fallback;
}

void cVarTable::command(const varType& command, int mode, VarTableCallback callback)
{
    AddRef();
    const sKey k = makeKey(command);
    // A command is passed to the manager with its key and stores nothing in this table.
    mManager->notify(*this, k.hash, k.text, true, cTableManager::eMsgMode(mode), callback);
    Release();
}

void cVarTable::SendCommand(const varType& command, VarTableCallback callback)
{
    this->command(command, cTableManager::MSG_IMMEDIATE, callback);
}

void cVarTable::PostCommand(const varType& command, VarTableCallback callback)
{
    this->command(command, cTableManager::MSG_QUEUED, callback);
}

IVarTable& cVarTable::CreateSubTable(const varType& key)
{
    // An existing subtable is reused, while a value of another type is replaced by the new table.
    if (const KeyVal* entry = find(makeKey(key).hash); entry && entry->value.isTable())
        return entry->value.toTable();
    cVarTable* table = mManager->Create(key.isString() ? key.mValue.text : "");
    if (!table)
        return varType::nullTable();
    Set(key, varType(table));
    // The stored value keeps the only reference.
    table->Release();
    // A listener may have stored something else under the key meanwhile.
    return Get(key, varType()).toTable();
}

ITableManager& cVarTable::GetManager()
{
    return *mManager;
}

void cVarTable::Clear()
{
    // Freeing a table value may come back here through its destructor; work
    // on entries already taken out.
    std::vector<KeyVal> entries;
    entries.swap(mEntries);
    // Lookups add this count to the start of the vector, so it must drop to 0 together with the
    // entries.
    mSorted = 0;
    for (const KeyVal& entry : entries) {
        mManager->UnregisterString(entry.text);
        mManager->FreeValue(entry.value);
    }
}

} // namespace Kel
