/*
 * Converts a tagged value to the type a caller asks for, without raising errors. Numbers and text
 * convert into each other, and the fallback is returned for types with no conversion. Requests for
 * a table on any other value reach a shared null table whose operations do nothing, so calls can
 * be chained without checks.
 */
#include "varType.h"

#include "stringConverter.h"

#include <cmath>
#include <cstdint>

namespace Kel {

namespace {

class NullTableManager final : public ITableManager
{
public:
    constexpr NullTableManager() = default;
    void AddListener(VarTableCallback, void*, IVarTable*) override {}
    void RemoveListener(VarTableCallback, void*) override {}
};

// What every operation on a value that is not a table reaches.
class NullTable final : public IVarTable
{
public:
    constexpr NullTable() = default;
    void Release() const override {}
    void AddRef() const override {}
    void SendCommand(const varType&, VarTableCallback) override {}
    void PostCommand(const varType&, VarTableCallback) override {}
    void Set(const varType&, const varType&, VarTableCallback) override {}
    // The caller's fallback is ignored here; the result is a default varType.
    varType Get(const varType&, const varType&) const override { return varType(); }
    IVarTable& CreateSubTable(const varType&) override { return *this; }
    ITableManager& GetManager() override;
};

// Both objects are stateless and initialised at compile time, so constructors of other static
// objects can already use them.
constinit NullTableManager gNullManager;
constinit NullTable gNullTable;

ITableManager& NullTable::GetManager()
{
    return gNullManager;
}

int32_t truncated(float value)
{
    if (std::isnan(value))
        return 0;
    // The limit is 2 to the power 31, because INT32_MAX has no exact float. Thus 3e9 gives
    // INT32_MAX, while -3.9 loses its fraction and gives -3.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

IVarTable& varType::nullTable()
{
    return gNullTable;
}

int32_t varType::toI32(int32_t fallback) const
{
    switch (mType) {
    case TYPE_I32:
        return mValue.i32;
    case TYPE_F32:
        return truncated(mValue.f32);
    case TYPE_CSTR:
        // Text goes to the parser even when it is null, which toStPtr turns into an empty text;
        // the fallback plays no part.
        return StringConverter::parseInt(toStPtr(""));
    default:
        return fallback;
    }
}

float varType::toF32(float fallback) const
{
    switch (mType) {
    case TYPE_I32:
        return float(mValue.i32);
    case TYPE_F32:
        return mValue.f32;
    case TYPE_CSTR:
        return StringConverter::parseReal(toStPtr(""));
    default:
        return fallback;
    }
}

String varType::toString(const String& fallback) const
{
    switch (mType) {
    case TYPE_I32:
        return StringConverter::toString(int(mValue.i32));
    case TYPE_F32:
        return StringConverter::toString(mValue.f32);
    case TYPE_CSTR:
        return String(toStPtr(""));
    default:
        return fallback;
    }
}

String varType::toString(const char* fallback) const
{
    // A null fallback becomes an empty String.
    return toString(String(fallback ? fallback : ""));
}

const char* varType::toStPtr(const char* fallback) const
{
    // Numbers are not formatted here. The result points at the value's own text without a copy, so
    // it must not outlive that text.
    if (mType != TYPE_CSTR)
        return fallback;
    return mValue.text ? mValue.text : "";
}

IVarTable& varType::toTable() const
{
    // A table value with a null pointer also gives the null table, so the reference is valid in
    // both cases.
    return mType == TYPE_TABLE && mValue.table ? *mValue.table : gNullTable;
}

} // namespace Kel
