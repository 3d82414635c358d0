// hollin-pack's commands as the program runs them: arguments, exit statuses and the one-line errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/crypto/Ed25519.h"
#include "engine/crypto/Md5.h"
#include "hollin-pack/Commands.h"
#include "hotupdate/UpdateInfo.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Takes the arguments by value so that they can be moved into Pack::Main, which runs inside
// RunCaptured before this returns. The namespace Pack can still be named in here, because a name
// before :: is looked up among namespaces and types, not functions.
Testing::CapturedRun Pack(std::vector<std::string> args) {
    return Testing::RunCaptured([&] { return Pack::Main(std::move(args)); });
}

// A stored entry whose size fields, in both headers, claim fewer bytes than it holds.
std::vector<std::uint8_t> LyingZip() {
    // Holds ten bytes and no more than one entry, so the archive has one local header and one
    // central record to patch.
    Engine::Archive::ZipWriter w;
    w.Add("liar.bin", std::string_view("0123456789"), false);
    std::vector<std::uint8_t> bytes = w.ToBytes();
    const std::uint32_t claimed = 4;
    // A lambda because FAIL() returns without a value, which a function returning a vector does
    // not allow. A failure leaves only the lambda, and LyingZip goes on to return the bytes.
    auto patch = [&](const char* signature, std::size_t sizeOffset) {
        for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
            if (std::memcmp(&bytes[i], signature, 4) == 0) {
                std::memcpy(&bytes[i + sizeOffset], &claimed, 4);  // little-endian host
                return;
            }
        }
        FAIL() << "no header " << signature;
    };
    // In a ZIP local header the uncompressed size lies 22 bytes after the signature, and in the
    // central record 24 bytes after it. The compressed sizes, four bytes before each, still say
    // 10, so the entry states 4 bytes and yields 10. Both places must agree, or a reader could
    // refuse the archive for the mismatch instead.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    return bytes;
}

class PackCommandsTest : public ::testing::Test {
protected:
    // Each test starts with a real pack at zip and no list yet. A failed ASSERT here makes
    // GoogleTest skip the test body, so no test runs without its pack.
    void SetUp() override {
        dir.Write("src/a.txt", "a");
        ASSERT_EQ(Pack({"pack", "--src", (dir / "src").string(), "--out", zip}).status, 0);
    }
    // Builds the arguments only; nothing runs until they go to Pack. Tests append further options
    // such as --sign to the returned vector first.
    std::vector<std::string> Publish(std::string app, std::string res, std::string pack, std::string url) {
        return {"publish", "--list", list, "--app-version", app, "--res-version",
                res,       "--pack", pack, "--url",         url};
    }

    // Must stay declared before zip and list, whose initialisers use it: members are initialised
    // in declaration order.
    Testing::TempDir dir;
    const std::string zip = (dir / "out/p.zip").string();
    const std::string list = (dir / "update_list.json").string();
};

TEST_F(PackCommandsTest, PackAndPublishWriteWhatTheClientReads) {
    auto args = Publish("1.0.0.0", "1.0.0.1", zip, "http://127.0.0.1:8780/p.zip");
    // Only the first publish names the app's address. The second leaves it out, and the check on
    // appUrl below shows that it is kept.
    args.insert(args.end(), {"--app-url", "market://details?id=game"});
    ASSERT_EQ(Pack(args).status, 0);
    // A pack address without a scheme is relative to the update server, as the client reads it.
    ASSERT_EQ(Pack(Publish("1.0.0.0", "1.0.0.2", zip, "packs/p.zip")).status, 0);
    // Read back with ParseUpdateList rather than as raw JSON. Two resource versions for the same
    // app version must give one app entry with two updates, in the order they were published.
    const auto parsed = ParseUpdateList(Testing::ReadFile(list));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].appUrl, "market://details?id=game");
    ASSERT_EQ(parsed[0].updateList.size(), 2u);
    EXPECT_EQ(parsed[0].updateList[0].md5, Engine::Md5::HexOfFile(zip));
    EXPECT_EQ(parsed[0].updateList[1].url, "packs/p.zip");
}

