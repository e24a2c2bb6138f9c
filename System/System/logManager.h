// Named logs, each writing to a text file, the standard error stream and a
// callback behind a detail threshold; LogManager owns them all and picks the
// default log the library reports through. Main thread only: no lock is taken.
// Nothing fails loudly: a file that cannot be opened only loses the file
// output, messages beyond 4095 characters are cut, and without a LogManager
// every message is dropped.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"

#include <cstdint>
#include <cstdio>
#include <map>

namespace Kel {

// 1 verbose, 2 normal, 3 warnings and errors, 4 timed: the only level whose
// file lines start with the time of day.
using LogMessageLevel = int;
// A log writes a message of level L when detail + L >= 4.
using LoggingLevel = int32_t;

class KEL_API Log
{
public:
    using Callback = void (*)(const String& text);

    // Detail 2, no callback. writeFile truncates the file called name.
    Log(const String& name, bool echo = true, bool writeFile = true);
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    virtual ~Log();

    // Formatted into 4096 bytes, the rest cut.
    virtual void logMessage(LogMessageLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Converted to the ANSI code page and written at level 2, whatever level says.
    virtual void logMessage(const WString& text, LogMessageLevel level = 2);
    virtual void logMessage(const String& text, LogMessageLevel level = 2);
    virtual void setLogDetail(LoggingLevel detail);
    virtual bool isWithinThreshold(LogMessageLevel level);

    void setCallback(Callback callback);
    // Patterns joined by "|", matched case-sensitively with "*" and "?"; a
    // text reaches the callback when one matches. Empty passes everything.
    void setCallbackFilter(const String& filter);

private:
    bool passesFilter(const String& text) const;

    std::FILE* mFile = nullptr;
    LoggingLevel mDetail = 2;
    bool mEcho;
    Callback mCallback = nullptr;
    String mCallbackFilter;
};

class KEL_API LogManager : public tSingleton<LogManager>
{
public:
    LogManager();
    // Copies would share and then delete the same logs.
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;
    ~LogManager();

    // An existing name returns its log unchanged. The first log, or one made
    // with isDefault, becomes the default log.
    Log* createLog(const String& name, bool isDefault = false, bool echo = true, bool writeFile = true);
    Log* getLog(const String& name);
    Log* getDefaultLog();

    // To the default log: the indent and the text as two messages of the level.
    void logMessage(const String& text, LogMessageLevel level = 2);
    // Always at level 2.
    void logMessage(const WString& text, LogMessageLevel level = 2);
    void logMessage(LogMessageLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    LoggingLevel getLogDetail();
    // Sets the library-wide detail and the default log's.
    void setLogDetail(LoggingLevel detail);
    void setDefaultCallback(Log::Callback callback);
    void setCallbackFilter(const String& filter);

    static LogManager& Instance();
    // defaultLogLevel + level >= 4: the test every report is made behind.
    static bool checkDefLogLevel(LogMessageLevel level);
    // At level 4, when a manager and a default log exist and admit it.
    static void defLevelMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

    static LoggingLevel defaultLogLevel;

protected:
    friend class LogIndent;
    // The indent becomes max(length + delta, 0) blanks.
    void changeIndent(int delta);

private:
    std::map<String, Log*> mLogs;
    Log* mDefaultLog = nullptr;
    String mIndent;
};

extern template class tSingleton<LogManager>;

// Indents the manager's messages while it lives; nothing without a manager.
class KEL_API LogIndent
{
public:
    explicit LogIndent(uint16_t amount = 2);
    LogIndent(const LogIndent& other);
    // Takes the other's amount and moves the indent by the difference, so
    // every destructor still takes back exactly what is in place.
    LogIndent& operator=(const LogIndent& other);
    ~LogIndent();

private:
    uint16_t mAmount;
};

// Through LogManager::logMessage; nothing at level 0 or without a manager.
KEL_API void logMessage(const String& text, LogMessageLevel level = 2);
KEL_API void logMessage(LogMessageLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Kel
