#include <cstdio>

#include <nlohmann/json.hpp>

#include "hollin-pack/Commands.h"

namespace Pack {

std::string VersionRecordText(const std::string& app, const std::string& res) {
    CheckVersion("--app", app);
    CheckVersion("--res", res);
    return nlohmann::json{{"app_version", app}, {"res_version", res}}.dump() + "\n";
}

// The built-in record the client reads its versions from at start: a JSON object with the text members
// "app_version" and "res_version". Printed, or written to --out (a package keeps it as
// resources/version.json).
int RunVersion(std::vector<std::string>& args) {
    const Options o(args, {{"--app"}, {"--res"}, {"--out"}});
    const std::string app = o.Get("--app"), res = o.Get("--res");
    const std::string text = VersionRecordText(app, res);
    if (WriteTextOutput(o, text))
        std::printf("%s: app %s, res %s\n", o.Get("--out").c_str(), app.c_str(), res.c_str());
    return 0;
}

}  // namespace Pack
