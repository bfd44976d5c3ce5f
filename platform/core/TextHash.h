#pragma once
// A quick hash of a whole UTF-16 text, for the caches that look a text up on
// every use (memo layouts, drawn memo texts): four units at a step, and
// every bit of the text reaching the low bits that pick a slot. Not for
// anything an outsider could aim collisions at.
#include <QStringView>
#include <cstdint>
#include <cstring>

inline size_t TextHash(size_t Seed, QStringView Text)
{
    const char16_t *p = Text.utf16();
    qsizetype n = Text.size();
    uint64_t h = (uint64_t(Seed) ^ uint64_t(n)) * 0x9E3779B97F4A7C15ull;
    const auto mix = [&h](uint64_t W) {
        h = (h ^ W) * 0x100000001B3ull;
        h ^= h >> 29;
    };
    for (; n >= 4; n -= 4, p += 4) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        mix(w);
    }
    uint64_t tail = 0;
    if (n > 0)
        std::memcpy(&tail, p, size_t(n) * sizeof(char16_t));
    mix(tail);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h);
}
