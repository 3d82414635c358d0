// hollin update: the hot update without its panel.
#include "hollin/Commands.h"
#include "hotupdate/HeadlessUpdate.h"

namespace Hollin::Cli {

int RunUpdate(std::vector<std::string>& args) {
    return RunHeadlessUpdate(args);
}

}  // namespace Hollin::Cli
