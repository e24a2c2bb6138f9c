/*
 * Answers from sysconf, uname and the text files of the processor listing. For the topology it
 * parses the list of online processors, reads two id files for each and counts the distinct ids;
 * one unreadable file fails the whole answer and leaves the caller's struct untouched. The version
 * is read more leniently: numbers that can't be parsed stay 0.
 */
#include "processor.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <sys/utsname.h>
#include <unistd.h>

namespace os {

uint32_t processorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which becomes 1 here, so a caller can divide by the count.
    return count < 1 ? 1u : count > 0xFFFFFFFFl ? 0xFFFFFFFFu : static_cast<uint32_t>(count);
}

namespace {

// The first line of a small text file, without its line feed.
bool readLine(const std::string& path, std::string& line)
{
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return false;
    char buffer[4096];
    // Keeps at most 4095 characters of the line; an empty file counts as a failure.
    const bool read = std::fgets(buffer, sizeof buffer, file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

bool readNumber(const std::string& path, long& value)
{
    std::string line;
    if (!readLine(path, line) || line.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(line.c_str(), &end, 10);
    // The number must fill the whole line: "12" passes and "12x" does not. A negative id such as
    // "-1" is accepted as it stands.
    return end && *end == '\0';
}

// A processor list such as "0-3,8,10-11"; false when it is not one.
bool parseProcessorList(const std::string& text, std::vector<uint32_t>& processors)
{
    constexpr unsigned long kMost = 1u << 16; // far beyond any machine; bounds a hostile range
    const char* at = text.c_str();
    // For "0-3,8" the first pass reads 0, sees '-', reads 3 and adds 0 to 3; after the comma the
    // second pass has first and last both 8, giving five processors.
    while (*at) {
        char* end = nullptr;
        const unsigned long first = std::strtoul(at, &end, 10);
        if (end == at)
            return false;
        unsigned long last = first;
        at = end;
        if (*at == '-') {
            last = std::strtoul(at + 1, &end, 10);
            if (end == at + 1)
                return false;
            at = end;
        }
        // Checked before the loop, so a reversed range such as "3-1" or a huge one adds nothing. A
        // number too big for strtoul comes back as its maximum and is refused here too.
        if (last < first || last >= kMost)
            return false;
        for (unsigned long n = first; n <= last; ++n)
            processors.push_back(static_cast<uint32_t>(n));
        if (*at == ',')
            ++at;
        else if (*at)
            return false;
    }
    return !processors.empty();
}

} // namespace

bool processorTopology(ProcessorTopology& topology, const char* folder)
{
    if (!folder)
        return false;
    const std::string root(folder);
    std::string online;
    std::vector<uint32_t> processors;
    if (!readLine(root + "/online", online) || !parseProcessorList(online, processors))
        return false;
    std::set<long> packages;
    // Core ids are unique only within a package, so the pair is counted: two packages with cores 0
    // and 1 each make four cores, not two.
    std::set<std::pair<long, long>> cores;
    for (const uint32_t processor : processors) {
        const std::string base = root + "/cpu" + std::to_string(processor) + "/topology/";
        long package = 0, core = 0;
        if (!readNumber(base + "physical_package_id", package) || !readNumber(base + "core_id", core))
            return false;
        packages.insert(package);
        // Logical processors sharing a core bring the same pair, which the set keeps once.
        cores.insert({package, core});
    }
    topology.logical = static_cast<uint32_t>(processors.size());
    topology.cores = static_cast<uint32_t>(cores.size());
    topology.packages = static_cast<uint32_t>(packages.size());
    return true;
}

bool systemVersion(SystemVersion& version)
{
    utsname names;
    if (uname(&names) != 0)
        return false;
    std::snprintf(version.name, sizeof version.name, "%s", names.sysname);
    std::snprintf(version.release, sizeof version.release, "%s", names.release);
    // "6.1.0-18-amd64" gives 6, 1 and 0, stopping at the '-'. A release with fewer numbers, such
    // as "6.1-rc2", leaves the patch at 0.
    unsigned numbers[3] = {0, 0, 0};
    const char* text = names.release;
    for (unsigned& number : numbers) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (end == text)
            break;
        number = value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<unsigned>(value);
        if (*end != '.')
            break;
        text = end + 1;
    }
    version.major = numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return true;
}

} // namespace os
