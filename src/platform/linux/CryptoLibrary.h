#pragma once

namespace dravik {

// Starts the crypto library once, before curl or our hashing use it: the
// library would otherwise free its state at exit, while worker threads that
// the process joins only later may still be hashing or downloading.
// Throws std::runtime_error when the library cannot start.
void startCryptoLibrary();

}  // namespace dravik
