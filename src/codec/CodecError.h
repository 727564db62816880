#pragma once

#include <string_view>
#include <utility>
#include <variant>

namespace dravik {

// Why a stream or payload was refused. Decoding reads files that anyone can
// edit, so every fault is a value; nothing is thrown and nothing reads past
// the input.
enum class CodecError {
    emptyInput,          // encoding was given no bytes
    truncated,           // the input ends inside a header, an opcode or its literals
    invalidOpcode,       // a byte that starts no opcode, or an end opcode not followed by zeros
    badDistance,         // a match distance of 0, or reaching before the start of the output
    noPreviousDistance,  // a match that reuses a distance before any was given
    outputOverflow,      // the opcodes make more bytes than the block declares
    outputSizeMismatch,  // the opcodes make fewer bytes than the block declares
    payloadNotConsumed,  // bytes follow the end opcode inside the payload
    outputTooLarge,      // the declared sizes exceed what the caller accepts
    unknownMagic,        // a block header that is no known block
    unsupportedBlock,    // an entropy-coded block, which this reader does not decode
    missingEnd,          // the stream stops without its end block
    trailingBytes,       // bytes follow the end block
};

std::string_view describe(CodecError error);

// Either a value or the reason there is none.
template <class T>
class [[nodiscard]] CodecResult {
public:
    CodecResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    CodecResult(CodecError error) : m_state(std::in_place_index<1>, error) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    // Only when !ok().
    CodecError error() const { return std::get<1>(m_state); }

private:
    std::variant<T, CodecError> m_state;
};

}  // namespace dravik
