/*
 * Failures noted in a forked child reach the parent's test through a file, which finish() writes
 * and addFailures() reads once the child has ended.
 */
#include "ChildReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace dravik::test {

bool ChildReport::check(bool ok, const std::string& what) {
    if (!ok) m_failures.push_back(what);
    return ok;
}

int ChildReport::finish() const {
    if (m_failures.empty()) return 0;
    std::ofstream out(m_file);
    for (const auto& failure : m_failures) out << failure << '\n';
    // 2 tells that the notes could not be written.
    return out.flush() ? 1 : 2;
}

void ChildReport::addFailures() const {
    std::ifstream in(m_file);
    std::string line;
    while (std::getline(in, line)) ADD_FAILURE() << "in the child: " << line;
}

}  // namespace dravik::test
