// hollin-pack: the game's build steps. Each command lives in its own file and has a line in the table.
#include <string>
#include <vector>

#include "hollin-pack/Commands.h"

int main(int argc, char** argv) {
    return Pack::Main(std::vector<std::string>(argv + 1, argv + argc));
}
