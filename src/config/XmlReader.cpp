/*
 * Walks a pugixml tree without recursion and turns it into a flat run of nodes. Read calls Advance
 * until it lands on an element or text, and sets the node type that Name, Value and GetAttribute
 * test before touching the node. For <a><b/>x</a> the run is Element a (depth 0), Element b (1),
 * Text x (1), EndElement a (0).
 */
#include "config/XmlReader.h"

bool XmlReader::Advance() {
    if (m_eof) return false;
    if (!m_started) {
        m_started = true;
        m_node = m_document ? m_document->first_child() : pugi::xml_node();
        // A null document gives a null node here, so the first call already ends the reading.
        m_leaving = false;
    } else if (!m_leaving && m_node.type() == pugi::node_element && m_node.first_child()) {
        m_node = m_node.first_child();
        ++m_depth;
    } else if (pugi::xml_node next = m_node.next_sibling()) {
        m_node = next;
        m_leaving = false;
    } else {
        pugi::xml_node parent = m_node.parent();
        if (!parent || parent.type() == pugi::node_document) {
            m_node = pugi::xml_node();
        } else {
            // Climbing back marks the parent as being left; without the flag the next step would
            // enter its children again, endlessly.
            m_node = parent;
            m_leaving = true;
            --m_depth;
        }
    }
    if (!m_node) {
        m_eof = true;
        m_type = NodeType::None;
        m_depth = 0;
        return false;
    }
    return true;
}

bool XmlReader::Read() {
    while (Advance()) {
        switch (m_node.type()) {
            case pugi::node_element:
                m_type = m_leaving ? NodeType::EndElement : NodeType::Element;
                return true;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                m_type = NodeType::Text;
                return true;
            default:
                break;  // declarations, processing instructions: not part of a table
        }
    }
    return false;
}

std::string_view XmlReader::Name() const {
    if (m_type != NodeType::Element && m_type != NodeType::EndElement) return {};
    return m_node.name();
}

std::string_view XmlReader::Value() const {
    if (m_type != NodeType::Text) return {};
    return m_node.value();
}

const char* XmlReader::GetAttribute(const char* name) const {
    if (m_type != NodeType::Element) return nullptr;
    pugi::xml_attribute attr = m_node.attribute(name);
    return attr ? attr.value() : nullptr;
}
