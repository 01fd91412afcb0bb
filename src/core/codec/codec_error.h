#pragma once
// Failure of a streaming decoder: malformed input, a wrong key, a truncated stream.
#include <stdexcept>
#include <string>

class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
