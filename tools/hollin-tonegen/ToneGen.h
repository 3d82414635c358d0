#pragma once

#include <string>
#include <vector>

namespace Hollin::Tools {

// The demo's sounds, computed from sines: the same samples on every run.
class ToneGen {
public:
    static constexpr int kRate = 44100;

    // An eight-second loop at 120 beats a minute, stereo: a pentatonic melody over a bass line, each
    // note shaped so that the loop's end meets its start without a click.
    static std::vector<float> MusicLoop();
    // A two-note bell, mono, about 0.9 seconds.
    static std::vector<float> GreetChime();

    // Writes both into the folder (made when missing): DemoMusic.ogg (Vorbis) and Greet.wav (16-bit
    // PCM). Throws std::runtime_error naming the file that could not be written.
    static void WriteDemoSounds(const std::string& folder);
    // Writes the chime alone as a 16-bit PCM wav file (its folder must exist); throws as above.
    static void WriteChime(const std::string& file);
};

}  // namespace Hollin::Tools
