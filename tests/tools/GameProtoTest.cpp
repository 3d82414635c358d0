// A game folder's own schemas (proto/): checked and packed by hollin-pack game as modules the scripts
// require, and its answers checked as the development server checks them, which then answers the
// game's requests.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Shared by both tests: the first builds from it as it is, the second changes a copy for each
// case.
const fs::path kFixture = fs::path(HOLLIN_FIXTURES) / "protogame";

// Keeps the archive's order, which the test compares along with the names.
std::vector<std::string> Entries(const fs::path& bundle) {
    std::vector<std::string> names;
    const auto reader = Engine::Archive::ZipReader::OpenFile(bundle.string());
    for (const auto& e : reader->entries())
        names.push_back(e.name);
    return names;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Follows one schema all the way: packed as a module, required by scripts running from the
// package, then used by a server and the game's scripts to talk to each other. The server's log at
// the end shows what really arrived.
TEST(GameProtoTest, TheSchemaIsAModuleOfThePackageAndTheServerAnswersItsRequests) {
    Testing::TempDir dir;
    const std::string pkg = (dir / "pkg").string();
    const Testing::ProgramResult r =
        Testing::RunProgram(HOLLIN_PACK, {"game", "--src", kFixture.string(), "--out", pkg});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "\nproto: 1 schema checked, answers.json checked (not packed)\n")) << r.output;
    EXPECT_TRUE(Has(r.output, "\nlua.bundle: 3 scripts, 1 schema and the runtime's own\n")) << r.output;
    // proto/c2s.sproto becomes the entry proto/c2s.bytes, without ".lua" in its name, after the
    // scripts and before the load list. answers.json is checked but has no entry.
    EXPECT_EQ(Entries(fs::path(pkg) / "assets/res/lua.bundle"),
              (std::vector<std::string>{"Assets/luabundle/Main.lua.bytes", "Assets/luabundle/Shop.lua.bytes",
                                        "Assets/luabundle/proto/c2s.bytes",
                                        "Assets/luabundle/LuaFileList.lua.bytes",
                                        "Assets/luabundle/HollinRuntime.lua.bytes"}));

    // The module, required from the package, is the file's text.
    const Testing::ProgramResult offline = Testing::RunProgram(
        HOLLIN_PLAYER, {"--test-scripts", (kFixture / "tests").string(), "--package", pkg});
    EXPECT_EQ(offline.status, 0) << offline.output;
    EXPECT_TRUE(Has(offline.output, "\n1 passed, 0 failed\n")) << offline.output;

    // The game's scripts send their own requests to the server started with the folder's schema.
    Testing::BackgroundProgram server(
        {HOLLIN_DEVSERVER, "--port", "0", "--schema", (kFixture / "proto/c2s.sproto").string(), "--answers",
         (kFixture / "proto/answers.json").string()},
        dir.path() / "server.txt");
    // Waits for the line feed and not just for some output: a port read halfway through its digits
    // would be a wrong number.
    ASSERT_TRUE(server.WaitFor("\n", std::chrono::seconds(10))) << server.output();
    const std::string port = server.output().substr(0, server.output().find('\n'));
    // The package cannot know the port in advance, so it is handed to the player as a setting.
    const Testing::ProgramResult online = Testing::RunProgram(
        HOLLIN_PLAYER, {"--test-scripts", (kFixture / "servertests").string(), "--package", pkg,
                        "--real-time", "--setting", "SocketPort=" + port});
    EXPECT_EQ(online.status, 0) << online.output;
    EXPECT_TRUE(Has(online.output, "\n1 passed, 0 failed\n")) << online.output;
    // The log is complete for this client once its connection is reported closed; stopping the
    // server earlier could cut off the lines looked for below.
    ASSERT_TRUE(server.WaitFor("closed", std::chrono::seconds(10))) << server.output();
    server.Kill(SIGTERM);
    const std::string log = server.output();
    // The sessions are numbered by the game's scripts, 1 for the first request and 2 for the
    // second, so this checks their order too.
    EXPECT_TRUE(Has(log, R"( buy session=1 {"item":7,"count":2})")) << log;
    EXPECT_TRUE(Has(log, R"( login session=2 {"user":"ann"})")) << log;
    EXPECT_TRUE(Has(log, "] login: the answers name no answer; an empty response sent\n")) << log;
}

