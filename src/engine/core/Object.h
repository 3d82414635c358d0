#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/Errors.h"

namespace Engine {

class Object;
class Scene;

namespace detail {
// Shared by an object and every handle to it; the engine clears it when the object is destroyed.
struct Lifeline {
    Object* object;
};
}  // namespace detail

// The base of everything the engine owns: a name, an instance id, and a lifetime that ends with
// Destroy (at the end of the frame) or DestroyImmediate (at once). Code outside the engine keeps
// Ref<T> handles, which read as null once the object is gone.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual const std::string& name() const { return m_name; }
    virtual void SetName(std::string name) { m_name = std::move(name); }
    int GetInstanceID() const { return m_instanceId; }
    bool destroyed() const { return m_lifeline->object == nullptr; }
    const std::shared_ptr<detail::Lifeline>& lifeline() const { return m_lifeline; }

    // Destroys the object at the end of the current frame (after `delay` seconds of scaled time
    // when given). Destroying a game object destroys its components and children.
    static void Destroy(Object* object, float delay = 0.0f);
    // Destroys the object now: OnDisable and OnDestroy run before this returns.
    static void DestroyImmediate(Object* object);

protected:
    explicit Object(std::string name = {});

    // The scene the object lives in (null once it has left it).
    virtual Scene* sceneOf() const = 0;
    virtual void DestroyNow() = 0;
    // Ends the object's life for every handle; the memory is released by its scene later.
    void MarkDestroyed() { m_lifeline->object = nullptr; }

private:
    friend class Scene;
    std::string m_name;
    int m_instanceId;
    std::shared_ptr<detail::Lifeline> m_lifeline;
};

// A weak handle to an engine object. It compares equal to nullptr once the object is destroyed;
// using -> on such a handle throws MissingReferenceError.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_life(object ? object->lifeline() : nullptr), m_ptr(object) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : m_life(other.m_life), m_ptr(other.m_ptr) {}

    T* get() const noexcept { return m_life && m_life->object ? m_ptr : nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) throw MissingReferenceError("The object of this handle has been destroyed or was never set.");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
    template <class U>
    bool operator==(const Ref<U>& other) const noexcept {
        return static_cast<const void*>(get()) == static_cast<const void*>(other.get());
    }
    bool operator==(const T* other) const noexcept { return get() == other; }

    // Casts to a derived type; null when the object is not one.
    template <class U>
    Ref<U> As() const {
        Ref<U> out;
        if (U* p = dynamic_cast<U*>(get())) out = Ref<U>(p);
        return out;
    }

private:
    template <class U>
    friend class Ref;
    std::shared_ptr<detail::Lifeline> m_life;
    T* m_ptr = nullptr;
};

}  // namespace Engine
