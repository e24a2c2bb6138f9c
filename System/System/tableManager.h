// cTableManager: the process-wide manager of the variable tables (one static
// object made at library load, the tSingleton instance). It makes tables,
// keeps the listeners, the text copies' count and the queue of changes made
// while listeners are being told. No lock: tables, manager and listeners are
// used from one thread. Create gives null when memory runs out; nothing raises.
#pragma once

#include "iVarTable.h"
#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"
#include "varTable.h"
#include "varType.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Kel {

class KEL_API cTableManager : public ITableManager, public tSingleton<cTableManager>
{
public:
    enum eMsgMode { MSG_IMMEDIATE = 0, MSG_QUEUED = 1 };

    struct sNotifyClient
    {
        VarTableCallback callback;
        void* user;
        IVarTable* filter;
    };

    cTableManager() = default;
    ~cTableManager();
    // A copy would share the tables' registration.
    cTableManager(const cTableManager&) = delete;
    cTableManager& operator=(const cTableManager&) = delete;

    cVarTable* Create(const char* name);
    void Register(cVarTable* table);
    void Unregister(cVarTable* table);

    void AddListener(VarTableCallback callback, void* user, IVarTable* filter = nullptr) override;
    void RemoveListener(VarTableCallback callback, void* user) override;

    // Null and "" give the shared empty text, which is not counted.
    const char* RegisterString(const char* text);
    void UnregisterString(const char* text);
    varType CopyValue(const varType& value);
    void FreeValue(const varType& value);

    // Stores a copy of value in the entry and tells the listeners, or queues
    // the message while a pass is running and mode is MSG_QUEUED.
    void ItemChange(cVarTable& table, cVarTable::KeyVal& entry, const varType& value, eMsgMode mode,
                    VarTableCallback callback);

    // Text copies alive, for leak checks.
    int32_t getStringCount() const { return mStringCount; }

private:
    friend class cVarTable;

    // A message waiting for the running pass to end. The table is held by a
    // reference and the key by its hash and text, so that the entry is found
    // again at delivery, wherever it has moved by then.
    struct sPending
    {
        cVarTable* table;
        uint32_t hash;
        String keyText;
        bool command;
        VarTableCallback excluded;
    };

    void notify(cVarTable& table, uint32_t hash, const char* keyText, bool command, eMsgMode mode,
                VarTableCallback excluded);
    void deliver(cVarTable& table, uint32_t hash, const char* keyText, bool command, VarTableCallback excluded);
    void FlushFreelist();
    static bool NotifyCheck(const sNotifyClient& listener, VarTableCallback callback, const IVarTable* table);

    std::vector<cVarTable*> mTables;
    std::vector<sNotifyClient> mListeners;
    std::vector<varType> mFreeList;
    std::deque<sPending> mQueue;
    int32_t mDepth = 0;
    int32_t mStringCount = 0;
};

extern template class tSingleton<cTableManager>;

} // namespace Kel
