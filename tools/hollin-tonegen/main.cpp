/*
 * Passes its one argument to WriteDemoSounds as the output folder and exits 0 when done, 1 on a
 * failure, 2 on wrong usage.
 */
#include <cstdio>
#include <exception>

#include "hollin-tonegen/ToneGen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: hollin-tonegen FOLDER\n  writes DemoMusic.ogg and Greet.wav into FOLDER\n");
        return 2;
    }
    try {
        Hollin::Tools::ToneGen::WriteDemoSounds(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-tonegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
