/*
 * Ties a frame renderer to the sound output and the canvases for the length of a run, and saves
 * drawn frames as PNG files. Log lines mark the moments whose text they contain, on whatever
 * thread they are logged; the next drawn frame turns such a mark into a frame number, and the
 * picture is written when that frame is reached. The two sides meet in one mutex-guarded record,
 * which the log listener co-owns.
 */
#include "hollin/PlayerOutputs.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Application.h"
#include "engine/core/Errors.h"
#include "engine/core/Screen.h"
#include "engine/fs/Files.h"
#include "engine/ui/Canvas.h"

namespace Hollin::Cli {

PlayerOutputs::PlayerOutputs(Engine::FrameRenderer& frame, const Engine::AudioOptions& audio) {
    Engine::Audio::RegisterComponents();
    try {
        Engine::Audio::Start(audio);
    } catch (const Engine::AudioDeviceError& e) {
        throw Engine::StartupError(e.what());
    }
    // Set after the sound has started: a constructor that throws gets no destructor call, so a
    // failed start must not leave the canvases pointing at the frame.
    Engine::Canvas::SetFrame(&frame);
}

PlayerOutputs::~PlayerOutputs() {
    // The canvases were given a plain pointer to the caller's frame, so the frame must outlive
    // this object.
    Engine::Canvas::SetFrame(nullptr);
    Engine::Audio::Shutdown();
}

void PlayerOutputs::Render(Engine::FrameRenderer& frame) {
    if (frame.screen().width() != Engine::Screen::width() ||
        frame.screen().height() != Engine::Screen::height())
        frame.Resize(Engine::Screen::width(), Engine::Screen::height());
    frame.Render();
}

void WriteScreenshot(const Engine::FrameRenderer& frame, const std::string& file) {
    try {
        const std::vector<std::uint8_t> png = frame.screen().EncodePNG();
        Engine::Files::WriteFileAtomic(
            file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    } catch (const std::exception& e) {
        // Encoding and writing failures alike become a StartupError, the type FrameDrawn catches.
        throw Engine::StartupError("cannot write the screenshot " + file + ": " + e.what());
    }
}

struct Screenshots::Moments {
    struct Moment {
        ScreenshotOnLog asked;
        bool seen = false;   // a line contained the text (set on the logging thread)
        long long due = -1;  // the frame to photograph, once a drawn frame followed the line
        bool taken = false;
    };
    std::mutex mutex;
    std::vector<Moment> list;
    // Moments whose text has not been heard yet. At 0 Heard returns without searching the line.
    std::size_t unseen = 0;

    void Heard(const std::string& line) {
        const std::lock_guard lock(mutex);
        if (unseen == 0) return;
        for (Moment& m : list) {
            // There is no break after a match: one line may satisfy several moments, while a
            // moment already seen ignores later lines.
            if (!m.seen && line.find(m.asked.text) != std::string::npos) {
                m.seen = true;
                --unseen;
            }
        }
    }
};

Screenshots::Screenshots(std::vector<std::pair<long long, std::string>> atFrames,
                         std::vector<ScreenshotOnLog> onLog)
    : m_moments(std::make_shared<Moments>()) {
    for (auto& [frame, file] : atFrames)
        m_atFrames.push_back({frame, std::move(file)});
    for (ScreenshotOnLog& asked : onLog)
        m_moments->list.push_back({std::move(asked)});
    // Must be set before the listener is registered: a line may arrive from another thread at
    // once, and Heard does nothing while the count is 0.
    m_moments->unseen = m_moments->list.size();
    // m_listener stays 0 here, which the destructor reads as nothing to remove.
    if (m_moments->list.empty()) return;
    // The listener holds the moments, not this object: a line logged on another thread may still be
    // matched after the run has ended.
    m_listener = Engine::Application::AddLogMessageReceivedThreaded(
        [moments = m_moments](const std::string& line, const std::string&, Engine::LogType) {
            moments->Heard(line);
        });
}

Screenshots::~Screenshots() {
    if (m_listener != 0) Engine::Application::RemoveLogMessageReceivedThreaded(m_listener);
}

void Screenshots::FrameDrawn(const Engine::FrameRenderer& frame, long long frameCount) {
    if (m_writeError) return;
    std::vector<std::string> due;
    for (AtFrame& at : m_atFrames) {
        if (at.frame != frameCount) continue;
        at.taken = true;
        due.push_back(at.file);
    }
    // The files are written outside the lock, so that logging threads never wait for a PNG encoder.
    {
        const std::lock_guard lock(m_moments->mutex);
        for (Moments::Moment& m : m_moments->list) {
            if (!m.seen || m.taken) continue;
            // Fixed once, at the first drawn frame after the line: heard during frame 40,
            // framesAfter 5 gives 45, and framesAfter 0 gives 40, which is taken in this same
            // call.
            if (m.due < 0) m.due = frameCount + m.asked.framesAfter;
            if (frameCount < m.due) continue;
            m.taken = true;
            due.push_back(m.asked.file);
        }
    }
    try {
        for (const std::string& file : due)
            WriteScreenshot(frame, file);
    } catch (const Engine::StartupError& e) {
        m_writeError = e.what();
        Engine::Application::ForceQuit(1);
    }
}

std::vector<std::string> Screenshots::Missed(long long lastFrame) const {
    std::vector<std::string> lines;
    const std::string ended = "the run ended in frame " + std::to_string(lastFrame);
    for (const AtFrame& at : m_atFrames) {
        if (!at.taken)
            lines.push_back("no screenshot " + at.file + ": " + ended + ", before frame " +
                            std::to_string(at.frame));
    }
    const std::lock_guard lock(m_moments->mutex);
    for (const Moments::Moment& m : m_moments->list) {
        if (m.taken) continue;
        const std::string quoted = "\"" + m.asked.text + "\"";
        std::string why;
        if (!m.seen) {
            why = "no log line contained " + quoted;
        } else if (m.due < 0) {
            why = "the line containing " + quoted + " came after the last frame was drawn";
        } else {
            // With due 45, framesAfter 5 and lastFrame 42 this reads "the run ended in frame 42,
            // before frame 45, 5 after the line containing" and the text.
            why = ended + ", before frame " + std::to_string(m.due) + ", " +
                  std::to_string(m.asked.framesAfter) + " after the line containing " + quoted;
        }
        lines.push_back("no screenshot " + m.asked.file + ": " + why);
    }
    return lines;
}

}  // namespace Hollin::Cli
