// varType: a small tagged value of the variable tables (nothing, integer,
// float, text, data pointer or table). It does not own what it points to; the
// tables keep copies of their own. A value type: any thread, one at a time.
// Conversions never fail: a value of another type gives 0, the empty text,
// the fallback or the null table, which ignores every operation.
#pragma once

#include "iVarTable.h"
#include "kelExport.h"
#include "kelString.h"

#include <cstdint>

namespace Kel {

class KEL_API varType
{
public:
    enum EType : int32_t { TYPE_NIL = 0, TYPE_I32 = 1, TYPE_F32 = 2, TYPE_CSTR = 3, TYPE_DATAPTR = 4, TYPE_TABLE = 5 };

    constexpr varType() : mType(TYPE_NIL), mValue{.i32 = 0} {}
    constexpr varType(int value) : mType(TYPE_I32), mValue{.i32 = value} {}
    constexpr varType(unsigned value) : mType(TYPE_I32), mValue{.i32 = int32_t(value)} {}
    constexpr varType(float value) : mType(TYPE_F32), mValue{.f32 = value} {}
    // The text is not copied.
    constexpr varType(const char* text) : mType(TYPE_CSTR), mValue{.text = text} {}
    constexpr varType(void* data) : mType(TYPE_DATAPTR), mValue{.data = data} {}
    constexpr varType(IVarTable& table) : mType(TYPE_TABLE), mValue{.table = &table} {}
    constexpr varType(IVarTable* table) : mType(TYPE_TABLE), mValue{.table = table} {}

    EType type() const { return mType; }
    bool isNil() const { return mType == TYPE_NIL; }
    bool isI32() const { return mType == TYPE_I32; }
    bool isFloat() const { return mType == TYPE_F32; }
    bool isString() const { return mType == TYPE_CSTR; }
    bool iscstrPtr() const { return isString(); }
    bool isDataPtr() const { return mType == TYPE_DATAPTR; }
    bool isTable() const { return mType == TYPE_TABLE; }

    // A float is truncated toward zero and saturates (NaN gives 0); a text is
    // read as atoi and atof read it; nil, data pointers and tables give the fallback.
    int32_t toI32(int32_t fallback = 0) const;
    float toF32(float fallback = 0.0f) const;
    // Numbers in their text form, a text as is, else the fallback (null counts as empty).
    String toString(const String& fallback) const;
    String toString(const char* fallback = "") const;
    // The text of a text value (a null text counts as empty), else the fallback.
    const char* toStPtr(const char* fallback) const;
    // The table of a table value, else the null table.
    IVarTable& toTable() const;

    operator const char*() const { return toStPtr(""); }
    operator String() const { return toString(); }
    operator int() const { return toI32(0); }
    operator unsigned() const { return unsigned(toI32(0)); }
    operator float() const { return toF32(0.0f); }
    operator IVarTable&() const { return toTable(); }

    static IVarTable& nullTable();

private:
    // The tables compare, copy and free values by what they hold.
    friend class cVarTable;
    friend class cTableManager;

    EType mType;
    union
    {
        int32_t i32;
        float f32;
        const char* text;
        void* data;
        IVarTable* table;
    } mValue;
};

} // namespace Kel
