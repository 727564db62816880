#pragma once

// The process entry: one executable, two roles. A first argument exactly
// "mcp" runs the agent server on standard input and output; anything else
// starts the application.

#include <string>
#include <vector>

namespace dravik::DravikMain {

enum class LaunchMode { application, server };

// `arguments` as main() got them (element 0 is the program).
LaunchMode launchMode(const std::vector<std::string>& arguments);

int main(int argc, char** argv);

}  // namespace dravik::DravikMain
