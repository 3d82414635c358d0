#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>

// A parsed XML table and where it was read from.
class XmlDocument : public pugi::xml_document {
public:
    // The file it came from; empty for a document read from a bundle or a text.
    std::string location;
};

using XmlDocumentPtr = std::shared_ptr<XmlDocument>;
