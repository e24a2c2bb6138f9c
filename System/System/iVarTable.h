// The interfaces of variable tables and of their manager, and the change
// message their listeners receive. Tables are reference counted: they are
// destroyed through Release, never by delete. No lock: one thread.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class IVarTable;
class ITableManager;
class varType;

struct sMsgNotify
{
    void* user;             // the listener's own pointer
    IVarTable* table;       // the table that changed
    uint32_t keyHash;
    const char* keyText;
    const varType* value;   // the entry's current value; integer 1 for a command
};

using VarTableCallback = void (*)(sMsgNotify& message);

class KEL_API IVarTable
{
public:
    virtual void Release() const = 0;
    virtual void AddRef() const = 0;
    // The callback passed in is the caller's own listener, which is not told.
    virtual void SendCommand(const varType& command, VarTableCallback callback = nullptr) = 0;
    virtual void PostCommand(const varType& command, VarTableCallback callback = nullptr) = 0;
    virtual void Set(const varType& key, const varType& value, VarTableCallback callback = nullptr) = 0;
    virtual varType Get(const varType& key, const varType& fallback) const = 0;
    virtual IVarTable& CreateSubTable(const varType& key) = 0;
    virtual ITableManager& GetManager() = 0;

protected:
    ~IVarTable() = default;
};

class KEL_API ITableManager
{
public:
    // filter: hear only that table's changes; none hears every table.
    virtual void AddListener(VarTableCallback callback, void* user, IVarTable* filter = nullptr) = 0;
    virtual void RemoveListener(VarTableCallback callback, void* user) = 0;

protected:
    ~ITableManager() = default;
};

} // namespace Kel
