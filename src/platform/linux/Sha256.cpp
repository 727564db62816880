/*
 * Computes SHA-256 through OpenSSL's EVP interface, in pieces with update() and finish() or in one
 * step with of(). The context is started on construction and again at the end of finish(), so one
 * object can hash several messages in turn. Failures of the library come out as exceptions.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/linux/CryptoLibrary.h"

namespace dravik {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;

    State() {
        startCryptoLibrary();
        context = EVP_MD_CTX_new();
        if (!context) throw std::bad_alloc();
        begin();
    }
    ~State() { EVP_MD_CTX_free(context); }

    void begin() {
        if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available from the crypto library");
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
// A moved-from object has lost its state; assign to it or destroy it, but do not hash with it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* bytes, std::size_t size) {
    if (size == 0) return;
    if (EVP_DigestUpdate(m_state->context, bytes, size) != 1) throw std::runtime_error("SHA-256 update failed");
}

Sha256::Digest Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context, digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("SHA-256 finish failed");
    m_state->begin();
    return digest;
}

Sha256::Digest Sha256::of(std::string_view bytes) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

std::string Sha256::hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(digest.size() * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first: byte 0xA7 at index 1 puts 'a' at position 2 and '7' at position 3.
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace dravik
