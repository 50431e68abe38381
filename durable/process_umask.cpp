// The umask from /proc/self/status, with the start-up value as the fallback.
#include "durable/process_umask.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Set and set back once, before main, while the process has one thread.
const mode_t startupUmask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

} // namespace

mode_t processUmask() {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return startupUmask;
    char line[256];
    mode_t mask = startupUmask;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Umask:", 6) != 0) continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(line + 6, &end, 8);
        if (end != line + 6 && value <= 0777) mask = static_cast<mode_t>(value);
        break;
    }
    std::fclose(status);
    return mask;
}
