#pragma once

// The built-in server-to-client schema: the package header and "heartbeat".
class s2c {
public:
    static constexpr const char* sproto =
        "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nheartbeat 1 {}\n\n";
};
