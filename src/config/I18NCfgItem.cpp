/*
 * Reads one localisation row from the reader's current element and picks its text by language
 * index.
 */
#include "config/I18NCfgItem.h"

#include "config/XMLUtil.h"

I18NCfgItem I18NCfgItem::Read(const XmlReader& reader) {
    I18NCfgItem item;
    item.id = XMLUtil::tryGetInt32(reader, "key", -1);
    item.zhCn = XMLUtil::tryGetString(reader, "value_zh", "");
    item.zhTw = XMLUtil::tryGetString(reader, "value_zh_tw", "");
    item.english = XMLUtil::tryGetString(reader, "english", "");
    return item;
}

const std::string& I18NCfgItem::Text(int32_t language) const {
    // An empty column is returned as it is; there is no fallback to another language.
    switch (language) {
        case 1:
            return zhTw;
        case 2:
            return english;
        default:
            return zhCn;
    }
}
