// Change records of any content: the walk stays inside the bytes, ends, and
// every name it reports fits in them.
#include "directoryMonitor.h"

#include <cstdlib>

namespace {

size_t gSize = 0;

bool check(Kel::eDirectoryMonitor event, const Kel::String& name)
{
    if (event < Kel::DIRMON_FILE_MODIFIED || event > Kel::DIRMON_FILE_REMOVED || name.size() * 2 > gSize)
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > Kel::sMonitorDirectory::kBufferSize)
        return 0;
    gSize = size;
    Kel::DirectoryMonitor::deliverChanges(data, static_cast<uint32_t>(size), check);
    return 0;
}
