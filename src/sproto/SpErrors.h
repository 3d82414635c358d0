#pragma once

#include <stdexcept>

#include "engine/core/Errors.h"

// Errors raised by the message-encoding classes. Each carries one line of text that names the problem.

// A stream read outside its buffer, a write position that cannot grow, a bad window.
class SpStreamError : public Engine::Error {
public:
    explicit SpStreamError(const std::string& message) : Engine::Error("sproto", message) {}
};

// Schema text the parser does not accept (a tag that is not a number, a block in the wrong place).
class SpSchemaError : public Engine::Error {
public:
    explicit SpSchemaError(const std::string& message) : Engine::Error("sproto", message) {}
};

// A type model built wrongly by code (SpType::AddField beyond its limit).
class SpTypeError : public Engine::Error {
public:
    explicit SpTypeError(const std::string& message) : Engine::Error("sproto", message) {}
};

// Misuse of a message value: an absent value inserted, a key that is not text, a payload that does
// not convert.
class SpObjectError : public Engine::Error {
public:
    explicit SpObjectError(const std::string& message) : Engine::Error("sproto", message) {}
};

// The request envelope could not build or read a message.
class SpRpcError : public Engine::Error {
public:
    explicit SpRpcError(const std::string& message) : Engine::Error("sproto", message) {}
};
