/*
 * Runs the update command inside the test process and checks its exit status and the start of its
 * error output. Wrong arguments must give status 2 with nothing else set up. For a refused list
 * the test starts a real update server on a folder of its own, then for each case writes the
 * signature beside the list and the public key into the package's settings before running the
 * command against it. The server and its folder are shared by these cases, so each must replace
 * what the one before it left.
 */
#include "hollin/UpdateCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/crypto/Ed25519.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Bad arguments are refused before a player or the network is touched.
TEST(UpdateCommandTest, BadArgumentsExitTwoWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--fps", "12x"}, "hollin update: --fps needs a whole number from 1 to 1000, not \"12x\"\n"},
        {{"--package"}, "hollin update: --package needs a value\n"},
        {{"--next", "now"}, "hollin update: unknown argument now\n"},
    };
    // Copied, so that RunUpdate is handed a vector that is not const, as in the test below.
    for (auto c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Hollin::Cli::RunUpdate(c.args), 2);
        const std::string err = testing::internal::GetCapturedStderr();
        // Compares the first line with its newline. If there is none, npos + 1 wraps to 0 and the
        // empty result fails the comparison.
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.message);
    }
}

// A list the signing key refuses names why, not only the error kind: a player's operator must tell a
// list signed by the wrong key from a list that was never signed or a key that is not one.
TEST(UpdateCommandTest, ARefusedListIsReportedWithItsReason) {
    Testing::TempDir dir;
    // The signature is made over this exact text, and the same text is written to the served file.
    const std::string list =
        R"([{"appVersion":"1.0.0.0","appUrl":"https://store.example.com/app","updateList":[]}])";
    dir.Write("www/update_list.json", list);
    const Engine::Ed25519::KeyPair signer = Engine::Ed25519::Generate();
    const Engine::Ed25519::KeyPair other = Engine::Ed25519::Generate();

    Testing::BackgroundProgram server({HOLLIN_UPDATESERVER, "--root", (dir / "www").string(), "--port", "0"},
                                      dir / "server.log");
    int port = 0;
    // Waits about 10 s at most (1000 rounds of 10 ms) and stops early if the server has ended. The
    // port is read only once its line is complete, so a half-written number is never used.
    for (int i = 0; i < 1000 && server.running() && port == 0; ++i) {
        const std::string text = server.output();
        if (const auto line = text.find('\n'); line != std::string::npos)
            port = std::stoi(text.substr(0, line));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(port, 0) << server.output();

    struct Case {
        const char* name;
        std::string publicKey;
        std::string signature;  // beside the list; empty: none
        std::string message;
    };
    // The messages are compared as beginnings, so the second may stop at its open bracket. The
    // first pairs a well-formed signature with the public key of a different pair; the last has 4
    // hexadecimal digits where 64 are needed, and the setting itself is reported.
    const Case cases[] = {
        {"signed by another key", signer.publicKeyHex, Engine::Ed25519::Sign(other.privateKeyHex, list),
         "hollin update: DataProcessingError: the update list is refused: its signature does not match "
         "the signing key\n"},
        {"not signed", signer.publicKeyHex, "",
         "hollin update: DataProcessingError: the update list is refused: it is not signed ("},
        {"a key that is none", "12ab", "",
         "hollin update: DataProcessingError: setting \"UpdateListPublicKey\": expected an Ed25519 public "
         "key of 64 hexadecimal digits (hollin-pack keygen makes one)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the unsigned case would find the signature of the case before it and report
        // a mismatch. Removing a file that is not there is no error.
        std::filesystem::remove(dir / "www/update_list.json.sig");
        if (!c.signature.empty()) dir.Write("www/update_list.json.sig", c.signature);
        dir.Write("package/resources/version.json",
                  nlohmann::json{{"app_version", "1.0.0.0"}, {"res_version", "1.0.0.0"}}.dump());
        dir.Write("package/settings.json", nlohmann::json{{"UpdateListPublicKey", c.publicKey}}.dump());
        std::vector<std::string> args = {"--package", (dir / "package").string(),
                                         "--data",    (dir / "data").string(),
                                         "--url",     "http://127.0.0.1:" + std::to_string(port) + "/"};
        testing::internal::CaptureStderr();
        // Status 1, not 2: the arguments are right and the update itself failed.
        EXPECT_EQ(Hollin::Cli::RunUpdate(args), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.substr(0, c.message.size()), c.message) << err;
    }
}

}  // namespace
