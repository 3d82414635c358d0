#pragma once

#include <stdexcept>

// Errors raised by the message-encoding classes. Each carries one line of text that names the problem.

// A stream read outside its buffer, a write position that cannot grow, a bad window.
class SpStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Schema text the parser does not accept (a tag that is not a number, a block in the wrong place).
class SpSchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A type model built wrongly by code (SpType::AddField beyond its limit).
class SpTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Misuse of a message value: an absent value inserted, a key that is not text, a payload that does
// not convert.
class SpObjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The request envelope could not build or read a message.
class SpRpcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
