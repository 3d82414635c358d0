/*
 * Turns JSON documents into flat lists of node records and builds live game objects from them.
 * Parsing makes three passes: the object tree with included templates spliced in, then component
 * types, then field values, whose references can by then point at any object. A reference becomes
 * an index into a table of game objects, then their transforms, then components; Instantiate fills
 * a new table in that layout for each copy, so the parser and Instantiate must change together.
 * Parse reports a bad document by throwing TemplateError, while the loaders and BuildFirstScene
 * log it and answer null.
 */
#include "engine/assets/Template.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace Engine {

namespace {

using json = nlohmann::json;

// The deepest bracket nesting of a JSON text, counted before the parser sees it so that a hostile
// document cannot make it (or the value's destructor) recurse without end.
std::size_t NestingDepth(std::string_view text, std::size_t stopAbove) {
    // Brackets inside string literals don't count, so {"a":"[["} has depth 1. That is why quotes
    // and backslash escapes are followed here: without the escape state, the \" in a string would
    // end it early.
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops at the first bracket past the bound, so the result is exact up to stopAbove
            // and otherwise stopAbove + 1, which is enough for the caller's comparison.
            if (deepest > stopAbove) break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only with depth above 0: a stray closing bracket would otherwise wrap the
            // unsigned counter. Unbalanced text is left for the parser to report.
            --depth;
        }
    }
    return deepest;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is for people.
std::string ParseReason(const json::exception& e) {
    std::string_view what = e.what();
    if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    return std::string(what);
}

// Ignores the case of the name, so "Panel.PREFAB" passes, while ".prefab" alone does not because
// nothing stands before the extension. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
bool EndsWithPrefab(std::string_view name) {
    constexpr std::string_view ext = ".prefab";
    if (name.size() <= ext.size()) return false;
    std::string_view tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// "template" is absent on purpose: ReadTree has already followed it when an object is checked
// against this list.
const std::vector<std::string_view> kNodeKeys{"name", "active",     "transform",
                                              "rect", "components", "children"};
// An including object can only restyle the root it includes. With "components" and "children" left
// out, it cannot add to the included tree.
const std::vector<std::string_view> kIncludeKeys{"template", "name", "active", "transform", "rect"};

// The document's JSON, with its nesting bounded before the parser sees it. Throws TemplateError
// with a message that does not yet name the template.
json ParseDocument(std::string_view text, const TemplateLimits& limits) {
    // The cheapest check comes first, so an oversized text is neither scanned nor parsed.
    if (text.size() > limits.maxBytes)
        throw TemplateError(std::to_string(text.size()) + " bytes is more than the " +
                            std::to_string(limits.maxBytes) + " allowed");
    // Objects nest two levels of JSON per level (an object, its "children" array), components and
    // values add a few more.
    const std::size_t maxNesting = 2 * static_cast<std::size_t>(limits.maxDepth) + 16;
    // An object at depth d sits inside 2d + 1 brackets. With the default maxDepth of 64 the bound
    // is 2 * 64 + 16 = 144; the deepest object uses 129 of them and leaves 15 for its components
    // and values.
    if (NestingDepth(text, maxNesting) > maxNesting)
        throw TemplateError("nested deeper than " + std::to_string(maxNesting) + " levels");
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        // A number too large for a double is an out_of_range error of the parser, not a parse_error.
        throw TemplateError("malformed JSON: " + ParseReason(e));
    }
}

}  // namespace

// Reads one document into a Template: first the object tree (so references may point anywhere in
// it), then every object's component types, then the field values.
class TemplateParser final : public FieldReader {
public:
    // The limits and the source are kept by reference, so both must outlive the parser.
    TemplateParser(Template& out, const TemplateLimits& limits, const TemplateSource& source)
        : m_out(out), m_limits(limits), m_source(source) {}

