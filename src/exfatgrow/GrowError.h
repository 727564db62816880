#pragma once

#include <exception>
#include <string>

namespace dravik {

// The disk resizer's one error: a whole sentence shown to the person as it
// stands. Errors of platform calls that the resizer only passes through keep
// their own types.
class GrowError : public std::exception {
public:
    explicit GrowError(std::string description) : m_description(std::move(description)) {}

    const std::string& description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    // Every cancellation by the person, wherever it happens.
    static GrowError cancelled() { return GrowError("Cancelled. Nothing was written"); }

    bool operator==(const GrowError& other) const { return m_description == other.m_description; }

private:
    std::string m_description;
};

}  // namespace dravik
