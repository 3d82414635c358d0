#pragma once

#include <string>
#include <vector>

// The publishing commands of hollin-pack, given the arguments after the command name. Each prints
// what it did and answers the exit status (0 done, 1 failure, 2 usage error).
//   pack --src DIR --out FILE.zip
//   publish --list update_list.json --app-version A --res-version R --pack FILE.zip --url URL
//           [--app-url URL]
int RunPackCommand(const std::vector<std::string>& args);
int RunPublishCommand(const std::vector<std::string>& args);
