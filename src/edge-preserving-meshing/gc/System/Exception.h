#pragma once
// Base of the graph-cut library's exceptions: the member that threw, the
// source line of the throw and the message (what()).
#include <exception>
#include <string>

namespace Gc {
namespace System {

class Exception : public std::exception {
public:
    Exception(std::string function, int line, std::string message)
        : mFunction(std::move(function)), mLine(line), mMessage(std::move(message))
    {
    }
    ~Exception() override = default;

    const char* what() const noexcept override { return mMessage.c_str(); }
    const std::string& function() const { return mFunction; }
    int line() const { return mLine; }
    const std::string& message() const { return mMessage; }

private:
    std::string mFunction;
    int mLine;
    std::string mMessage;
};

} // namespace System
} // namespace Gc
