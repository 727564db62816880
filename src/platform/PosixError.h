#pragma once

#include <string>
#include <system_error>

namespace dravik {

// A failed system call on one path: the errno (in the generic category) and
// the path it concerned, for messages and for telling permission failures apart.
class PosixError : public std::system_error {
public:
    PosixError(int error, std::string path)
        : std::system_error(error, std::generic_category(), path), m_path(std::move(path)) {}

    int errorNumber() const { return code().value(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace dravik
