#pragma once
// Failure of opening, downloading or installing a question bank.
#include <stdexcept>
#include <string>

class BankError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
