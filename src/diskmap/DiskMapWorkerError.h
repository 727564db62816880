#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace dravik {

// Why a map worker refused an operation. Carries no message; two errors are
// equal when their cases are.
class DiskMapWorkerError : public std::exception {
public:
    enum class Case {
        volumeUnavailable  // disconnected, or another volume is mounted at its path
    };

    static DiskMapWorkerError volumeUnavailable() { return DiskMapWorkerError(Case::volumeUnavailable); }

    Case errorCase() const { return m_case; }
    bool operator==(const DiskMapWorkerError& other) const { return m_case == other.m_case; }
    const char* what() const noexcept override { return "volumeUnavailable"; }

private:
    explicit DiskMapWorkerError(Case c) : m_case(c) {}
    Case m_case;
};

}  // namespace dravik

template <>
struct std::hash<dravik::DiskMapWorkerError> {
    std::size_t operator()(const dravik::DiskMapWorkerError& e) const noexcept {
        return std::hash<int>()(static_cast<int>(e.errorCase()));
    }
};
