/*
 * Writes the demo icons into the one folder named on the command line, exiting with 2 for wrong
 * usage and 1 when writing fails.
 */
#include <cstdio>
#include <exception>

#include "hollin-artgen/ArtGen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: hollin-artgen FOLDER\n  writes coin.png, star.png and heart.png into FOLDER\n");
        return 2;
    }
    try {
        Hollin::Tools::ArtGen::WriteDemoIcons(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
