#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace cuewise::docstore {

// The 64 key characters, in ascending character-code order so that keys sort like their numbers.
inline constexpr char keyAlphabet[] =
    "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

// Generates 20-character record keys that sort in creation order: 8 digits of the time in
// milliseconds, then 12 random digits. Within one millisecond the random part counts up by one,
// so keys made in the same millisecond still sort in the order they were made.
class KeyGenerator
{
public:
    KeyGenerator();
    explicit KeyGenerator(std::uint64_t seed);

    std::string next(std::int64_t epochMs);
    std::string next();

    // The process-wide generator the database uses.
    static KeyGenerator &instance();

private:
    std::mt19937_64 random_;
    std::int64_t lastMs_ = -1;
    std::array<int, 12> lastRandom_{};
};

} // namespace cuewise::docstore