TEST(GameProtoTest, ABadSchemaOrBadAnswersAreRefusedWithTheirFileAndLine) {
    struct Case {
        const char* what;
        std::function<void(const Testing::TempDir&)> change;
        // 2 for a refusal, 0 where the build goes through and the message is just a warning or a
        // report.
        int status;
        std::string message;  // with D for the game folder
    };
    const std::string broken = ".package {\n    type 0 : integer\n}\nbuy x {\n}\n";
    const std::string skipped =
        ".package {\n    type 0 : integer\n    session 1 : integer\n}\nbuy 2 {\n    request {\n        item "
        "0 : "
        "integer }\n}\n";
    // The field total is declared as integer(2), and the answer 12.5 is meant for it. Whether that
    // is accepted depends on the dialect the manifest names.
    const std::string decimals =
        ".package {\n    type 0 : integer\n    session 1 : integer\n}\nbuy 2 {\n    request {\n        item "
        "0 : "
        "integer\n    }\n    response {\n        total 0 : integer(2)\n    }\n}\n";
    // Shared by two cases that differ only in the manifest: the base dialect refuses 12.5 for its
    // fraction, the extended one takes it.
    const auto priced = [&](const Testing::TempDir& d) {
        d.Write("proto/c2s.sproto", decimals);
        d.Write("proto/answers.json", R"({"buy": {"total": 12.5}})");
    };
    const std::vector<Case> cases = {
        {"a schema that does not parse",
         [&](const Testing::TempDir& d) { d.Write("proto/c2s.sproto", broken); }, 2,
         "invalid schema D/proto/c2s.sproto: schema line 4: protocol tag \"x\" of \"buy\" is not a 32-bit "
         "decimal "
         "number\nhollin-pack game: proto: 1 problem; the package was not written"},
        {"a client-to-server schema that does not parse beside one that does",
         [&](const Testing::TempDir& d) {
             // The good s2c.sproto must not take the place of the broken one. The answers can be
             // checked against a folder's only schema, yet here just one problem is counted, the
             // schema's own.
             d.Write("proto/c2s.sproto", broken);
             d.Write("proto/s2c.sproto", ".package {\n    type 0 : integer\n    session 1 : integer\n}\n");
         },
         2, "not a 32-bit decimal number\nhollin-pack game: proto: 1 problem; the package was not written"},
        {"answers for a schema without its header type",
         [&](const Testing::TempDir& d) {
             // The schema parses, but without .package the server could not read a request's
             // header, so the answers cannot be used with it.
             d.Write("proto/c2s.sproto", "login 3 {\n    response {\n        token 0 : string\n    }\n}\n");
         },
         2,
         "D/proto/c2s.sproto: no .package type; the development server reads every request's header with it"},
        {"skipped text",
         [&](const Testing::TempDir& d) {
             d.Write("proto/c2s.sproto", skipped);
             // Without the answers the warning is all that is left to report, and a warning does
             // not stop the build.
             fs::remove(d / "proto/answers.json");
         },
         0, "sproto: warning: D/proto/c2s.sproto line 7: \"item 0 : integer\" before \"}\" is left out"},
        {"an answer's field the type lacks",
         [](const Testing::TempDir& d) { d.Write("proto/answers.json", R"({"buy": {"okk": true}})"); }, 2,
         "D/proto/answers.json: buy: okk: buy.response has no field okk"},
        {"a placeholder naming no request field",
         [](const Testing::TempDir& d) {
             d.Write("proto/answers.json", R"({"login": {"token": "{name}"}})");
         },
         2, "D/proto/answers.json: login: token: the placeholder {name} names no field of login.request"},
        {"a name the scripts cannot require",
         [](const Testing::TempDir& d) { fs::copy_file(d / "proto/c2s.sproto", d / "proto/shop.v2.sproto"); },
         2,
         "D/proto/shop.v2.sproto: a schema's name is letters, digits, '_' and '-' only (the scripts require "
         "it as "
         "proto/NAME)"},
        {"a script of the module's name",
         [](const Testing::TempDir& d) { d.Write("scripts/proto/c2s.lua", "return 1\n"); }, 2,
         "D/scripts/proto/c2s.lua: the module proto/c2s is the schema D/proto/c2s.sproto; rename the script "
         "or the "
         "schema"},
        {"a decimal answer in the base dialect", priced, 2,
         "D/proto/answers.json: invalid JSON: the number 12.5 has a fraction"},
        {"a decimal answer in the extended dialect",
         [&](const Testing::TempDir& d) {
             priced(d);
             d.Write("game.json", R"({"name": "shop", "protoDialect": "extended"})");
         },
         0, "proto: 1 schema checked"},
        {"answers without the client-to-server schema",
         [](const Testing::TempDir& d) {
             // Two schemas, neither named c2s: a single one would be taken whatever its name, but
             // between two there is no telling which the answers belong to.
             fs::rename(d / "proto/c2s.sproto", d / "proto/shop.sproto");
             fs::copy_file(d / "proto/shop.sproto", d / "proto/other.sproto");
         },
         2,
         "D/proto/answers.json: the answers are checked against proto/c2s.sproto, the client-to-server "
         "schema (or "
         "the folder's only schema); there is none"},
    };
    // Each case starts from a fresh copy of the good folder and an empty place for the output, so
    // a package found there can only be its own.
    for (const Case& c : cases) {
        Testing::TempDir game, out;
        fs::copy(kFixture, game.path(), fs::copy_options::recursive);
        c.change(game);
        const Testing::CapturedRun r = Testing::RunCaptured([&] {
            return Pack::Main({"game", "--src", game.str(), "--out", (out / "pkg").string()});
        });
        std::string message = c.message;
        // Just the letter D is replaced, so the slash after it stays. The search goes on behind
        // the inserted path, because a "D/" within that path must not be replaced again.
        for (std::size_t at = message.find("D/"); at != std::string::npos; at = message.find("D/", at + 1)) {
            message.replace(at, 1, game.path().lexically_normal().generic_string());
            at += game.str().size();
        }
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // Refusals and reports may go to different streams, so both are searched. A part of the
        // text is enough, which lets a case give only the beginning or the end of a message.
        EXPECT_TRUE(Has(r.err + r.out, message)) << c.what << "\n" << r.err;
        // The package must exist exactly when the build succeeded: a refused one writes nothing,
        // and a warning does not hold it back.
        EXPECT_EQ(fs::exists(out / "pkg"), c.status == 0) << c.what;
    }
}

}  // namespace
