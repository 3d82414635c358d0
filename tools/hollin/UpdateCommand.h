#pragma once

#include <string>
#include <vector>

// The hot update without its panel, as `hollin update` runs it:
//   update --package DIR [--data DIR] [--url BASE] [--next] [--fps N] [--verbose]
// The same HotUpdater, driven by the player's frames. Prints the status texts and a progress line per
// pack. Answers the exit status: 0 nothing to update or every pack installed, 3 a forced application
// update, 4 an optional one (unless --next goes on with the packs), 1 a failure (its kind printed),
// 2 a usage error.
namespace Hollin::Cli {

int RunUpdate(std::vector<std::string>& args);

}  // namespace Hollin::Cli
