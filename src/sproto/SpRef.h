#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>

class SpObject;
class SpArena;

// What a table or an array stores for one of its values; it works as an SpObjectPtr (and turns into
// one wherever one is asked for).
//
// The values of a decoded message are owned by the message as a whole (one count for all of them,
// see SpArena), so inside the message a value refers to another without owning it. Such a reference
// never leaves its message as it is: copying or moving it anywhere else (into a variable, another
// container, an SpObjectPtr) gives an owning reference that keeps the whole message alive. Inside the
// containers of the same message (when they grow, or a slot is assigned from another) it stays a
// plain reference, so a message never ends up owning itself.
class SpRef {
public:
    // The containers that hold references pass their memory: it tells where the reference lives.
    using allocator_type = std::pmr::polymorphic_allocator<>;

    SpRef() noexcept = default;
    SpRef(std::nullptr_t) noexcept {}
    SpRef(std::shared_ptr<SpObject> value) noexcept : mPtr(std::move(value)) {}
    SpRef(const SpRef& other) noexcept : mPtr(other.Shared()) {}
    SpRef(SpRef&& other) noexcept : mPtr(other.IsBorrowed() ? other.Shared() : std::move(other.mPtr)) {}

    SpRef(std::allocator_arg_t, const allocator_type& a) noexcept : mHome(Home(a)) {}
    SpRef(std::allocator_arg_t, const allocator_type& a, std::nullptr_t) noexcept : mHome(Home(a)) {}
    SpRef(std::allocator_arg_t, const allocator_type& a, const SpRef& other) noexcept : mHome(Home(a)) {
        Take(other);
    }
    SpRef(std::allocator_arg_t, const allocator_type& a, SpRef&& other) noexcept : mHome(Home(a)) {
        Take(other);
    }
    SpRef(std::allocator_arg_t, const allocator_type& a, std::shared_ptr<SpObject> value) noexcept
        : mHome(Home(a)) {
        TakeOwned(std::move(value));
    }

    SpRef& operator=(const SpRef& other) noexcept {
        if (this != &other) Take(other);
        return *this;
    }
    SpRef& operator=(SpRef&& other) noexcept {
        if (this != &other) Take(other);
        return *this;
    }
    SpRef& operator=(std::shared_ptr<SpObject> value) noexcept {
        TakeOwned(std::move(value));
        return *this;
    }
    SpRef& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    SpObject* get() const noexcept { return mPtr.get(); }
    SpObject& operator*() const noexcept { return *mPtr; }
    SpObject* operator->() const noexcept { return mPtr.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(mPtr); }
    void reset() noexcept {
        mPtr.reset();
        mHome &= ~kBorrowed;
    }

    // An owning reference to the value (for a value of a decoded message: one that holds the message).
    std::shared_ptr<SpObject> Shared() const noexcept;
    operator std::shared_ptr<SpObject>() const noexcept { return Shared(); }

    friend bool operator==(const SpRef& r, std::nullptr_t) noexcept { return !r.mPtr; }
    friend bool operator==(const SpRef& a, const SpRef& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const SpRef& a, const std::shared_ptr<SpObject>& b) noexcept {
        return a.get() == b.get();
    }

private:
    friend struct SpDecodeAccess;
    static constexpr uintptr_t kBorrowed = 1;

    static uintptr_t Home(const allocator_type& a) noexcept {
        return reinterpret_cast<uintptr_t>(a.resource());
    }
    std::pmr::memory_resource* HomeResource() const noexcept {
        return reinterpret_cast<std::pmr::memory_resource*>(mHome & ~kBorrowed);
    }
    bool IsBorrowed() const noexcept { return (mHome & kBorrowed) != 0; }
    // A reference to a value of the message whose memory is `home`, not owning it.
    void Borrow(SpObject* value) noexcept {
        mPtr = std::shared_ptr<SpObject>(std::shared_ptr<SpObject>(), value);
        mHome |= kBorrowed;
    }
    // The same for a reference known to own nothing (as every one does while its message decodes)
    // and to live in the containers of `home`.
    void BorrowInPlace(SpObject* value, std::pmr::memory_resource* home) noexcept {
        new (&mPtr) std::shared_ptr<SpObject>(std::shared_ptr<SpObject>(), value);
        mHome = reinterpret_cast<uintptr_t>(home) | kBorrowed;
    }
    // The other reference's value, stored as this reference's home allows.
    void Take(const SpRef& other) noexcept {
        if (other.IsBorrowed() && other.HomeResource() == HomeResource()) {
            Borrow(other.get());
        } else {
            TakeOwned(other.Shared());
        }
    }
    void TakeOwned(std::shared_ptr<SpObject> value) noexcept;

    std::shared_ptr<SpObject> mPtr;
    uintptr_t mHome = 0;  // the memory of the container it lives in; the low bit: borrowed
};
