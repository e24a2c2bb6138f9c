// Console variables: settings that modules declare as Configurable<bool>,
// Configurable<int> or Configurable<float> objects, listed by name and read or
// written as text through the one ConsoleVar registry. The registry holds
// pointers it does not own; a setting leaves it when destroyed. No lock: one
// thread. Unknown names give false, 0 or an empty text; nothing raises.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>

namespace Kel {

class KEL_API Storable_configurable
{
public:
    // The text buffer handed to to_string: a setting's text is at most 63 characters.
    static constexpr size_t kTextSize = 64;

    // Registers this object under name unless the name is taken already.
    Storable_configurable(const String& name, uint32_t flags = 0);
    // A copy takes the flags and is not registered.
    Storable_configurable(const Storable_configurable&) = default;
    Storable_configurable& operator=(const Storable_configurable&) = default;
    virtual ~Storable_configurable();

    virtual void to_string(char* buffer) const = 0;
    virtual void from_string(const char* text) = 0;

    uint32_t flags;

protected:
    // The text forms of the three setting types; a null text counts as empty.
    static void format(bool value, char* buffer);
    static void format(int32_t value, char* buffer);
    static void format(float value, char* buffer);
    static void parse(const char* text, bool& value);
    static void parse(const char* text, int32_t& value);
    static void parse(const char* text, float& value);
};

template <class T>
class Base_configurable : public Storable_configurable
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, float>,
                  "a setting holds a bool, an int or a float");

public:
    Base_configurable(const String& name, T initial, uint32_t flags = 0)
        : Storable_configurable(name, flags), value(initial)
    {
    }

    T value;
};

template <class T>
class Configurable : public Base_configurable<T>
{
public:
    using Base_configurable<T>::Base_configurable;

    void to_string(char* buffer) const override { Storable_configurable::format(this->value, buffer); }
    void from_string(const char* text) override { Storable_configurable::parse(text, this->value); }
};

class KEL_API ConsoleVar
{
public:
    // Made on first use, destroyed at library unload.
    static ConsoleVar& Instance();
    static ConsoleVar* InstancePtr();

    ConsoleVar(const ConsoleVar&) = delete;
    ConsoleVar& operator=(const ConsoleVar&) = delete;

    bool isRegistered(const String& name) const;
    bool setConfigurable(const String& name, const String& value);
    // The flags are stored only when flags is given.
    bool getConfigurable(const String& name, String& text, uint32_t* flags = nullptr) const;
    int getAsInt(const String& name) const;
    float getAsFloat(const String& name) const;
    bool getAsBool(const String& name) const;
    // The name at that place in byte order; empty past the end.
    String getConsoleVar(size_t index) const;
    size_t size() const { return mVars.size(); }

private:
    friend class Storable_configurable;

    ConsoleVar() = default;
    ~ConsoleVar();

    std::map<String, Storable_configurable*> mVars;
};

} // namespace Kel
