/*
 * Keeps one registry of named settings and gives access to them as text. Each setting enters
 * itself when constructed and leaves when destroyed. Reads and writes by name go through the
 * setting's own to_string and from_string, and the typed getters parse the text that
 * getConfigurable returns.
 */
#include "consoleVar.h"

#include "stringConverter.h"

#include <charconv>
#include <cstdio>
#include <iterator>

namespace Kel {

namespace {

// Settings may outlive the registry (statics of a host destroyed after the
// library unloads); they must not reach back into it then.
bool gRegistryGone = false;

String textOf(const char* text)
{
    return String(text ? text : "");
}

} // namespace

Storable_configurable::Storable_configurable(const String& name, uint32_t flagsGiven) : flags(flagsGiven)
{
    ConsoleVar::Instance().mVars.emplace(name, this);
}

// Leaves the registry, so that no name points to a destroyed setting.
Storable_configurable::~Storable_configurable()
{
    if (gRegistryGone)
        return;
    auto& vars = ConsoleVar::Instance().mVars;
    // The search compares pointers, not names, so a setting can remove only its own entry. It
    // returns right after the erase, which has invalidated the iterator.
    for (auto it = vars.begin(); it != vars.end(); ++it)
        if (it->second == this) {
            vars.erase(it);
            return;
        }
}

void Storable_configurable::format(bool value, char* buffer)
{
    format(int32_t(value ? 1 : 0), buffer);
}

void Storable_configurable::format(int32_t value, char* buffer)
{
    std::snprintf(buffer, kTextSize, "%d", value);
}

// As printf "%g" writes it in the C locale, whatever the process locale is.
void Storable_configurable::format(float value, char* buffer)
{
    // to_chars writes no terminator, so one byte of the buffer is held back for it.
    const auto result = std::to_chars(buffer, buffer + kTextSize - 1, value, std::chars_format::general, 6);
    *result.ptr = '\0';
}

void Storable_configurable::parse(const char* text, bool& value)
{
    // A bool is read as a number, the counterpart of format writing it as 1 or 0.
    value = StringConverter::parseInt(textOf(text)) != 0;
}

void Storable_configurable::parse(const char* text, int32_t& value)
{
    value = StringConverter::parseInt(textOf(text));
}

void Storable_configurable::parse(const char* text, float& value)
{
    value = StringConverter::parseReal(textOf(text));
}

ConsoleVar& ConsoleVar::Instance()
{
    // Built on the first call, so static settings in other source files can register during
    // startup whatever their initialization order.
    static ConsoleVar registry;
    return registry;
}

ConsoleVar* ConsoleVar::InstancePtr()
{
    return &Instance();
}

ConsoleVar::~ConsoleVar()
{
    gRegistryGone = true;
}

bool ConsoleVar::isRegistered(const String& name) const
{
    return mVars.count(name) != 0;
}

bool ConsoleVar::setConfigurable(const String& name, const String& value)
{
    const auto it = mVars.find(name);
    if (it == mVars.end())
        return false;
    // The true that follows means the name was found, not that the text was a valid value.
    it->second->from_string(value.c_str());
    return true;
}

bool ConsoleVar::getConfigurable(const String& name, String& text, uint32_t* flags) const
{
    const auto it = mVars.find(name);
    if (it == mVars.end())
        return false;
    // Zero filling and the forced last terminator keep the text bounded even if to_string writes
    // nothing or fills the whole buffer.
    char buffer[Storable_configurable::kTextSize] = {};
    it->second->to_string(buffer);
    buffer[sizeof buffer - 1] = '\0';
    text = buffer;
    if (flags)
        *flags = it->second->flags;
    return true;
}

int ConsoleVar::getAsInt(const String& name) const
{
    String text;
    // An unknown name gives 0, the same as a setting holding 0; isRegistered tells them apart.
    return getConfigurable(name, text) ? StringConverter::parseInt(text) : 0;
}

float ConsoleVar::getAsFloat(const String& name) const
{
    String text;
    return getConfigurable(name, text) ? StringConverter::parseReal(text) : 0.0f;
}

bool ConsoleVar::getAsBool(const String& name) const
{
    String text;
    return getConfigurable(name, text) && StringConverter::parseBool(text);
}

String ConsoleVar::getConsoleVar(size_t index) const
{
    // Keeps std::next from stepping past the end. Positions follow the container's order and can
    // shift when settings come or go.
    if (index >= mVars.size())
        return String();
    return std::next(mVars.begin(), std::ptrdiff_t(index))->first;
}

} // namespace Kel