TEST_F(PackCommandsTest, UsageErrorsExitTwoAndFailuresOne) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The messages are looked for anywhere in the error text, so a case may give just the part
    // that matters. Status 2 covers wrong arguments and unusable content, status 1 a source folder
    // or pack file that is not there.
    const Case cases[] = {
        {{"pack", "--src", (dir / "src").string()}, 2, "hollin-pack pack: --out is required\n"},
        {{"pack", "--src", (dir / "src").string(), "--out"}, 2, "hollin-pack pack: --out needs a value\n"},
        {{"publish", "--list", list, "--app-version", "1.0.0.0"}, 2, "--res-version is required"},
        {{"pack", "--src", (dir / "missing").string(), "--out", zip}, 1, "is not a folder"},
        {Publish("1.0.0.0", "1.0.0.1", (dir / "nope.zip").string(), "u"), 1, "is not a file"},
        {[&] {
             // Appending needs a named vector, so a lambda builds the arguments and is called on
             // the spot. Only one of the three delta options is given here, which is refused
             // because they belong together.
             auto args = Publish("1.0.0.0", "1.0.0.1", zip, "u");
             args.insert(args.end(), {"--delta-from", "1.0.0.0"});
             return args;
         }(),
         2, "a delta needs --delta-from RES_VERSION, --delta DELTA.zip and --delta-url URL"},
        {[&] {
             auto args = Publish("1.0.0.0", "1.0.0.1", zip, "u");
             // All three delta options are present, so the check gets as far as the file. The
             // ordinary pack stands in as the delta: it opens as an archive but holds no
             // delta.json.
             args.insert(args.end(), {"--delta-from", "1.0.0.0", "--delta", zip, "--delta-url", "d"});
             return args;
         }(),
         2, "not a delta pack a client can read: the delta pack has no delta.json"},
        {{"scripts", "--src", (dir / "compiled").string(), "--out", (dir / "lua.bundle").string()},
         2,
         "compiled/Main.lua: a precompiled chunk; scripts are packed as Lua source"},
    };
    // The table above holds this file's folder only as text, so it is early enough to write the
    // file here, before the loop runs the commands.
    dir.Write("compiled/Main.lua", "\033LJ\002 compiled");
    for (const auto& c : cases) {
        const Testing::CapturedRun r = Pack(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(PackCommandsTest, PublishRefusesWhatAClientWouldRefuse) {
    dir.Write("random.zip", "\x13\x37 these bytes are not an archive \xff");
    const std::vector<std::uint8_t> liar = LyingZip();
    // Built from iterators, because the archive contains zero bytes and a C string would end at
    // the first one.
    dir.Write("liar.zip", std::string(liar.begin(), liar.end()));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Everything but the tested argument is valid, so the message can come only from that check.
    // The versions cover too few numbers, a space before or after, a negative number, and
    // 99999999999, which does not fit in 32 bits.
    const Case cases[] = {
        {Publish("1.0.0.0", "1.0.0.1", (dir / "random.zip").string(), "u"), "a client cannot unpack "},
        {Publish("1.0.0.0", "1.0.0.1", (dir / "liar.zip").string(), "u"),
         "liar.bin: the data is longer than the 4 bytes the archive states"},
        {Publish("1.0.0.0", "1.0.0.1", zip, "ftp://host/p.zip"),
         "a client cannot download from this address"},
        {Publish("1.0.0.0", "1.0.0.1", zip, ""), "--url needs the pack's address"},
        {Publish("1", "1.0.0.1", zip, "u"),
         "--app-version needs a version of four numbers such as 1.0.0.0, not \"1\""},
        {Publish("1.0.0.0", " 1.0", zip, "u"), "--res-version needs a version of four numbers"},
        {Publish("1.0.0.0", "1.0.0.1 ", zip, "u"), "--res-version needs a version of four numbers"},
        {Publish("1.0.0.0", "1.0.0.99999999999", zip, "u"), "--res-version needs a version of four numbers"},
        {Publish("1.0.0.0", "1.0.-1.0", zip, "u"), "--res-version needs a version of four numbers"},
    };
    for (const auto& c : cases) {
        const Testing::CapturedRun r = Pack(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // SetUp makes no list, so its absence here shows that none of the refused calls wrote one.
    EXPECT_FALSE(std::filesystem::exists(list));
}

TEST_F(PackCommandsTest, AnEmptyFolderIsRefusedByEveryArchiveCommand) {
    // A folder that holds nothing but another folder still counts as empty: files are what is
    // counted.
    std::filesystem::create_directories(dir / "empty/sub");
    for (const char* command : {"pack", "assets"}) {
        const Testing::CapturedRun r =
            Pack({command, "--src", (dir / "empty").string(), "--out", (dir / "e.zip").string()});
        EXPECT_EQ(r.status, 2) << command;
        // Compared whole, unlike in the tests above, so any extra line on the error output fails
        // this.
        EXPECT_EQ(r.err, std::string("hollin-pack ") + command + ": " + (dir / "empty").string() +
                             " holds no files; there is nothing to pack\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "e.zip"));
}

TEST_F(PackCommandsTest, VersionWritesTheBuiltInRecord) {
    // The folders pkg/resources do not exist yet; the command has to make them.
    const std::string out = (dir / "pkg/resources/version.json").string();
    ASSERT_EQ(Pack({"version", "--app", "1.2.0.0", "--res", "1.2.0.7", "--out", out}).status, 0);
    const auto record = nlohmann::json::parse(Testing::ReadFile(out));
    // The whole object is compared, so an extra key would fail too. The outer parentheses keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(record, (nlohmann::json{{"app_version", "1.2.0.0"}, {"res_version", "1.2.0.7"}}));

    const Testing::CapturedRun bad = Pack({"version", "--app", "1.2", "--res", "1.2.0.7", "--out", out});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--app needs a version of four numbers"), std::string::npos) << bad.err;
    EXPECT_EQ(Pack({"version", "--app", "1.2.0.0"}).status, 2);
    // The call with "1.2" named this same file, so the old value shows that a refused version
    // leaves an existing record alone.
    EXPECT_EQ(nlohmann::json::parse(Testing::ReadFile(out))["app_version"], "1.2.0.0");
}

}  // namespace

namespace {

TEST_F(PackCommandsTest, KeygenAndSignedPublishing) {
    const std::string name = (dir / "keys/lists").string();
    const Testing::CapturedRun made = Pack({"keygen", "--out", name});
    ASSERT_EQ(made.status, 0) << made.err;
    // The public key is 32 bytes, written as 64 hexadecimal digits; the cut drops whatever follows
    // them in the file.
    const std::string publicKey = Testing::ReadFile(name + ".pub").substr(0, 64);
    EXPECT_NE(made.out.find("\"UpdateListPublicKey\": \"" + publicKey + "\""), std::string::npos) << made.out;
    // The private key may be read and written by its owner and by nobody else, mode 0600. The mask
    // leaves out the set-user-ID, set-group-ID and sticky bits.
    EXPECT_EQ(std::filesystem::status(name + ".key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A second keygen never replaces the key.
    const std::string key = Testing::ReadFile(name + ".key");
    EXPECT_EQ(Pack({"keygen", "--out", name}).status, 2);
    EXPECT_EQ(Testing::ReadFile(name + ".key"), key);

    auto args = Publish("1.0.0.0", "1.0.0.1", zip, "packs/p.zip");
    args.insert(args.end(), {"--sign", name + ".key"});
    ASSERT_EQ(Pack(args).status, 0);
    // The signature lies beside the list as ".sig" and covers the list's exact bytes, so any later
    // change to the file, even in its spacing, makes it invalid.
    EXPECT_TRUE(
        Engine::Ed25519::Verify(publicKey, Testing::ReadFile(list), Testing::ReadFile(list + ".sig")));

    // A bad key refuses before the list changes.
    dir.Write("bad.key", "not a key");
    const std::string before = Testing::ReadFile(list);
    // Uses a new resource version, so a publish that went through would change the list and fail
    // the comparison below. The same publish without --sign succeeds afterwards, which leaves the
    // key as the only cause of the refusal.
    auto bad = Publish("1.0.0.0", "1.0.0.2", zip, "packs/p.zip");
    bad.insert(bad.end(), {"--sign", (dir / "bad.key").string()});
    const Testing::CapturedRun refused = Pack(bad);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("not an Ed25519 private key"), std::string::npos) << refused.err;
    EXPECT_EQ(Testing::ReadFile(list), before);

    // Publishing without --sign changes the list, so the old signature goes with a note.
    const Testing::CapturedRun unsigned_ = Pack(Publish("1.0.0.0", "1.0.0.2", zip, "packs/p.zip"));
    EXPECT_EQ(unsigned_.status, 0);
    EXPECT_NE(unsigned_.out.find("removed"), std::string::npos) << unsigned_.out;
    // A signature left behind would no longer match the new list, and a client with a public key
    // set would refuse it.
    EXPECT_FALSE(std::filesystem::exists(list + ".sig"));
}

}  // namespace
