#pragma once

#include <string>

namespace dravik::test {

// A binary property list holding one dictionary {key: value}, both ASCII
// strings shorter than 256 characters, written byte by byte.
inline std::string binaryPlist(const std::string& key, const std::string& value) {
    auto asciiString = [](const std::string& text) {
        std::string object;
        if (text.size() < 15) {
            object += static_cast<char>(0x50 | text.size());
        } else {
            object += '\x5F';  // the length follows as a one-byte int
            object += '\x10';
            object += static_cast<char>(text.size());
        }
        return object + text;
    };
    std::string out = "bplist00";
    const std::size_t dict = out.size();
    out += '\xD1';  // a dictionary of one entry: key ref, value ref
    out += '\x01';
    out += '\x02';
    const std::size_t keyAt = out.size();
    out += asciiString(key);
    const std::size_t valueAt = out.size();
    out += asciiString(value);
    const std::size_t table = out.size();
    out += static_cast<char>(dict);
    out += static_cast<char>(keyAt);
    out += static_cast<char>(valueAt);
    std::string trailer(32, '\0');
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // reference size
    trailer[15] = 3;  // objects
    trailer[23] = 0;  // top object
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

}  // namespace dravik::test
