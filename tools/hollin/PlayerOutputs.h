#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Listeners.h"
#include "engine/render/FrameRenderer.h"

namespace Hollin::Cli {

// What a run of the game draws and plays into, for as long as it lives: the sound output is started
// (a device that does not open is a StartupError) and closed again, which also completes a capture
// when the run ends in an exception, and the canvases report their changes to `frame` before its
// cameras paint.
class PlayerOutputs {
public:
    PlayerOutputs(Engine::FrameRenderer& frame, const Engine::AudioOptions& audio);
    ~PlayerOutputs();
    PlayerOutputs(const PlayerOutputs&) = delete;
    PlayerOutputs& operator=(const PlayerOutputs&) = delete;

    // Draws a frame, first taking the screen's size when a window changed it.
    static void Render(Engine::FrameRenderer& frame);
};

// Writes the screen as drawn to `file` (PNG); a file that cannot be written is a StartupError.
void WriteScreenshot(const Engine::FrameRenderer& frame, const std::string& file);

// A picture asked for by a log line: the frame in which the first line containing `text` is written,
// or the one `framesAfter` frames later, to `file`.
struct ScreenshotOnLog {
    std::string text;
    long long framesAfter = 0;
    std::string file;
};

// The pictures a run takes while it goes on: a frame by its number, or one found by a log line.
// Lines may come from any thread: one written while a frame runs counts for that frame, one written
// between frames for the next. The scripts choose neither the file nor how often it is written: each
// picture is taken at most once, to the file the command line named.
class Screenshots {
public:
    Screenshots(std::vector<std::pair<long long, std::string>> atFrames, std::vector<ScreenshotOnLog> onLog);
    ~Screenshots();
    Screenshots(const Screenshots&) = delete;
    Screenshots& operator=(const Screenshots&) = delete;

    // Called once the frame numbered `frameCount` is drawn: writes the pictures that are due. A file
    // that cannot be written ends the run (a quit no game code can refuse, status 1) and is kept as
    // `writeError()`.
    void FrameDrawn(const Engine::FrameRenderer& frame, long long frameCount);
    const std::optional<std::string>& writeError() const { return m_writeError; }
    // One line for each picture the run did not take, in the order asked; empty when all were taken.
    std::vector<std::string> Missed(long long lastFrame) const;

private:
    struct AtFrame {
        long long frame;
        std::string file;
        bool taken = false;
    };
    // The log moments, shared with the listener, which may still run on another thread while this goes.
    struct Moments;

    std::vector<AtFrame> m_atFrames;
    std::shared_ptr<Moments> m_moments;
    Engine::ListenerId m_listener = 0;
    std::optional<std::string> m_writeError;
};

}  // namespace Hollin::Cli
