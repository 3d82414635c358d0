#pragma once

// The built-in client-to-server schema: the package header and "sayhello".
class c2s {
public:
    static constexpr const char* sproto =
        "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nsayhello 1 {\n\trequest {\n\t  what "
        "0 : "
        "string\n\t}\n\tresponse {\n\t  error_code 0 : integer\n\t  msg 1 : string\n\t}\n}\n";
};
