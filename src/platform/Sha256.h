#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dravik {

// SHA-256, fed in pieces or in one call. One object hashes on one thread at
// a time; separate objects are independent.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* bytes, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed since construction or the last finish;
    // the object then starts a new hash.
    Digest finish();

    static Digest of(std::string_view bytes);
    // 64 lower-case hexadecimal digits, two per byte.
    static std::string hex(const Digest& digest);
    static std::string hexOf(std::string_view bytes) { return hex(of(bytes)); }

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace dravik
