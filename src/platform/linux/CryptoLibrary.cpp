/*
 * Initialises OpenSSL on the first call and remembers the outcome, so a failure throws again on
 * later calls.
 */
#include "platform/linux/CryptoLibrary.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace dravik {

void startCryptoLibrary() {
    static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    if (!started) throw std::runtime_error("The crypto library could not start");
}

}  // namespace dravik
