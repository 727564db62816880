#pragma once

#include <exception>
#include <string>
#include <utility>

namespace dravik {

// The one error of the agent tools: a sentence the agent can act on, shown
// to it unchanged as the tool's error result.
class AgentToolError : public std::exception {
public:
    explicit AgentToolError(std::string message) : message(std::move(message)) {}

    const char* what() const noexcept override { return message.c_str(); }
    const std::string& description() const { return message; }

    std::string message;
};

}  // namespace dravik
