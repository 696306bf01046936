#include "Random.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace velmora {

namespace {
std::uint32_t systemWord()
{
    std::uint32_t word = 0;
    for (;;) {
        const auto got = getrandom(&word, sizeof word, 0);
        if (got == static_cast<ssize_t>(sizeof word))
            return word;
        if (got < 0 && errno != EINTR)
            break;
    }
    // No getrandom (very old kernel): the library's device source.
    static std::random_device device;
    return device();
}
} // namespace

std::uint32_t SystemRandom::uniform(std::uint32_t n)
{
    if (n <= 1)
        return 0;
    // Reject the top sliver of the range that would favour small values.
    const std::uint32_t limit = static_cast<std::uint32_t>(-n) % n;
    for (;;) {
        const std::uint32_t word = systemWord();
        if (word >= limit)
            return word % n;
    }
}

} // namespace velmora
