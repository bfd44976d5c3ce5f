#pragma once
// Caches that keep a result for inputs met before: in the test build
// (QUIRAMOR_CHECK_CACHES, set per file by the build) every hit is also made
// afresh and compared, so that a key that leaves out an input fails the
// tests at the first use it matters to, instead of writing a wrong page.
#include <QString>
#include <QtGlobal>

namespace {
#ifdef QUIRAMOR_CHECK_CACHES
[[maybe_unused]] constexpr bool kCheckCaches = true;
#else
[[maybe_unused]] constexpr bool kCheckCaches = false;
#endif

// A kept result differs from the one made afresh: nothing after this can be
// trusted, so the run stops here, naming the cache and what it held.
[[noreturn, maybe_unused]] void CacheMismatch(const char *Cache, const QString &Detail)
{
    qFatal("Cache check: %s differs from the one made afresh (%s)", Cache, qUtf8Printable(Detail));
}
} // namespace
