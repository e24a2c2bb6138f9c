/*
 * Sends messages to up to three places per log, in this order and behind a detail threshold: the
 * standard error stream, a callback and a text file. The printf-style and wide overloads first
 * turn their input into a String and end in the String overload, which does the writing. The
 * manager finds its logs by name, deletes them at its end, and forwards its own messages to the
 * default log behind the current indent. The free functions and the indent guards reach it through
 * the singleton and do nothing while there is none.
 */
#include "logManager.h"

#include "stringTools.h"

#include "clock.h"
#include "textFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace Kel {

template class tSingleton<LogManager>;

LoggingLevel LogManager::defaultLogLevel = 2;

namespace {

constexpr size_t kMessageBuffer = 4096;

// vsnprintf already cuts at the buffer's end, terminator included.
String formatMessage(const char* format, va_list args)
{
    char buffer[kMessageBuffer];
    // The result is the length the whole text needs, not what was stored: a text of 5000 gives
    // 5000, and 4095 characters are kept. A negative result, an encoding error, gives an empty
    // text, which the logs drop.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length <= 0)
        return String();
    return String(buffer, size_t(length) < sizeof buffer ? size_t(length) : sizeof buffer - 1);
}

void writeBytes(std::FILE* stream, const String& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace

// --- Log ----------------------------------------------------------------------

Log::Log(const String& name, bool echo, bool writeFile) : mEcho(echo)
{
    if (!writeFile)
        return;
    mFile = os::openTextFile(name.c_str(), "w");
}

Log::~Log()
{
    if (mFile)
        std::fclose(mFile);
}

void Log::logMessage(LogMessageLevel level, const char* format, ...)
{
    if (!isWithinThreshold(level))
        return;
    va_list args;
    va_start(args, format);
    const String text = formatMessage(format, args);
    va_end(args);
    logMessage(text, level);
}

void Log::logMessage(const WString& text, LogMessageLevel)
{
    String converted;
    converted.toString(text);
    logMessage(converted, 2);
}

void Log::logMessage(const String& text, LogMessageLevel level)
{
    // The manager sends its indent ahead of each text, so an empty indent stops here and gets no
    // time stamp.
    if (text.empty() || !isWithinThreshold(level))
        return;
    if (mEcho)
        writeBytes(stderr, text);
    if (mCallback && passesFilter(text))
        mCallback(text);
    // Echo and callback come first, so a log without a file still serves them, and both get the
    // text without the time.
    if (!mFile)
        return;
    if (level == 4) {
        const os::LocalTime now = os::localTime();
        std::fprintf(mFile, "%02d:%02d:%02d.%03d - ", now.hour, now.minute, now.second, now.millisecond);
    }
    writeBytes(mFile, text);
    // No line end is added, so the text brings its own. The flush after each message leaves
    // nothing in the stream's buffer if the program dies.
    std::fflush(mFile);
}

void Log::setLogDetail(LoggingLevel detail)
{
    mDetail = detail;
}

bool Log::isWithinThreshold(LogMessageLevel level)
{
    // Detail 2 admits levels 2, 3 and 4; detail 0 admits 4 but not 3. The 64-bit sum cannot
    // overflow for extreme details.
    return int64_t(mDetail) + level >= 4;
}

void Log::setCallback(Callback callback)
{
    mCallback = callback;
}

void Log::setCallbackFilter(const String& filter)
{
    mCallbackFilter = filter;
}

// Tries the pieces between the bars until one matches. For "a*|b*" they start at 0 and 3; the next
// start, 6, is past the size of 5 and ends the loop. Empty pieces are skipped, so a filter of "|"
// alone passes nothing.
bool Log::passesFilter(const String& text) const
{
    if (mCallbackFilter.empty())
        return true;
    const StringTools::MapTable identity = StringTools::getMapTable(StringTools::MAP_IDENTITY);
    size_t start = 0;
    while (start <= mCallbackFilter.size()) {
        size_t end = mCallbackFilter.find('|', start);
        if (end == String::npos)
            end = mCallbackFilter.size();
        const size_t length = std::min(end - start, kMessageBuffer - 1);
        if (length > 0) {
            // Copied so that c_str() ends at the piece and not at the filter's end.
            const String pattern(mCallbackFilter, start, length);
            if (StringTools::wcMatch(pattern.c_str(), text.c_str(), identity))
                return true;
        }
        start = end + 1;
    }
    return false;
}

// --- LogManager ---------------------------------------------------------------

LogManager::LogManager() = default;

LogManager::~LogManager()
{
    // Deleting a log closes its file; the pointers handed out by createLog and getLog die here.
    for (auto& entry : mLogs)
        delete entry.second;
    mLogs.clear();
    mDefaultLog = nullptr;
}

Log* LogManager::createLog(const String& name, bool isDefault, bool echo, bool writeFile)
{
    const auto found = mLogs.find(name);
    // A second log of the name would truncate the file the first one writes. isDefault has no
    // effect on this path.
    if (found != mLogs.end())
        return found->second;
    Log* log = new Log(name, echo, writeFile);
    if (!mDefaultLog || isDefault)
        mDefaultLog = log;
    mLogs.emplace(name, log);
    return log;
}

Log* LogManager::getLog(const String& name)
{
    const auto found = mLogs.find(name);
    return found == mLogs.end() ? nullptr : found->second;
}

Log* LogManager::getDefaultLog()
{
    return mDefaultLog;
}

void LogManager::logMessage(const String& text, LogMessageLevel level)
{
    if (!mDefaultLog || !mDefaultLog->isWithinThreshold(level))
        return;
    mDefaultLog->logMessage(mIndent, level);
    mDefaultLog->logMessage(text, level);
}

void LogManager::logMessage(const WString& text, LogMessageLevel)
{
    String converted;
    converted.toString(text);
    logMessage(converted, 2);
}

void LogManager::logMessage(LogMessageLevel level, const char* format, ...)
{
    if (!mDefaultLog || !mDefaultLog->isWithinThreshold(level))
        return;
    va_list args;
    va_start(args, format);
    const String text = formatMessage(format, args);
    va_end(args);
    logMessage(text, level);
}

LoggingLevel LogManager::getLogDetail()
{
    return defaultLogLevel;
}

void LogManager::setLogDetail(LoggingLevel detail)
{
    defaultLogLevel = detail;
    if (mDefaultLog)
        mDefaultLog->setLogDetail(detail);
}

void LogManager::setDefaultCallback(Log::Callback callback)
{
    if (mDefaultLog)
        mDefaultLog->setCallback(callback);
}

void LogManager::setCallbackFilter(const String& filter)
{
    if (mDefaultLog)
        mDefaultLog->setCallbackFilter(filter);
}

LogManager& LogManager::Instance()
{
    return tSingleton<LogManager>::Instance();
}

bool LogManager::checkDefLogLevel(LogMessageLevel level)
{
    return int64_t(defaultLogLevel) + level >= 4;
}

void LogManager::defLevelMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const String text = formatMessage(format, args);
    va_end(args);
    LogManager* manager = InstancePtr();
    if (manager && manager->mDefaultLog && manager->mDefaultLog->isWithinThreshold(4))
        manager->logMessage(text, 4);
}

void LogManager::changeIndent(int delta)
{
    // Signed, so a negative delta cannot wrap the unsigned size: 2 blanks and a delta of -5 give
    // -3, hence no indent.
    const int64_t length = int64_t(mIndent.size()) + delta;
    mIndent.assign(length > 0 ? size_t(length) : 0, ' ');
}

// --- LogIndent ----------------------------------------------------------------

LogIndent::LogIndent(uint16_t amount) : mAmount(amount)
{
    if (LogManager* manager = LogManager::InstancePtr())
        manager->changeIndent(mAmount);
}

LogIndent::LogIndent(const LogIndent& other) : LogIndent(other.mAmount) {}

LogIndent& LogIndent::operator=(const LogIndent& other)
{
    // Going from 2 to 5 moves the indent by +3; self-assignment moves it by 0.
    if (LogManager* manager = LogManager::InstancePtr())
        manager->changeIndent(int(other.mAmount) - int(mAmount));
    mAmount = other.mAmount;
    return *this;
}

LogIndent::~LogIndent()
{
    if (LogManager* manager = LogManager::InstancePtr())
        manager->changeIndent(-int(mAmount));
}

// --- Free functions -----------------------------------------------------------

void logMessage(const String& text, LogMessageLevel level)
{
    // Level 0 is dropped here, since a detail of 4 or more would let it pass the threshold.
    if (level == 0 || !LogManager::InstanceActive())
        return;
    LogManager::Instance().logMessage(text, level);
}

void logMessage(LogMessageLevel level, const char* format, ...)
{
    if (level == 0 || !LogManager::InstanceActive())
        return;
    va_list args;
    va_start(args, format);
    const String text = formatMessage(format, args);
    va_end(args);
    LogManager::Instance().logMessage(text, level);
}

} // namespace Kel
