#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dravik::test {

// The bytes of tests/<area>/fixtures/<name>, one final newline dropped (the
// encoders write none; editors add one).
inline std::string fixture(std::string_view name) {
#ifndef DRAVIK_TEST_DIR
#error "fixtures need DRAVIK_TEST_DIR (set by dravik_tests)"
#endif
    const std::string path = std::string(DRAVIK_TEST_DIR) + "/fixtures/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream out;
    out << in.rdbuf();
    std::string text = out.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace dravik::test
