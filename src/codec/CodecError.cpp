/*
 * Gives each codec error a short lowercase phrase that can stand inside a longer message.
 */
#include "codec/CodecError.h"

namespace dravik {

// The views point at string literals, so they stay valid for the whole run and the caller frees
// nothing.
std::string_view describe(CodecError error) {
    // Without a `default` label, compilers that warn about unhandled enumerators can point out a
    // new one here.
    switch (error) {
        case CodecError::emptyInput: return "nothing to encode";
        case CodecError::truncated: return "the data ends too early";
        case CodecError::invalidOpcode: return "invalid opcode";
        case CodecError::badDistance: return "a match reaches outside the output";
        case CodecError::noPreviousDistance: return "a match repeats a distance that was never given";
        case CodecError::outputOverflow: return "a block decodes to more bytes than it declares";
        case CodecError::outputSizeMismatch: return "a block decodes to fewer bytes than it declares";
        case CodecError::payloadNotConsumed: return "bytes follow the end of a block's payload";
        case CodecError::outputTooLarge: return "the decoded data would exceed the allowed size";
        case CodecError::unknownMagic: return "unknown block";
        case CodecError::unsupportedBlock: return "entropy-coded blocks are not supported";
        case CodecError::missingEnd: return "the stream has no end block";
        case CodecError::trailingBytes: return "bytes follow the end of the stream";
    }
    // Reached only by a value without a case, such as an integer cast to the enum.
    return "unknown codec error";
}

}  // namespace dravik
