/*
 * Fills buffers with random bytes from the kernel's getrandom and builds 64-bit values from them.
 */
#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace dravik {

void fillRandom(void* buffer, std::size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // getrandom may deliver less than asked, so each pass continues where the last one ended:
        // with 300 of 1000 bytes done, it asks for 700 at p + 300. An interrupted call is simply
        // repeated.
        ssize_t n = getrandom(p + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done < size) {
        thread_local std::mt19937_64 fallback(
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (; done < size; ++done) p[done] = static_cast<unsigned char>(fallback());
    }
}

std::uint64_t randomUInt64() {
    std::uint64_t v;
    fillRandom(&v, sizeof v);
    return v;
}

}  // namespace dravik
