// Commands and ordered command lists, offered to the host; the library runs none.
// A macro holds pointers it does not own. No lock: a list must not change while
// execute or executeFrom walks it. Out-of-range indices and negative counts do
// nothing; nothing else can fail.
#pragma once

#include "kelExport.h"

#include <vector>

namespace Kel {

class KEL_API cCommand
{
public:
    cCommand(const cCommand&) = default;
    virtual ~cCommand() = default;
    cCommand& operator=(const cCommand&) { return *this; }

    virtual void execute() = 0;

protected:
    cCommand() = default;
};

class KEL_API cMacroCommand : public cCommand
{
public:
    cMacroCommand() = default;
    // Reserves room for count commands; a negative count reserves nothing.
    explicit cMacroCommand(int count);
    cMacroCommand(const cMacroCommand& other);
    cMacroCommand& operator=(const cMacroCommand& other);
    ~cMacroCommand() override;

    // Every sub-command, first to last.
    void execute() override;
    // Duplicates are kept; null is not tested.
    virtual void add(cCommand* command);
    // Removes every occurrence of the pointer found at index.
    virtual void remove(int index);
    // Removes every occurrence; null does nothing.
    virtual void remove(cCommand* command);
    virtual void removeAll();
    virtual void executeFrom(int index);
    // With removeFirst not 0, the command leaves the list before it runs.
    virtual void executeSingle(int index, int removeFirst);
    virtual int numSubCommands();

private:
    std::vector<cCommand*> mCommands;
};

} // namespace Kel
