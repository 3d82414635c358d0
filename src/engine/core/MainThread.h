#pragma once

namespace Engine {

// The engine's main thread: the frames, the scene and all script calls run on it. By default it is
// the process's first thread; a Player adopts the thread that creates it.
class MainThread {
public:
    static bool IsCurrent();
    static void AdoptCurrent();
};

}  // namespace Engine