    // The passes must run in this order. ReadTree fills docs in step with the nodes,
    // ReadComponentTypes sets the component indices, and ReadValues resolves references that need
    // both for objects anywhere in the tree. The pointers in docs lead into root or into the
    // documents held by m_includes.
    void Read(const json& root) {
        std::vector<const json*> docs;
        ReadTree(root, docs);
        ReadComponentTypes(docs);
        ReadValues(docs);
    }

    std::size_t maxListSize() const override { return m_limits.maxListSize; }

    // Resolves a reference to its index in the table Instantiate fills: a game object at node, its
    // transform at n + node, a component at 2n + its index over the whole template. With Panel
    // (one Binder), Tips and Label (one Text) as nodes 0 to 2, n is 3: "Tips/Label" gives 2,
    // "Tips/Label:Transform" gives 5 and "Tips/Label:Text" gives 2 * 3 + 1 = 7.
    int Reference(std::string_view text, const ReferenceWanted& wanted) override {
        std::string_view path = text, typeName;
        // The last colon splits path from type, so an object named "A:B" can only be reached with
        // a type after it: "A:B:Text". Plain "A:B" asks for component B of object A.
        if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
            path = text.substr(0, colon);
            typeName = text.substr(colon + 1);
            if (typeName.empty())
                Fail("the reference \"" + std::string(text) + "\" names no component type after \":\"");
        }
        int node = FindNode(text, path);
        const int n = static_cast<int>(m_out.m_nodes.size());
        const std::string shown = path.empty() ? std::string("the root") : "\"" + std::string(path) + "\"";
        if (typeName.empty()) {
            if (!wanted.gameObject)
                Fail("expected a reference to " + wanted.typeName + ", but \"" + std::string(text) +
                     "\" names a game object (add \":Type\")");
            return node;
        }
        const ComponentType* type = ComponentRegistry::instance().Find(typeName);
        if (!type)
            Fail("unknown component type \"" + std::string(typeName) + "\" in reference \"" +
                 std::string(text) + "\"");
        // An empty predicate means the field takes no component at all, so it is tested before
        // being called.
        if (!wanted.component || !wanted.component(*type))
            Fail("expected a reference to " + wanted.typeName + ", but \"" + std::string(text) +
                 "\" names a " + type->name());
        const Template::Node& target = m_out.m_nodes[static_cast<std::size_t>(node)];
        // Types that cannot be added come with the game object and share its one transform slot.
        // "Transform" fits an object of either kind; another such type needs an object written
        // with "rect".
        if (!type->addable()) {
            if (type->name() != "Transform" && !target.rect)
                Fail("the reference \"" + std::string(text) + "\" is dangling: " + shown + " has no " +
                     type->name());
            return n + node;
        }
        // Compares type descriptors, so only a component registered under exactly that name
        // matches. When an object has several of them, the first in document order is taken.
        for (std::size_t i = 0; i < target.components.size(); ++i) {
            if (target.components[i].type == type) return 2 * n + static_cast<int>(target.firstComponent + i);
        }
        Fail("the reference \"" + std::string(text) + "\" is dangling: " + shown + " has no " + type->name());
    }

