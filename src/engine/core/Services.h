#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace Engine {

// The one registry of the program's process-wide services: the managers behind the `instance()`
// accessors, and the static tables some classes keep. Each service is made on first use through it and
// says how it is reset, so that `ResetForTests()` puts the whole world back in one call.
//
// Entries are of two kinds:
// - an owned service (`Get<T>`): the registry holds the object; its reset destroys it (or runs the
//   class's own reset, which ends in `Drop<T>`), and the next `Get<T>` makes a fresh one;
// - an enlisted service (`Enlist`): a class that keeps its own state (a function-local object, static
//   tables, a component on the scene) hands the registry its reset. A `Kept` entry stays after its reset
//   (the object lives on, cleared); a `Transient` one leaves the registry and enlists again when the
//   service is next made.
// Static tables enlist where they are first written, or in their own reset when the class calls it to
// start afresh; state a test writes straight into a table is the test's own to clear.
//
// `ResetForTests()` resets every entry in the reverse order of creation: a service made while another
// was being made (a dependency) is reset after it. A service made by a reset, during the reset, is reset
// too before the call returns, so no service survives it that was not there as a kept entry; one whose
// reset keeps making it again is reported with a `std::logic_error` naming it.
//
// Threads: `Get`, `Find`, `Drop` and `ResetForTests` are for the main thread only (the owned services
// are main-thread objects). `Enlist`, `Keep` and `Withdraw` may be called from any thread, for the few
// services that other threads reach (their accessor says so); the resets always run on the main thread,
// from `ResetForTests`, never under the registry's lock, so a reset may use the registry.
class Services {
public:
    using ResetFn = void (*)();
    // Transient: the reset takes it out of the registry; Kept: it stays, cleared, in its place;
    // Process: made through the registry but never reset, and needs no reset function: what it holds
    // is the program's own, not a test's (the component types, the facade, the language and its texts,
    // which every test that uses them loads itself).
    enum class Lifetime { Transient, Kept, Process };

    // The service of type T, made by `make` (returning `T*` or `std::unique_ptr<T>`) on first use.
    // `reset` is what a world reset calls: by default it destroys the service. A `Kept` service stays
    // (its reset clears it). The registry destroys nothing at exit: threads may still reach a service
    // while the statics go away.
    template <class T, class Make>
    static T& Get(Make&& make, ResetFn reset = &Drop<T>, Lifetime lifetime = Lifetime::Transient) {
        if (T* existing = Slot<T>::ptr) return *existing;
        std::unique_ptr<T> made(make());
        T* service = made.release();
        Slot<T>::ptr = service;
        Enlist(&Slot<T>::ptr, NameOf(typeid(T)), reset, lifetime);
        return *service;
    }
    template <class T>
    static T& Get() {
        return Get<T>([] { return std::make_unique<T>(); });
    }

    // The service of type T when it exists, never making one (for readers that may run at teardown).
    template <class T>
    static T* Find() {
        return Slot<T>::ptr;
    }

    // Destroys the service of type T if it exists and takes it out of the registry: a single reset.
    // The slot is empty before the destructor runs, so the destructor may not reach its own service.
    template <class T>
    static void Drop() {
        Withdraw(&Slot<T>::ptr);
        delete std::exchange(Slot<T>::ptr, nullptr);
    }

    // Records the service `key` with its reset, at the end of the creation order, unless it is already
    // recorded (then nothing changes, so an accessor may call this on every use).
    static void Enlist(const void* key, std::string_view name, ResetFn reset, Lifetime lifetime);
    // Takes `key` out of the registry (its own single reset did the work); nothing if it is not there.
    static void Withdraw(const void* key);
    static bool Enlisted(const void* key);
    // Enlists a kept service and answers true, for a once-only site:
    // `[[maybe_unused]] static const bool kept = Engine::Services::Keep(&table, "Table", &Reset);`
    static bool Keep(const void* key, std::string_view name, ResetFn reset) {
        Enlist(key, name, reset, Lifetime::Kept);
        return true;
    }

    // Resets every service in the registry, newest first (see above). Tests call this between tests.
    static void ResetForTests();

    // The names of the recorded services, oldest first.
    static std::string Describe();

private:
    template <class T>
    struct Slot {
        static inline T* ptr = nullptr;
    };
    static std::string NameOf(const std::type_info& type);
};

}  // namespace Engine
