/*
 * Keeps an ordered list of command pointers and runs it whole, from an index, or one entry at a
 * time; removal by index and by pointer both end in one erase by pointer value.
 */
#include "command.h"

#include <algorithm>

namespace Kel {

cMacroCommand::cMacroCommand(int count)
{
    // A negative count cast to size_t would be huge and make reserve throw.
    if (count > 0)
        mCommands.reserve(static_cast<size_t>(count));
}

cMacroCommand::cMacroCommand(const cMacroCommand& other) : cCommand(other), mCommands(other.mCommands) {}

cMacroCommand& cMacroCommand::operator=(const cMacroCommand& other)
{
    mCommands = other.mCommands;
    return *this;
}

cMacroCommand::~cMacroCommand() = default;

void cMacroCommand::execute()
{
    executeFrom(0);
}

void cMacroCommand::add(cCommand* command)
{
    mCommands.push_back(command);
}

void cMacroCommand::remove(int index)
{
    if (index < 0 || size_t(index) >= mCommands.size())
        return;
    // With A, B, A in the list, remove(0) leaves just B.
    remove(mCommands[size_t(index)]);
}

void cMacroCommand::remove(cCommand* command)
{
    if (!command)
        return;
    mCommands.erase(std::remove(mCommands.begin(), mCommands.end(), command), mCommands.end());
}

void cMacroCommand::removeAll()
{
    mCommands.clear();
}

void cMacroCommand::executeFrom(int index)
{
    if (index < 0)
        return;
    for (size_t i = size_t(index); i < mCommands.size(); ++i)
        mCommands[i]->execute();
}

void cMacroCommand::executeSingle(int index, int removeFirst)
{
    if (index < 0 || size_t(index) >= mCommands.size())
        return;
    // The pointer is taken before the removal, because afterwards index may name another command
    // or lie past the end.
    cCommand* command = mCommands[size_t(index)];
    if (removeFirst != 0)
        remove(index);
    command->execute();
}

int cMacroCommand::numSubCommands()
{
    return static_cast<int>(mCommands.size());
}

} // namespace Kel