private:
    // Appends one node per object, parents before children, and grows docs, m_paths, m_docRoots
    // and m_placements by one entry each time, so that one index serves all of them.
    void ReadTree(const json& root, std::vector<const json*>& docs) {
        // Depth first, iteratively, so that a deep document costs no stack.
        struct Pending {
            const json* doc;
            int parent;
            int depth;
            int docRoot;  // the node references of this document start from
            int chain;    // the innermost template this object comes from
            std::string path;
        };
        std::vector<Pending> stack{{&root, -1, 0, 0, -1, ""}};
        while (!stack.empty()) {
            Pending p = std::move(stack.back());
            stack.pop_back();
            m_path = p.path;
            // Checked before the node is added: exactly maxObjects nodes are accepted and the next
            // one fails. The root has depth 0, so maxDepth counts the levels below it.
            if (m_out.m_nodes.size() >= m_limits.maxObjects)
                Fail("more than " + std::to_string(m_limits.maxObjects) + " objects");
            if (p.depth > m_limits.maxDepth)
                Fail("objects nested deeper than " + std::to_string(m_limits.maxDepth));
            // The place this object will take in m_nodes. It holds because nothing is appended
            // before the push_back further down, not even by Include.
            const int index = static_cast<int>(m_out.m_nodes.size());
            // An object made from another template: its root, with the including object's name, active
            // flag and placement over it.
            std::vector<std::pair<const json*, std::string>> overrides;
            const json* doc = p.doc;
            // A loop, because the root of an included template may itself be an include. Overrides
            // are collected from the outermost inwards, each with the path it was written at,
            // before m_path moves on into the included document.
            while (doc->is_object() && doc->contains("template")) {
                CheckKeys(*doc, kIncludeKeys, "an included template takes name, active, transform or rect");
                overrides.emplace_back(doc, m_path);
                std::string included;
                p.chain = Include(*doc, p.chain, doc, included);
                m_path += " in \"" + included + "\" at ";
                // References written in the included document start from its own root, which takes
                // this same node index. Children inherit the value until another include replaces
                // it.
                p.docRoot = index;
            }
            if (!doc->is_object()) Expected("an object (a game object)", *doc);
            CheckKeys(*doc, kNodeKeys,
                      "a game object has name, active, transform, rect, components, children");
            Template::Node node;
            node.parent = p.parent;
            node.name = "GameObject";
            if (doc->contains("transform") && doc->contains("rect"))
                Fail("a game object has either \"transform\" or \"rect\", not both");
            // The innermost document alone decides which kind of transform the object has; the
            // including objects must use the same key.
            node.rect = doc->contains("rect");
            std::vector<Placement> placements{{doc, m_path}};
            ReadNameAndActive(*doc, node);
            const std::string ownPath = m_path;
            // Goes from the innermost include to the outermost, so the outer values win. If A
            // includes B, whose root includes C, the values of C come first, then those written in
            // B, then those in A.
            for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
                m_path = it->second;
                if (it->first->contains(node.rect ? "transform" : "rect"))
                    Fail(std::string("the included template's root has ") +
                         (node.rect ? "a \"rect\": give \"rect\"" : "a \"transform\": give \"transform\""));
                ReadNameAndActive(*it->first, node);
                placements.push_back({it->first, m_path});
            }
            // The loop above left m_path at an override. The children's paths and the stored path
            // of this node must be those of the document that really holds the object.
            m_path = ownPath;
            // The parent is already in m_nodes, since children are only stacked after their parent
            // was stored. Siblings are popped in order, so this list keeps the sibling order too.
            if (p.parent >= 0) m_out.m_nodes[static_cast<std::size_t>(p.parent)].children.push_back(index);
            m_out.m_nodes.push_back(std::move(node));
            docs.push_back(doc);
            m_paths.push_back(ownPath);
            m_docRoots.push_back(p.docRoot);
            m_placements.push_back(std::move(placements));
            if (auto it = doc->find("children"); it != doc->end()) {
                Scope s(*this, "children");
                if (!it->is_array()) Expected("an array of game objects", *it);
                // Pushed last to first so they come off the stack in sibling order.
                for (std::size_t i = it->size(); i-- > 0;)
                    stack.push_back({&(*it)[i], index, p.depth + 1, p.docRoot, p.chain,
                                     m_path + "/" + std::to_string(i)});
            }
        }
    }

    // Refuses unknown keys so that a misspelt one is reported instead of being silently ignored.
    // The caller must have checked that doc is an object, as key() throws on iterators of other
    // JSON values.
    void CheckKeys(const json& doc, const std::vector<std::string_view>& keys, const char* hint) {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) {
                Scope s(*this, it.key());
                Fail("unknown key \"" + it.key() + "\" (" + hint + ")");
            }
        }
    }

    // Touches only what the document gives, which lets repeated calls overlay each other. An
    // included root named "Button" and inactive, with only "name": "Ok" beside the include, ends
    // up as "Ok" and still inactive.
    void ReadNameAndActive(const json& doc, Template::Node& node) {
        if (auto it = doc.find("name"); it != doc.end()) {
            Scope s(*this, "name");
            node.name = FieldCodec<std::string>::Read(*it, *this);
        }
        if (auto it = doc.find("active"); it != doc.end()) {
            Scope s(*this, "active");
            node.active = FieldCodec<bool>::Read(*it, *this);
        }
    }

    // Reads the template `including` names; `doc` becomes its root. Returns
    // the new link of the chain of templates being included, which must not come back to itself.
    int Include(const json& including, int chain, const json*& doc, std::string& includedName) {
        Scope s(*this, "template");
        const json& nameValue = including["template"];
        if (!nameValue.is_string()) Expected("the name of a template", nameValue);
        const std::string& name = nameValue.get_ref<const std::string&>();
        // Looked up by the name as written, so a template included a hundred times under one
        // spelling is loaded, parsed and counted towards the byte limit once.
        auto cached = m_includes.find(name);
        if (cached == m_includes.end()) {
            if (!m_source)
                Fail("the template \"" + name + "\" cannot be included here (no place to load it from)");
            std::shared_ptr<const Asset> asset = m_source(name);
            if (!asset) Fail("the included template \"" + name + "\" is not found");
            // A running total over all included documents. The root document is not part of it;
            // ParseDocument checks that one by itself.
            m_includedBytes += asset->bytes().size();
            if (m_includedBytes > m_limits.maxBytes)
                Fail("the included templates are more than the " + std::to_string(m_limits.maxBytes) +
                     " bytes allowed");
            try {
                // The JSON sits behind a unique_ptr so that its address stays the same when the
                // entry is moved into the map. ReadTree keeps pointers into it for the later
                // passes.
                Included included{asset->name(),
                                  std::make_unique<json>(ParseDocument(asset->text(), m_limits))};
                cached = m_includes.emplace(name, std::move(included)).first;
            } catch (const TemplateError& e) {
                Fail("the included template \"" + name + "\": " + e.what());
            }
        }
        // Known by the asset it came from, so two spellings of one name are still one template.
        const std::string& id = cached->second.assetName;
        int depth = 0;
        // Follows the links from the including template outwards and counts them on the way. Only
        // ancestors are compared, so two buttons side by side may include the same template; a
        // template inside itself is refused.
        for (int at = chain; at >= 0; at = m_chain[static_cast<std::size_t>(at)].second, ++depth) {
            if (m_chain[static_cast<std::size_t>(at)].first == id)
                Fail("the templates include each other in a cycle through \"" + name + "\"");
        }
        // The root template has no link in m_chain, so a cycle back to it is only seen by
        // comparing with its name.
        if (id == m_out.m_name) Fail("the templates include each other in a cycle through \"" + name + "\"");
        if (depth >= m_limits.maxDepth)
            Fail("templates included deeper than " + std::to_string(m_limits.maxDepth));
        // Links are only ever added and each stores the index of the one that includes it, so
        // several includes can share one ancestor line. The index returned below is what the
        // children carry as their chain.
        m_chain.emplace_back(id, chain);
        doc = cached->second.doc.get();
        includedName = name;
        return static_cast<int>(m_chain.size()) - 1;
    }

    // Numbers the components through the whole template in node order. Objects with 2, 0 and 3
    // components get firstComponent 0, 2 and 2, and the total is 5.
    void ReadComponentTypes(const std::vector<const json*>& docs) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < docs.size(); ++i) {
            Template::Node& node = m_out.m_nodes[i];
            // Set before the early continue, so an object without components has a valid index as
            // well.
            node.firstComponent = next;
            auto it = docs[i]->find("components");
            if (it == docs[i]->end()) continue;
            m_path = m_paths[i];
            Scope s(*this, "components");
            if (!it->is_array()) Expected("an array of components", *it);
            if (it->size() > m_limits.maxComponents)
                Fail("more than " + std::to_string(m_limits.maxComponents) + " components on one object");
            for (std::size_t c = 0; c < it->size(); ++c) {
                Scope sc(*this, c);
                const json& comp = (*it)[c];
                if (!comp.is_object()) Expected("an object (a component)", comp);
                auto type = comp.find("type");
                if (type == comp.end()) Fail("a component needs its \"type\"");
                Scope st(*this, "type");
                if (!type->is_string()) Expected("a component type name", *type);
                const std::string& typeName = type->get_ref<const std::string&>();
                const ComponentType* known = ComponentRegistry::instance().Find(typeName);
                if (!known) Fail("unknown component type \"" + typeName + "\"");
                // Such a type is made together with the game object, so listing it would ask for a
                // second one.
                if (!known->addable())
                    Fail("the " + typeName +
                         " comes with its game object: give it as \"transform\" or \"rect\"");
                // Only the type is stored for now; the fields wait for ReadValues, because they
                // may refer to components of objects further on.
                node.components.push_back({known, {}});
            }
            next += node.components.size();
        }
        m_out.m_componentCount = next;
    }

    // Turns the JSON values into the apply functions that Instantiate runs on each copy. Errors
    // and references depend on m_path and m_refRoot, so both are set anew for every node.
    void ReadValues(const std::vector<const json*>& docs) {
        const ComponentType* transform = ComponentRegistry::instance().Find("Transform");
        const ComponentType* rect = ComponentRegistry::instance().Find("RectTransform");
        for (std::size_t i = 0; i < docs.size(); ++i) {
            Template::Node& node = m_out.m_nodes[i];
            const json& doc = *docs[i];
            m_path = m_paths[i];
            m_refRoot = m_docRoots[i];
            const char* key = node.rect ? "rect" : "transform";
            // The values of every layer are kept in order and not merged. If the included root and
            // the including object both give "sizeDelta", both are applied and the outer one,
            // coming last, stays.
            for (const Placement& placement : m_placements[i]) {
                auto it = placement.doc->find(key);
                if (it == placement.doc->end()) continue;
                m_path = placement.path;
                Scope s(*this, key);
                if (!it->is_object()) Expected("an object", *it);
                for (auto& apply : ReadFields((node.rect ? rect : transform)->fields(), *it, *this))
                    node.transform.push_back(std::move(apply));
            }
            m_path = m_paths[i];
            // Also guards the next line: operator[] on a const json needs the key to exist, and a
            // node with components proves that it does.
            if (node.components.empty()) continue;
            const json& list = doc["components"];
            Scope s(*this, "components");
            for (std::size_t c = 0; c < node.components.size(); ++c) {
                Scope sc(*this, c);
                // Entry c of the JSON list belongs to component c of the node, because
                // ReadComponentTypes adds one component for each entry or fails.
                node.components[c].fields =
                    ReadFields(node.components[c].type->fields(), list[c], *this, "type");
            }
        }
    }

    // The node at `path` from the root, by names; every step must be unambiguous.
    int FindNode(std::string_view text, std::string_view path) {
        // An empty path stays at this start, the root of the document the reference is written in.
        // The root's own name is never part of a path.
        int at = m_refRoot;
        // Refuses "/A", "A/" and "A//B" up front, so each segment cut off below has at least one
        // character.
        if (!path.empty() &&
            (path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos))
            Fail("the reference \"" + std::string(text) + "\" has an empty object name");
        while (!path.empty()) {
            std::size_t slash = path.find('/');
            std::string_view segment = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            int found = -1, count = 0;
            for (int child : m_out.m_nodes[static_cast<std::size_t>(at)].children) {
                // Compares the final names: an included button renamed to "Ok" is found as "Ok"
                // and no longer under the name in its own document.
                if (m_out.m_nodes[static_cast<std::size_t>(child)].name == segment) {
                    if (count++ == 0) found = child;
                }
            }
            if (count == 0)
                Fail("the reference \"" + std::string(text) + "\" is dangling: no object \"" +
                     std::string(segment) + "\" under \"" + m_out.m_nodes[static_cast<std::size_t>(at)].name +
                     "\"");
            // Names need not be unique among siblings until a reference goes through them; picking
            // the first would hide the mistake.
            if (count > 1)
                Fail("the reference \"" + std::string(text) + "\" is ambiguous: " + std::to_string(count) +
                     " objects under \"" + m_out.m_nodes[static_cast<std::size_t>(at)].name +
                     "\" are named \"" + std::string(segment) + "\"");
            at = found;
        }
        return at;
    }

    // One layer of transform values: the object that may hold "transform" or "rect", and where it
    // is written, for error messages.
    struct Placement {
        const json* doc;
        std::string path;
    };

    Template& m_out;
    const TemplateLimits& m_limits;
    const TemplateSource& m_source;
    std::vector<std::string> m_paths;                  // where every node is written
    std::vector<int> m_docRoots;                       // the root of the document every node comes from
    std::vector<std::vector<Placement>> m_placements;  // its transform values, the included root's first
    // Set by ReadValues for each node before its fields are read; FindNode starts from it.
    int m_refRoot = 0;
    // The number is an index into this same list, or -1 when the root document does the including.
    std::vector<std::pair<std::string, int>> m_chain;  // included templates: name, the one including it
    struct Included {
        std::string assetName;
        std::unique_ptr<json> doc;
    };
    // Keyed by the name as written in "template". It owns the included documents, so it must live
    // until ReadValues is done.
    std::map<std::string, Included, std::less<>> m_includes;
    std::size_t m_includedBytes = 0;
};

