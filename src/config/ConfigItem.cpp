/*
 * Fills a row through the object parser, driven by the field table its concrete type publishes.
 */
#include "config/ConfigItem.h"

#include <pugixml.hpp>

bool ConfigItem::Parse(const pugi::xml_node& element) {
    const ObjectParser::Result result = ObjectParser::Parse(element, *this, configType());
    OnItemParsed();
    return result == ObjectParser::Result::OK;
}
