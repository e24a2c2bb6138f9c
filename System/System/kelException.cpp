#include "kelException.h"

#include "logManager.h"

#include <charconv>
#include <mutex>

namespace Kel {

Exception* Exception::last = nullptr;

namespace {

struct LastException
{
    std::mutex lock;
    String fullDescription;
};

// Made on first use, so it is gone only after every static object made before
// it; the exception copy itself lives in the class for its private constructor.
LastException& lastException()
{
    static LastException kept;
    return kept;
}

} // namespace

Exception::Exception(int64_t number_, const String& description_, const String& source_)
    : number(number_), description(description_), source(source_)
{
    report();
}

Exception::Exception(int64_t number_, const String& description_, const String& source_, const char* file_,
                     int32_t line_)
    : line(line_), number(number_), description(description_), source(source_), file(file_ ? file_ : "")
{
    report();
}

Exception::Exception(const Exception& other) = default;

void Exception::operator=(const Exception& other)
{
    line = other.line;
    number = other.number;
    description = other.description;
    source = other.source;
    file = other.file;
}

Exception::~Exception() = default;

void Exception::report()
{
    static Exception keptCopy;
    const String text = getFullDescription();
    if (LogManager* manager = LogManager::InstancePtr())
        manager->logMessage(text, 2);
    LastException& kept = lastException();
    std::lock_guard<std::mutex> guard(kept.lock);
    keptCopy = *this;
    kept.fullDescription = text;
    last = &keptCopy;
}

String Exception::getFullDescription() const
{
    String text("An exception has been thrown!\nError #: ");
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    text += "\nFunction: ";
    text += source;
    text += "\nDescription: ";
    text += description;
    text += ". ";
    if (line > 0) {
        text += "\nFile: ";
        text += file;
        text += "\nLine: ";
        text.append(digits, std::to_chars(digits, digits + sizeof digits, line).ptr);
    }
    text += "\nStack unwinding:\n";
    for (const String& name : msFunctionStack) {
        text += "- ";
        text += name;
        text += "()\n";
    }
    text += "- <<callstack>>\n";
    return text;
}

int64_t Exception::getNumber() const
{
    return number;
}

// Readers get a copy taken under the guard, in a slot of their own thread: a
// pointer into the kept copy would be read while another thread's report
// rewrites it.
Exception* Exception::getLastException()
{
    thread_local Exception snapshot;
    LastException& kept = lastException();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (!last)
        return nullptr;
    snapshot = *last;
    return &snapshot;
}

const String* Exception::getLastFullDescription()
{
    thread_local String snapshot;
    LastException& kept = lastException();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (!last)
        return nullptr;
    snapshot = kept.fullDescription;
    return &snapshot;
}

void Exception::_pushFunction(const String&) {}

void Exception::_popFunction() {}

} // namespace Kel
