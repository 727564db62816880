/*
 * Carries a failure as a kind, for code to branch on, and a sentence, for display. Errors are
 * built through the named static functions, and the private constructor settles both values once.
 */
#pragma once

#include <exception>
#include <string>

namespace dravik {

// The error of a whole scan or cleanup operation, with the sentence shown
// to the person.
class TessikError : public std::exception {
public:
    enum class Kind { unavailable, noScan, emptySelection, staleSelection, staleScan, unsafePath, protectedItem };

    static TessikError unavailable(std::string message) { return TessikError(Kind::unavailable, std::move(message)); }
    static TessikError noScan() { return TessikError(Kind::noScan); }
    static TessikError emptySelection() { return TessikError(Kind::emptySelection); }
    static TessikError staleSelection() { return TessikError(Kind::staleSelection); }
    static TessikError staleScan() { return TessikError(Kind::staleScan); }
    static TessikError unsafePath() { return TessikError(Kind::unsafePath); }
    static TessikError protectedItem() { return TessikError(Kind::protectedItem); }

    Kind kind() const { return m_kind; }
    const std::string& errorDescription() const { return m_description; }
    // The pointer belongs to this object's string, so it must not be used after the error is gone.
    const char* what() const noexcept override { return m_description.c_str(); }

    // Same case and, for `unavailable`, the same message.
    bool operator==(const TessikError& other) const {
        return m_kind == other.m_kind && (m_kind != Kind::unavailable || m_description == other.m_description);
    }

private:
    // Private, so that outside code can hand in a message only through unavailable(), the one kind
    // that keeps it.
    explicit TessikError(Kind kind, std::string message = {});
    Kind m_kind;
    std::string m_description;
};

}  // namespace dravik
