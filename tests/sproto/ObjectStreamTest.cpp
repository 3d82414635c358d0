/*
 * Exercises the value object, the byte stream and the stream pool of the sproto code. The SpObject
 * tests pin down which kind a constructor yields, which reads convert or fail, and how tables,
 * arrays and clones behave. The SpStream tests treat position, length and capacity as separate
 * quantities, with reads and writes moving the position. The pool tests share one static cache, so
 * both empty it before counting streams.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "SprotoTestSupport.h"
#include "sproto/SpObject.h"
#include "sproto/SpStream.h"
#include "sproto/SpStreamCache.h"

namespace {

using SprotoTest::LogCapture;

TEST(SpObjectValue, ConstructorKindFollowsRuntimeType) {
    EXPECT_EQ(SpObject(5).Type(), ArgType::Int);
    EXPECT_EQ(SpObject(int64_t{5}).Type(), ArgType::Long);
    EXPECT_EQ(SpObject(true).Type(), ArgType::Boolean);
    EXPECT_EQ(SpObject("x").Type(), ArgType::String);
    EXPECT_EQ(SpObject(SpBytes{1}).Type(), ArgType::Bytes);
    // A double is stored in the value but reported as kind Null, so the kind alone does not prove
    // that the object is empty.
    SpObject fraction(3.5);
    EXPECT_EQ(fraction.Type(), ArgType::Null);
    EXPECT_EQ(std::get<double>(fraction.Value()), 3.5);
    EXPECT_EQ(SpObject().Type(), ArgType::Null);
}

TEST(SpObjectValue, ScalarReadsAndTheirErrors) {
    LogCapture log;
    // AsInt does not convert: a Long logs an error and gives 0. AsLong does convert, taking Int,
    // Boolean, decimal text and Null, and throws for text such as "4x" or for bytes.
    EXPECT_EQ(SpObject(int64_t{7}).AsInt(), 0);
    EXPECT_TRUE(log.Contains("SpObject AsInt is Error"));
    EXPECT_FALSE(SpObject(1).AsBoolean());
    EXPECT_TRUE(log.Contains("SpObject AsBoolean is Error"));
    EXPECT_EQ(SpObject(-3).AsLong(), -3);
    EXPECT_EQ(SpObject(true).AsLong(), 1);
    EXPECT_EQ(SpObject("42").AsLong(), 42);
    EXPECT_EQ(SpObject().AsLong(), 0);
    EXPECT_THROW(SpObject("4x").AsLong(), SpObjectError);
    EXPECT_THROW(SpObject(SpBytes{}).AsLong(), SpObjectError);
}

TEST(SpObjectValue, TablesAndArrays) {
    SpObject arr(ArgType::Array, {1, "two"});
    ASSERT_EQ(arr.AsArray()->size(), 2u);
    // An index past the end reads as an empty pointer, and Set at such an index changes nothing:
    // the array still has two elements.
    EXPECT_FALSE(arr[5]);
    arr.Set(5, std::make_shared<SpObject>(9));
    EXPECT_EQ(arr.AsArray()->size(), 2u);
    EXPECT_EQ(*arr[1]->AsString(), "two");
    // A keyed insert turns the array into a table and drops its elements, so the count is 1, not
    // 3.
    arr.Insert("k", 1);
    EXPECT_TRUE(arr.IsTable());
    ASSERT_TRUE(arr.AsTable());
    EXPECT_EQ(arr.AsTable()->Count(), 1);

    SpObject table(ArgType::Table, {"type", 1, "session", 5});
    EXPECT_EQ(table["session"]->AsInt(), 5);
    EXPECT_FALSE(table["none"]);
    // The list is read as key and value pairs, so a lone item throws, and so does a pair whose key
    // is not text.
    EXPECT_THROW(SpObject(ArgType::Table, {"odd"}), SpObjectError);
    EXPECT_THROW(SpObject(ArgType::Table, {1, 2}), SpObjectError);
    EXPECT_THROW(table.Insert("x", SpObjectPtr()), SpObjectError);
    EXPECT_EQ(SpObject(ArgType::Int, {1}).Type(), ArgType::Null);

    SpObject scalar(3);
    scalar.Set("k", std::make_shared<SpObject>(1));
    EXPECT_TRUE(scalar.IsInt());
}

TEST(SpObjectValue, FixedKeyTablesIgnoreOtherKeys) {
    auto keys = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    auto obj = SpObject::CreateWithKeys(keys);
    // The key set is fixed at creation. An unknown key is dropped on insert, while a listed key
    // counts as contained even before it has a value.
    obj->Insert("c", 1);
    EXPECT_FALSE((*obj)["c"]);
    EXPECT_TRUE(obj->AsSpDict()->ContainsKey("a"));
    obj->Insert("b", 2);
    SpObjectPtr v;
    EXPECT_TRUE(obj->AsSpDict()->TryGetValue("b", v));
    EXPECT_EQ(v->AsInt(), 2);
    EXPECT_TRUE(obj->AsSpDict()->Remove("b"));
    EXPECT_FALSE((*obj)["b"]);
    EXPECT_EQ(obj->AsSpDict()->IndexOf("z"), -1);
}

TEST(SpObjectValue, DeepCloneSharesNothing) {
    auto inner = std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{1, SpBytes{1, 2}});
    SpObject src(ArgType::Table, {"list", inner, "name", "n"});
    SpObjectPtr copy = src.DeepClone();
    // The source is changed after cloning, by growing the list and by editing the bytes in place,
    // so a shared part would show up in the copy.
    inner->Append(3);
    inner->AsArray()->at(1)->AsBytes()->push_back(9);
    auto list = (*copy)["list"]->AsArray();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(*(*list)[1]->AsBytes(), (SpBytes{1, 2}));
    EXPECT_EQ(*(*copy)["name"]->AsString(), "n");
    EXPECT_EQ(SpObject(2.5).DeepClone()->Value().index(), 0u);
}

TEST(SpObjectValue, KeyedReads) {
    LogCapture log;
    SpObject t(ArgType::Table, {"i", 4, "s", "x", "b", true, "l", int64_t{9}});
    EXPECT_EQ(SpObject::AsInt(&t, "i", -1, true), 4);
    EXPECT_EQ(SpObject::AsInt(&t, "missing", -1, true), -1);
    EXPECT_TRUE(log.Contains("SpObject AsInt Error, key: missing"));
    EXPECT_EQ(SpObject::AsString(&t, "s"), "x");
    EXPECT_EQ(SpObject::AsString(&t, "i"), std::nullopt);
    EXPECT_EQ(SpObject::AsString(&t, "gone", "d", true), "d");
    EXPECT_TRUE(log.Contains("SpObject AsString Error, key: gone"));
    EXPECT_TRUE(SpObject::AsBoolean(&t, "b"));
    EXPECT_EQ(SpObject::AsLong(&t, "l"), 9);
    EXPECT_TRUE(SpObject::AsArray(&t, "nothing", false)->empty());
    EXPECT_THROW(SpObject::AsInt(nullptr, "i"), SpObjectError);
}

TEST(SpStreamBuffer, WritesReadsAndGrowth) {
    SpStream s;
    s.Write(int32_t{1});
    EXPECT_EQ(SprotoTest::Content(s), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(s.Position(), 4);
    s.Write(int16_t{-2});
    s.Write(int64_t{0x0102030405060708});
    s.Write(uint8_t{0xAB});
    s.Position(0);
    EXPECT_EQ(s.ReadInt32(), 1);
    EXPECT_EQ(s.ReadInt16(), -2);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708);
    EXPECT_EQ(s.ReadByte(), 0xAB);

    SpStream g;
    // The write runs from 2049 to 2053, beyond the 2050 bytes that a fresh pooled stream has. The
    // capacity becomes 2562, which is 2050 plus 512, while Tail follows the written end.
    g.Position(2049);
    g.Buffer();
    g.Write(int32_t{7});
    EXPECT_EQ(g.Capacity(), 2562);
    EXPECT_EQ(g.Buffer().size(), 2562u);
    EXPECT_EQ(g.Tail(), 2053);

    // Reset clears the length but leaves the old bytes in the buffer, so the first byte is still
    // 1.
    s.Reset();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Buffer()[0], 1);
}

TEST(SpStreamBuffer, ReadsAreBounded) {
    SpStream s(8);
    s.Write(int32_t{5});
    s.Position(0);
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(s.Read(buf, 0, 16), 4);
    EXPECT_EQ(s.Read(buf), 0);
    // The position moves even though the read throws: 6 plus 4 gives 10. It has to be set again
    // after a failed read, as the lines below do.
    s.Position(6);
    EXPECT_THROW(s.ReadInt32(), SpStreamError);
    EXPECT_EQ(s.Position(), 10);
    s.Position(0);
    EXPECT_THROW(s.ReadBytes(-1), SpStreamError);
    EXPECT_THROW(s.ReadBytes(9), SpStreamError);
    s.Position(-1);
    EXPECT_THROW(s.ReadByte(), SpStreamError);
    s.Position(-1);
    EXPECT_THROW(s.Write(uint8_t{1}), SpStreamError);
    EXPECT_THROW(s.Read(buf, 10, 10), SpStreamError);
}

TEST(SpStreamBuffer, WindowOverExistingBuffer) {
    // The numbers are start, size and used length. The position counts from the buffer's
    // beginning, so it starts at 1, and the bytes 1, 2, 3, 4 read as 0x04030201 in little-endian
    // order.
    SpStream w(std::vector<uint8_t>{9, 1, 2, 3, 4, 9}, 1, 4, 4);
    EXPECT_EQ(w.Position(), 1);
    EXPECT_EQ(w.Length(), 4);
    EXPECT_EQ(w.ReadInt32(), 0x04030201);
    EXPECT_THROW(SpStream(std::vector<uint8_t>(4), 2, 4, 0), SpStreamError);
    EXPECT_EQ(SpStream(std::vector<uint8_t>(4), 0, 4, -3).Length(), 0);
}

TEST(SpStreamPool, KeepsTenIdleStreams) {
    SpStreamCache::Clear();
    auto fresh = SpStreamCache::Get();
    EXPECT_EQ(fresh->Capacity(), 2050);
    std::vector<std::shared_ptr<SpStream>> streams;
    for (int i = 0; i < 11; ++i)
        streams.push_back(std::make_shared<SpStream>(16));
    streams[0]->Write(int32_t{1});
    // The pool keeps streams[0] to streams[9] and lets the eleventh go. The last one kept is
    // handed out first, and Collect has already reset the stream that held data.
    for (auto& s : streams)
        SpStreamCache::Collect(s);
    EXPECT_EQ(SpStreamCache::IdleCount(), 10);
    auto top = SpStreamCache::Get();
    EXPECT_EQ(top, streams[9]);
    EXPECT_EQ(streams[0]->Length(), 0);
}

TEST(SpStreamPool, ThreadSafe) {
    SpStreamCache::Clear();
    // Every stream a thread holds is registered here; a second holder at the same time is a fault.
    std::mutex heldLock;
    std::set<const SpStream*> held;
    std::atomic<int> sharedHandouts{0};
    std::atomic<int> dirtyHandouts{0};
    std::atomic<int> overwritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::shared_ptr<SpStream> s = SpStreamCache::Get();
                if (s->Length() != 0 || s->Position() != s->Offset()) ++dirtyHandouts;
                {
                    std::lock_guard guard(heldLock);
                    if (!held.insert(s.get()).second) ++sharedHandouts;
                }
                // Marks differ between threads because i stays below 100000, so reading back
                // another value means that someone else wrote to this stream. The yield gives
                // other threads a chance to do so.
                const int32_t mark = t * 100000 + i;
                s->Write(mark);
                std::this_thread::yield();
                s->Position(s->Offset());
                if (s->ReadInt32() != mark) ++overwritten;
                {
                    std::lock_guard guard(heldLock);
                    // Unregister before Collect. Once the stream is back in the pool another
                    // thread may take it at once, and a late erase would be counted as a shared
                    // handout.
                    held.erase(s.get());
                }
                SpStreamCache::Collect(std::move(s));
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sharedHandouts.load(), 0);
    EXPECT_EQ(dirtyHandouts.load(), 0);
    EXPECT_EQ(overwritten.load(), 0);
    EXPECT_LE(SpStreamCache::IdleCount(), 10);
    EXPECT_GE(SpStreamCache::IdleCount(), 1);
}

TEST(SpStreamBuffer, NegativeWriteLengthIsRefused) {
    SpStream s(16);
    s.Write(int32_t{0x01020304});
    // A refused length must leave position and length untouched. A length of zero is valid and
    // writes nothing.
    const uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_THROW(s.Write(bytes, -1), SpStreamError);
    EXPECT_THROW(s.Write(std::vector<uint8_t>(4), 0, -2), SpStreamError);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(s.Length(), 4);
    s.Write(bytes, 0);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(SprotoTest::Content(s), (std::vector<uint8_t>{4, 3, 2, 1}));
}

}  // namespace