std::shared_ptr<const Template> Template::Parse(std::string_view text, std::string name,
                                                const TemplateLimits& limits, const TemplateSource& source) {
    // Built before name is moved away below, as both error paths need it.
    const std::string where = "Template \"" + name + "\"";
    json doc;
    try {
        doc = ParseDocument(text, limits);
    } catch (const TemplateError& e) {
        throw TemplateError(where + ": " + e.what());
    }
    auto out = std::shared_ptr<Template>(new Template());
    // Must be set before Read, since Include compares against it to find cycles back to this
    // template.
    out->m_name = std::move(name);
    TemplateParser parser(*out, limits, source);
    try {
        parser.Read(doc);
    } catch (const FieldError& e) {
        throw TemplateError(where + " " + e.what());
    }
    return out;
}

// Uses the default limits. The asset's name becomes the template's name, which is also what
// included assets are compared with in the cycle check.
std::shared_ptr<const Template> Template::Load(const Asset& asset, const TemplateSource& source) {
    try {
        return Parse(asset.text(), asset.name(), {}, source);
    } catch (const TemplateError& e) {
        Debug::LogError(e.what());
        return nullptr;
    }
}

std::shared_ptr<const Template> Template::Load(const AssetBundle& bundle, std::string_view assetName) {
    if (!EndsWithPrefab(assetName)) {
        Debug::LogError("Template \"" + std::string(assetName) + "\": a template's name ends in \".prefab\"");
        return nullptr;
    }
    auto asset = bundle.LoadAsset(assetName);
    if (!asset) {
        Debug::LogError("Template \"" + std::string(assetName) + "\" is not in the bundle " + bundle.path());
        return nullptr;
    }
    // Included templates come from the same bundle.
    return Load(*asset, [&bundle](std::string_view name) -> std::shared_ptr<const Asset> {
        return EndsWithPrefab(name) ? bundle.LoadAsset(name) : nullptr;
    });
}

