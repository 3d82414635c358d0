#pragma once

#include <cstdint>
#include <string>

class XmlReader;

// One text of the localisation table in its three languages.
struct I18NCfgItem {
    int32_t id = -1;
    std::string zhCn;
    std::string zhTw;
    std::string english;

    // The row of the "item" element the reader stands on; missing attributes give -1 or empty text.
    // Throws XmlError when "key" is not a number.
    static I18NCfgItem Read(const XmlReader& reader);

    // The text for a language index: 1 traditional Chinese, 2 English, anything else simplified.
    const std::string& Text(int32_t language) const;
};
