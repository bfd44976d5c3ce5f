#include "platform/os/HeapPages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *kTunables = "GLIBC_TUNABLES";
constexpr const char *kLargePages = "glibc.malloc.hugetlb=1";
// Set only across the restart: "-" when the variable was unset, else "+"
// followed by its value.
constexpr const char *kRestarted = "QUIRAMOR_HEAP_RESTARTED";

// The kernel gives large pages on request unless they are turned off.
bool KernelOffersLargePages()
{
    FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!f)
        return false;
    char mode[128] = {};
    const size_t n = std::fread(mode, 1, sizeof mode - 1, f);
    std::fclose(f);
    mode[n] = '\0';
    return std::strstr(mode, "[always]") || std::strstr(mode, "[madvise]");
}

void RestoreTunables(const char *Saved)
{
    if (Saved[0] == '+')
        setenv(kTunables, Saved + 1, 1);
    else
        unsetenv(kTunables);
    unsetenv(kRestarted);
}

} // namespace

void RestartWithLargeHeapPages(char **argv)
{
    if (const char *saved = std::getenv(kRestarted)) {
        const std::string copy = saved; // the next call replaces it
        RestoreTunables(copy.c_str());
        return;
    }
    const char *current = std::getenv(kTunables);
    // The user's own setting of the same thing holds.
    if ((current && std::strstr(current, "glibc.malloc.hugetlb")) || !argv || !argv[0] || !KernelOffersLargePages())
        return;
    const std::string saved = current ? std::string("+") + current : std::string("-");
    const std::string asked = current && *current ? std::string(current) + ':' + kLargePages : std::string(kLargePages);
    setenv(kRestarted, saved.c_str(), 1);
    setenv(kTunables, asked.c_str(), 1);
    // By its own path, not through /proc: the process keeps its name.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        execv(self, argv);
    }
    RestoreTunables(saved.c_str()); // the restart failed: go on as started
}
