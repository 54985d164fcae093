/*
 * Makes record keys from a millisecond time and a 12-digit random part. The shared instance and
 * the random and last-time state persist between calls, so successive keys within one millisecond
 * can be told apart.
 */
#include "docstore/key_generator.h"

#include "base/clock.h"

namespace cuewise::docstore {

KeyGenerator::KeyGenerator()
    : random_(std::random_device{}())
{}

KeyGenerator::KeyGenerator(std::uint64_t seed)
    : random_(seed)
{}

KeyGenerator &KeyGenerator::instance()
{
    static KeyGenerator generator;
    return generator;
}

std::string KeyGenerator::next()
{
    return next(clock::wallMs());
}

std::string KeyGenerator::next(std::int64_t epochMs)
{
    std::string key(20, '-');
    std::int64_t t = epochMs;
    // Writes the time as 8 base-64 digits, most significant first; e.g. epochMs 64 gives
    // "------0-".
    for (int i = 7; i >= 0; --i) {
        key[i] = keyAlphabet[t % 64];
        t /= 64;
    }
    if (epochMs != lastMs_) {
        std::uniform_int_distribution<int> digit(0, 63);
        for (int &d : lastRandom_)
            d = digit(random_);
    } else {
        // Adds one to the 12 random digits as a base-64 number, carrying leftward; e.g. digits
        // ending 5, 63 become 6, 0.
        int i = 11;
        for (; i >= 0 && lastRandom_[i] == 63; --i)
            lastRandom_[i] = 0;
        if (i >= 0)
            ++lastRandom_[i];
    }
    lastMs_ = epochMs;
    for (int i = 0; i < 12; ++i)
        key[8 + i] = keyAlphabet[lastRandom_[i]];
    return key;
}

} // namespace cuewise::docstore
