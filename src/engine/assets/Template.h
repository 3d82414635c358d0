#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ComponentFields.h"
#include "engine/core/Errors.h"

namespace Engine {

class Asset;
class AssetBundle;
class ComponentType;
class GameObject;
class Transform;

// A template that cannot be read. The message names the template, where in it the fault is (a JSON
// pointer) and what was expected there.
class TemplateError : public Engine::Error {
public:
    explicit TemplateError(const std::string& message) : Engine::Error("assets", message) {}
};

// Where a template finds the templates it includes, by name; null when there is none of that name.
using TemplateSource = std::function<std::shared_ptr<const Asset>(std::string_view name)>;

// How large a template may be; anything bigger is refused before it is built.
struct TemplateLimits {
    std::size_t maxBytes = 16u << 20;  // of the document, and of all it includes
    int maxDepth = 64;                 // levels of objects below the root
    std::size_t maxObjects = 20000;
    std::size_t maxComponents = 64;  // on one object
    std::size_t maxListSize = 4096;  // values in one list field
};

// A scene-object template ("prefab"): a tree of objects with their components and field values, read
// once and instantiated any number of times. The document is JSON:
//
//     { "name": "Panel", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1] },
//       "components": [ { "type": "Binder", "items": [ { "name": "tips", "ref": "Tips/Label:Text" } ] } ],
//       "children": [ { "name": "Tips", "active": false, "children": [
//           { "name": "Label", "components": [ { "type": "Text", "text": "", "fontSize": 24 } ] } ] } ] }
//
// An object has "name", "active" (default true), either "transform" (position, rotation, scale) or
// "rect" (a rectangle transform: anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition, position,
// rotation, scale), "components" (each with its registered "type" and its published fields) and
// "children" in sibling order. References are paths from the root by object names, with ":Type" for a
// component of that object; "" is the root itself.
//
// An object may instead be another template: { "template": "Button.prefab", "name": "Ok" } puts
// that template's tree here, with the name, active flag and transform (or rect) values given beside
// "template" over those of its root. References inside it start from its own root; templates that
// include each other in a cycle are refused.
class Template {
public:
    // Throws TemplateError. Without a source, a document that includes another is refused.
    static std::shared_ptr<const Template> Parse(std::string_view json, std::string name,
                                                 const TemplateLimits& limits = {},
                                                 const TemplateSource& source = {});
    // The loaders below answer null and log the error instead of throwing.
    static std::shared_ptr<const Template> Load(const Asset& asset, const TemplateSource& source = {});
    // A bundle's asset whose name ends in ".prefab"; it includes templates of the same bundle.
    static std::shared_ptr<const Template> Load(const AssetBundle& bundle, std::string_view assetName);
    // A built-in resource ("StartScene" finds resources/StartScene.prefab); it includes built-in
    // resources.
    static std::shared_ptr<const Template> LoadResource(std::string_view path);

    // A new, independent copy in the active scene: the last child of `parent`, or a new root. Its
    // behaviours wake once the whole copy is built with its field values. On a failure (no running
    // scene, a parent elsewhere, a component that throws while made or set) the error is logged, no
    // part of the copy stays in the scene, and the answer is null.
    GameObject* Instantiate(Transform* parent = nullptr) const;

    const std::string& name() const { return m_name; }
    std::size_t objectCount() const { return m_nodes.size(); }

private:
    friend class TemplateParser;
    struct Component {
        const ComponentType* type;
        std::vector<FieldTable<Engine::Component>::Apply> fields;
    };
    struct Node {
        std::string name;
        bool active = true;
        bool rect = false;
        int parent = -1;
        std::vector<int> children;
        std::vector<FieldTable<Engine::Component>::Apply> transform;
        std::vector<Component> components;
        std::size_t firstComponent = 0;  // the index of its first component over the whole template
    };
    Template() = default;

    std::string m_name;
    std::vector<Node> m_nodes;  // parents before their children, siblings in order
    std::size_t m_componentCount = 0;
};

// The resource the first scene is built from by default.
inline constexpr std::string_view kStartSceneResource = "StartScene";

// Builds the first scene from the built-in resource (resources/StartScene.prefab), or from the
// application's own template text `builtIn` when the package has no such resource: its root becomes a
// root of the active scene. Null (with the error logged) when the template cannot be read or built;
// a package's broken scene never falls back to the built-in one.
GameObject* BuildFirstScene(std::string_view builtIn, std::string_view resource = kStartSceneResource);

}  // namespace Engine
