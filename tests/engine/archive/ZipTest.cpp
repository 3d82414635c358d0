/*
 * Writes zip archives in memory or to a temporary folder, reads them back, and checks which names,
 * sizes and bytes are refused. Entries go into a ZipWriter, and its bytes reach a ZipReader
 * directly or through a file. Failures surface as ArchiveError at different moments: bad names
 * when added, a broken structure when opened, damaged content when read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "support/TempDir.h"

namespace {

using Engine::Archive::ArchiveError;
using Engine::Archive::IsSafeEntryName;
using Engine::Archive::ZipReader;
using Engine::Archive::ZipWriter;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Zip, WrittenEntriesReadBackInOrderFromFileAndMemory) {
    Testing::TempDir dir;
    ZipWriter w;
    w.Add("b/second.txt", "two");
    // The names are added out of alphabetical order so that the index checks below can tell
    // insertion order from sorted order.
    w.Add("a/first.txt", "one", false);
    w.Add("empty", "");
    std::string path = (dir / "out.zip").string();
    w.Save(path);

    std::vector<std::unique_ptr<ZipReader>> readers;
    readers.push_back(ZipReader::OpenFile(path));
    readers.push_back(ZipReader::OpenMemory(w.ToBytes()));
    for (const auto& reader : readers) {
        ASSERT_EQ(reader->entries().size(), 3u);
        EXPECT_EQ(reader->entries()[0].name, "b/second.txt");
        EXPECT_EQ(reader->entries()[1].name, "a/first.txt");
        EXPECT_EQ(reader->Read(0), Bytes("two"));
        EXPECT_EQ(reader->Read("a/first.txt"), Bytes("one"));
        EXPECT_EQ(reader->Read("empty"), Bytes(""));
        // A name that is not there gives an empty optional, while an index out of range throws.
        EXPECT_FALSE(reader->Read("missing").has_value());
        EXPECT_THROW(reader->Read(3), ArchiveError);
    }
}

TEST(Zip, TheSameEntriesGiveTheSameBytes) {
    auto make = [] {
        ZipWriter w;
        w.Add("x/y.bytes", std::string(5000, 'q'));
        w.Add("z", "zz");
        return w.ToBytes();
    };
    std::vector<std::uint8_t> first = make();
    // Zip entries carry a time stamp. Changing the time zone between the two runs would show if
    // local time leaked into the bytes.
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(make(), first);
}

TEST(Zip, AnEntryLargerThanTheLimitIsRefused) {
    ZipWriter w;
    w.Add("big", std::string(1000, 'a'));
    auto reader = ZipReader::OpenMemory(w.ToBytes());
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
    EXPECT_THROW(reader->Read(0, 999), ArchiveError);
    EXPECT_EQ(reader->Read(0, 1000).size(), 1000u);
}

TEST(Zip, DamagedOrForeignBytesAreAnErrorNamingTheArchive) {
    ZipWriter w;
    w.Add("data", std::string(200, 'x'), false);
    std::vector<std::uint8_t> good = w.ToBytes();

    std::vector<std::uint8_t> flipped = good;
    // The entry is stored uncompressed after a 30-byte local header and the 4-byte name, so its
    // data begins at offset 34 and byte 40 lies inside it. Opening still works, and the damage
    // shows when the entry is read.
    flipped[40] ^= 0xff;  // inside the stored data: the checksum no longer fits
    auto reader = ZipReader::OpenMemory(flipped, "flipped.zip");
    try {
        reader->Read(0);
        FAIL() << "damaged data was read";
    } catch (const ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("flipped.zip"), std::string::npos);
    }

    EXPECT_THROW(ZipReader::OpenMemory(Bytes("not a zip at all"), "text"), ArchiveError);
    // A zip keeps its directory at the end, so the first half has none and opening already fails.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    EXPECT_THROW(ZipReader::OpenMemory(cut), ArchiveError);
    EXPECT_THROW(ZipReader::OpenFile("/no/such/file.zip"), ArchiveError);
}

TEST(Zip, UnsafeEntryNamesAreRefused) {
    for (const char* bad : {"", "/abs", "a/../b", "..", "a//b", "./a", "a\\b", "c:/x", "a/\x01"}) {
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
        ZipWriter w;
        EXPECT_THROW(w.Add(bad, "x"), ArchiveError) << bad;
    }
    // Two dots are harmful only as a whole path part, so "x..y.lua" passes. A trailing slash is
    // allowed as well.
    for (const char* good : {"a", "a/b.lua.bytes", "dir/", "Assets/luabundle/x..y.lua"}) {
        EXPECT_TRUE(IsSafeEntryName(good)) << good;
    }
    ZipWriter w;
    w.Add("same", "1");
    EXPECT_THROW(w.Add("same", "2"), ArchiveError);
}

TEST(Zip, AFailedSaveLeavesNoFileBehind) {
    Testing::TempDir dir;
    ZipWriter w;
    w.Add("a", "b");
    // The missing folder is not created on the way, and no partial file may stay in the parent
    // either.
    EXPECT_THROW(w.Save((dir / "missing-folder/out.zip").string()), ArchiveError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
