#pragma once

#include <exception>
#include <stop_token>

namespace dravik {

// Thrown by an operation that stops because its caller asked it to.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

inline void throwIfStopped(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

}  // namespace dravik
