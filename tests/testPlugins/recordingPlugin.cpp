// Appends "start <name>" and "stop <name> log=<0|1>" to the file named by
// KEL_TEST_PLUGIN_RECORD, so a test sees the order of starts and stops and
// whether the log manager still existed at the stop.
#include "logManager.h"

#include <cstdio>
#include <cstdlib>

namespace {

void record(const char* what)
{
    const char* path = std::getenv("KEL_TEST_PLUGIN_RECORD");
    if (!path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s log=%d\n", what, KEL_PLUGIN_NAME, Kel::LogManager::InstanceActive() ? 1 : 0);
        std::fclose(file);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void dllStartPlugin()
{
    record("start");
}

extern "C" __attribute__((visibility("default"))) void dllStopPlugin()
{
    record("stop");
}
