#pragma once

#include <exception>
#include <string>

namespace dravik {

// The error of container and virtual-machine storage operations: one
// sentence for the person, shown unchanged. Failures of the system itself
// (a program that cannot start, a file that cannot be made or read) pass
// through as the system's own errors instead.
class ContainerStorageError : public std::exception {
public:
    explicit ContainerStorageError(std::string message) : m_message(std::move(message)) {}

    const std::string& message() const { return m_message; }
    const std::string& description() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    bool operator==(const ContainerStorageError& other) const { return m_message == other.m_message; }

private:
    std::string m_message;
};

}  // namespace dravik
