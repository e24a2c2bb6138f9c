// cVarTable: a reference-counted dictionary of varType values keyed by name
// hash, made by cTableManager::Create. It owns copies of its key texts, its
// text values and one reference to each table value. Every change is told to
// the manager's listeners. No lock: one thread. Absent keys give the fallback;
// nothing raises.
#pragma once

#include "iVarTable.h"
#include "kelExport.h"
#include "varType.h"

#include <cstdint>
#include <vector>

namespace Kel {

class cTableManager;

class KEL_API cVarTable final : public IVarTable
{
public:
    struct KeyVal
    {
        uint32_t hash;
        const char* text;   // the table's copy, or the shared empty text
        varType value;
    };

    // A copy would own the same texts twice.
    cVarTable(const cVarTable&) = delete;
    cVarTable& operator=(const cVarTable&) = delete;

    // The name hash of a text key; null counts as empty.
    static uint32_t CalcKey(const char* text);

    void Release() const override;
    void AddRef() const override;
    void SendCommand(const varType& command, VarTableCallback callback = nullptr) override;
    void PostCommand(const varType& command, VarTableCallback callback = nullptr) override;
    void Set(const varType& key, const varType& value, VarTableCallback callback = nullptr) override;
    // No copy: a text or table in the result belongs to the table.
    varType Get(const varType& key, const varType& fallback) const override;
    IVarTable& CreateSubTable(const varType& key) override;
    ITableManager& GetManager() override;

    // Frees every key, text and table reference without telling anyone.
    void Clear();

    static int32_t m_TableCount;

private:
    friend class cTableManager;

    struct sKey
    {
        uint32_t hash;
        const char* text;
    };

    cVarTable(cTableManager& manager, const char* name);
    ~cVarTable();

    static sKey makeKey(const varType& key);
    static bool sameValue(const varType& a, const varType& b);
    const KeyVal* find(uint32_t hash) const;
    KeyVal* find(uint32_t hash);
    void command(const varType& command, int mode, VarTableCallback callback);

    const char* mName;
    std::vector<KeyVal> mEntries;
    uint32_t mSorted = 0;           // the first entries, in ascending hash order
    mutable int32_t mRefCount = 1;
    cTableManager* mManager;
};

} // namespace Kel