namespace {
// Includes in a built-in resource are named as Resources names files: by path and without the
// extension.
std::shared_ptr<const Asset> BuiltInSource(std::string_view name) {
    return Resources::Load(name);
}
}  // namespace

std::shared_ptr<const Template> Template::LoadResource(std::string_view path) {
    auto asset = Resources::Load(path);
    if (!asset) {
        Debug::LogError("Template \"" + std::string(path) + "\" is not among the built-in resources (" +
                        Resources::folder() + ")");
        return nullptr;
    }
    return Load(*asset, BuiltInSource);
}

// Two passes over the nodes: the first makes the objects with their transform values and
// components, the second sets the component fields. The template itself is not changed, so one
// template can serve many copies.
GameObject* Template::Instantiate(Transform* parent) const {
    const std::string where = "Instantiate of template \"" + m_name + "\"";
    Scene* scene = Scene::active();
    if (!scene) {
        Debug::LogError(where + ": no scene is running");
        return nullptr;
    }
    if (parent && (parent->destroyed() || parent->gameObject()->scene() != scene)) {
        Debug::LogError(where + ": the parent is destroyed or in another scene");
        return nullptr;
    }
    const std::size_t n = m_nodes.size();
    // The layout that TemplateParser::Reference computes indices for: n game objects, n
    // transforms, then the components. With 3 nodes and 2 components that is 8 slots, all null
    // until the object is made.
    std::vector<Object*> objects(2 * n + m_componentCount, nullptr);
    const FieldLinks links(objects);
    Ref<GameObject> root;
    try {
        // The copy is built under an inactive root, so nothing wakes before every value is in place.
        for (std::size_t i = 0; i < n; ++i) {
            const Node& node = m_nodes[i];
            GameObject* go =
                node.rect ? GameObject::CreateWithRect(node.name) : GameObject::Create(node.name);
            if (i == 0) {
                root = go;
                go->SetActive(false);
            } else {
                // The parent's slot is already filled because parents come before their children
                // in m_nodes.
                go->transform()->SetParent(
                    static_cast<GameObject*>(objects[static_cast<std::size_t>(node.parent)])->transform(),
                    false);
                // A child's flag can be set at once, as the inactive root holds back the whole
                // copy. The root's own flag waits until the end.
                if (!node.active) go->SetActive(false);
            }
            objects[i] = go;
            objects[n + i] = go->transform();
            for (const auto& apply : node.transform)
                apply(*go->transform(), links);
            for (std::size_t c = 0; c < node.components.size(); ++c)
                objects[2 * n + node.firstComponent + c] = node.components[c].type->AddTo(*go);
        }
        // A separate pass, because a field may refer to an object or component that comes later in
        // the template; by now every slot has been filled.
        for (const Node& node : m_nodes) {
            for (std::size_t c = 0; c < node.components.size(); ++c) {
                auto* component = static_cast<Engine::Component*>(objects[2 * n + node.firstComponent + c]);
                for (const auto& apply : node.components[c].fields)
                    apply(*component, links);
            }
        }
        // Joins the caller's hierarchy only after all fields are set, and while the root is still
        // inactive.
        if (parent) root->transform()->SetParent(parent, false);
    } catch (...) {
        // The handle is empty when making the root itself threw. The partial copy is destroyed
        // before the exception is thrown again, which is done only to learn its kind for the log;
        // it does not leave this function.
        if (root) Object::DestroyImmediate(root.get());
        try {
            throw;
        } catch (const std::exception& e) {
            Debug::LogError(where + " failed: " + e.what());
        } catch (...) {
            Debug::LogError(where + " failed");
        }
        return nullptr;
    }
    // front() exists because a parsed template has at least its root. A template whose root is
    // inactive is returned inactive, for the caller to activate.
    if (m_nodes.front().active) root->SetActive(true);
    return root.get();
}

GameObject* BuildFirstScene(std::string_view builtIn, std::string_view resource) {
    std::shared_ptr<const Template> scene;
    // Finding the resource settles the choice: if it then fails to load, scene stays null and the
    // built-in text is not tried.
    if (auto asset = Resources::Load(resource)) {
        scene = Template::Load(*asset, BuiltInSource);
    } else {
        Debug::Log("The first scene is the built-in one: the package has no resources/" +
                   std::string(resource) + ".prefab");
        try {
            // Parsed without a source, so the built-in text must be complete in itself: an include
            // in it is an error, which is logged here.
            scene = Template::Parse(builtIn, "built-in " + std::string(resource));
        } catch (const TemplateError& e) {
            Debug::LogError(e.what());
        }
    }
    return scene ? scene->Instantiate() : nullptr;
}

}  // namespace Engine
