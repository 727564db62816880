#pragma once

#include <exception>

namespace dravik {

// The state of measuring protected space, as the map shows it.
enum class ProtectedSpaceStatus { idle, measuring, failed };

// Why a measurement gave no parts: the person dismissed the password
// prompt (`cancelled`), or anything else went wrong (`failed`).
class ProtectedSpaceError : public std::exception {
public:
    enum class Kind { cancelled, failed };
    explicit ProtectedSpaceError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override {
        return m_kind == Kind::cancelled ? "The measurement was cancelled." : "The measurement failed.";
    }

private:
    Kind m_kind;
};

}  // namespace dravik
