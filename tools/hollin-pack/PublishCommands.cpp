// hollin-pack pack and publish: the pack archives of the hot update and the update list naming them.
#include "hotupdate/PublishCommands.h"
#include "hollin-pack/Commands.h"

namespace Pack {

int RunPack(std::vector<std::string>& args) {
    return RunPackCommand(args);
}
int RunPublish(std::vector<std::string>& args) {
    return RunPublishCommand(args);
}

}  // namespace Pack
