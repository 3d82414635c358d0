#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "config/XmlDocument.h"

// A forward-only reader over a parsed table: each Read moves to the next node in document order.
// An element with content is visited twice, as Element and, after its content, as EndElement; an
// element without content only once (IsEmptyElement). Text and CDATA are Text nodes.
class XmlReader {
public:
    enum class NodeType { None, Element, EndElement, Text };

    explicit XmlReader(std::shared_ptr<const XmlDocument> document) : m_document(std::move(document)) {}

    // Moves to the next node; false at the end of the document.
    bool Read();
    bool eof() const { return m_eof; }

    NodeType nodeType() const { return m_type; }
    // The element's name (Element and EndElement), empty otherwise.
    std::string_view Name() const;
    // The text of a Text node, empty otherwise.
    std::string_view Value() const;
    // 0 for the document's top elements.
    int Depth() const { return m_depth; }
    bool IsEmptyElement() const { return m_type == NodeType::Element && !m_node.first_child(); }
    // The current element's attribute, or null when it has none of that name (or stands on no element).
    const char* GetAttribute(const char* name) const;
    // The node the reader stands on.
    pugi::xml_node node() const { return m_node; }

private:
    bool Advance();

    std::shared_ptr<const XmlDocument> m_document;
    pugi::xml_node m_node;
    NodeType m_type = NodeType::None;
    int m_depth = 0;
    bool m_started = false;
    bool m_leaving = false;
    bool m_eof = false;
};
