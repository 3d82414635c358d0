// Delta packs: built from two folders, read back with every field checked, and each patch making the
// new file from the old one.
#include "hotupdate/DeltaPack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/archive/Zip.h"
#include "engine/crypto/Md5.h"
#include "hotupdate/DeltaPatch.h"
#include "support/TempDir.h"

namespace {

std::string Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

TEST(DeltaPack, CarriesPatchesForChangedFilesNewFilesWholeAndTheRemovedNames) {
    Testing::TempDir dir;
    const std::string big = Random(300000, 1);
    std::string edited = big;
    edited.replace(1000, 500, Random(500, 2));
    dir.Write("old/res/big.bundle", big);
    dir.Write("old/res/same.bundle", "unchanged");
    dir.Write("old/res/gone.bundle", "removed in the new version");
    dir.Write("old/tiny.txt", "a");
    dir.Write("new/res/big.bundle", edited);
    dir.Write("new/res/same.bundle", "unchanged");
    dir.Write("new/res/added.bundle", "new in this version");
    dir.Write("new/tiny.txt", "b");  // a patch would not be smaller than the file: stored whole

    const std::string out = (dir / "delta.zip").string();
    const DeltaPack::BuildSummary s = DeltaPack::Build((dir / "old").string(), (dir / "new").string(), out);
    EXPECT_EQ(s.patched, 1u);
    EXPECT_EQ(s.whole, 2u);
    EXPECT_EQ(s.removed, 1u);
    EXPECT_EQ(s.unchanged, 1u);

    const auto zip = Engine::Archive::ZipReader::OpenFile(out);
    const DeltaPack::Manifest m = DeltaPack::ReadManifest(*zip);
    ASSERT_EQ(m.files.size(), 3u);
    ASSERT_EQ(m.removed, std::vector<std::string>{"res/gone.bundle"});
    for (const DeltaPack::FileChange& f : m.files) {
        const std::string want = dir.Read("new/" + f.path);
        const auto body = zip->Read(f.entry);
        ASSERT_TRUE(body) << f.entry;
        std::vector<std::uint8_t> made = *body;
        if (f.patch) {
            const std::string old = dir.Read("old/" + f.path);
            EXPECT_EQ(f.fromMd5, Engine::Md5::Hex(old));
            EXPECT_EQ(f.fromSize, old.size());
            EXPECT_LT(body->size(), 2000u) << "the patch of a 300 kB file with 500 bytes changed";
            made = Hollin::ApplyDeltaPatch(std::vector<std::uint8_t>(old.begin(), old.end()), *body, f.size);
        }
        EXPECT_EQ(std::string(made.begin(), made.end()), want) << f.path;
        EXPECT_EQ(f.md5, Engine::Md5::Hex(want)) << f.path;
        EXPECT_EQ(f.size, want.size()) << f.path;
    }
}

TEST(DeltaPack, ReadManifestRefusesWhatAClientMustNotInstall) {
    const std::string md5(32, 'a');
    const struct {
        const char* name;
        std::string manifest;
        const char* says;
    } cases[] = {
        {"not json", "{", "not a JSON object"},
        {"another format", R"({"format": "x", "files": [], "removed": []})", "not the format"},
        {"no removed list", R"({"format": "hollin-delta-1", "files": []})", "\"removed\""},
        {"a path out of the folder",
         R"({"format": "hollin-delta-1", "files": [{"path": "../evil", "whole": "w", "md5": ")" + md5 +
             R"(", "size": 1}], "removed": []})",
         "not a path a client may install"},
        {"an absolute path", R"({"format": "hollin-delta-1", "files": [], "removed": ["/etc/passwd"]})",
         "not a path a client may install"},
        {"a path named twice",
         R"({"format": "hollin-delta-1", "files": [{"path": "a", "whole": "w", "md5": ")" + md5 +
             R"(", "size": 1}], "removed": ["a"]})",
         "named twice"},
        {"an entry the archive lacks",
         R"({"format": "hollin-delta-1", "files": [{"path": "a", "whole": "nothere", "md5": ")" + md5 +
             R"(", "size": 1}], "removed": []})",
         "no entry \"nothere\""},
        {"a bad md5",
         R"({"format": "hollin-delta-1", "files": [{"path": "a", "whole": "w", "md5": "xyz", "size": 1}],
             "removed": []})",
         "is not an MD5"},
        {"a size past the limit",
         R"({"format": "hollin-delta-1", "files": [{"path": "a", "whole": "w", "md5": ")" + md5 +
             R"(", "size": 99999999999}], "removed": []})",
         "over the limit"},
        {"a negative size",
         R"({"format": "hollin-delta-1", "files": [{"path": "a", "whole": "w", "md5": ")" + md5 +
             R"(", "size": -1}], "removed": []})",
         "is not a size"},
        {"a patch without its old file's md5",
         R"({"format": "hollin-delta-1", "files": [{"path": "a", "patch": "w", "md5": ")" + md5 +
             R"(", "size": 1, "fromSize": 1}], "removed": []})",
         "\"fromMd5\""},
    };
    for (const auto& c : cases) {
        Engine::Archive::ZipWriter w;
        w.Add(DeltaPack::kManifestName, c.manifest);
        w.Add("w", std::string_view("x"));
        const auto zip = Engine::Archive::ZipReader::OpenMemory(w.ToBytes());
        try {
            (void)DeltaPack::ReadManifest(*zip);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
