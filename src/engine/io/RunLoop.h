#pragma once

#include <functional>

namespace Engine::Detail {

// Runs a service thread's event loop until it returns by itself. A handler that throws is logged and
// the loop goes on: the sockets and timers that depend on the thread must not lose it to one fault.
void RunLogging(const std::function<void()>& run);

}  // namespace Engine::Detail
