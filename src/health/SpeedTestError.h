#pragma once

#include <stdexcept>

namespace dravik {

// Why a speed test ended without a result. The texts the person sees are
// made by the speed-test model; what() is for logs.
class SpeedTestError : public std::runtime_error {
public:
    enum class Kind {
        cannotWrite,     // the test file cannot be created (code: errno)
        failed,          // a transfer or a flush failed after the file existed (code: errno)
        notEnoughSpace,  // free space ran low, or the disk reported it was full
        nameTaken,       // something the test did not make holds the file's name
    };

    static SpeedTestError cannotWrite(int code) { return {Kind::cannotWrite, code}; }
    static SpeedTestError failed(int code) { return {Kind::failed, code}; }
    static SpeedTestError notEnoughSpace() { return {Kind::notEnoughSpace, 0}; }
    static SpeedTestError nameTaken() { return {Kind::nameTaken, 0}; }

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    bool operator==(const SpeedTestError& other) const { return m_kind == other.m_kind && m_code == other.m_code; }

private:
    SpeedTestError(Kind kind, int code);
    Kind m_kind;
    int m_code;
};

}  // namespace dravik
