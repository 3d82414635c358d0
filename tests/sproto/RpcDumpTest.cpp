/*
 * Checks the RPC layer from the client's side, plus the text dump helpers. The fixture builds a
 * client whose host schema describes what the server asks and whose attached schema describes what
 * the client asks. A message is a header with an optional record behind it, packed together, and
 * Dispatch uses the type and session in the header to tell a request from an answer. The session
 * table ties the two halves together: a request in either direction with a nonzero session adds an
 * entry, which Response or Dispatch later looks up.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SprotoTestSupport.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpRpc.h"
#include "sproto/SprotoUtil.h"

namespace {

using SprotoTest::Content;
using SprotoTest::Hex;
using SprotoTest::LogCapture;
using SprotoTest::StreamOf;

// Of the two schemas only this one carries the "package" header type, so headers go through the
// host manager even when the body belongs to the attached schema.
const std::string kS2C =
    std::string(SprotoTest::kHeaderSchema) +
    "push 2 {\n request {\n  text 0 : string\n }\n response {\n  ok 0 : boolean\n }\n}\n"
    ".Entry {\n name 0 : string\n}\n"
    "roster 4 {\n request {\n }\n response {\n title 0 : string\n people 1 : *Entry\n }\n}\n";
const char* kC2S =
    "sayhello 1 {\n request {\n  what 0 : string\n }\n response {\n  error_code 0 : integer\n  msg 1 : "
    "string\n "
    "}\n}\nheartbeat 3 {}\n";

class SpRpcTest : public ::testing::Test {
protected:
    std::shared_ptr<SpRpc> client = MakeRpc();
    std::shared_ptr<SpRpc> MakeRpc() {
        auto rpc = SpRpc::Create(kS2C, "package");
        rpc->Attach(kC2S);
        return rpc;
    }
    // A message as the server would send it: header and record packed together.
    std::vector<uint8_t> ServerMessage(const SpObject& header, const char* type, const SpObject* body,
                                       SpTypeManager& schema) {
        // The record is appended to the same stream before packing, because the receiver finds it
        // behind the header. The schema passed in must define the type: the host manager for push,
        // the attached one for an answer to sayhello.
        auto s = client->hostTypeManager()->Codec().Encode("package", &header);
        if (body) {
            EXPECT_TRUE(schema.Codec().Encode(type, body, s.get()));
        }
        return Content(*SpPacker::Pack(s.get()));
    }
    std::shared_ptr<SpRpcResult> Dispatch(const std::vector<uint8_t>& packed) {
        SpStream s = StreamOf(packed);
        return client->Dispatch(&s);
    }
};

TEST_F(SpRpcTest, RequestEnvelopes) {
    // Unpacked this is 02 00 04 00 0C 00: two fields, each stored as (value + 1) * 2, so type 1
    // gives 4 and session 5 gives 0C. The mask 15 marks bytes 0, 2 and 4 as the nonzero ones.
    EXPECT_EQ(Content(*client->Request("sayhello", nullptr, 5)), Hex("15 02 04 0C"));
    EXPECT_TRUE(client->HasSession(5));
    EXPECT_EQ(client->SessionProtocol(5)->Name, "sayhello");
    // Session 0: only the type, no session entry.
    EXPECT_EQ(Content(*client->Request("heartbeat")), Hex("05 01 08"));
    EXPECT_FALSE(client->HasSession(0));

    SpObject what(ArgType::Table, {"what", "hi"});
    SpStream out;
    // One byte already in the stream shows that Request appends to a stream passed in rather than
    // starting over at its beginning.
    out.Write(uint8_t{0xEE});
    ASSERT_TRUE(client->Request("sayhello", &what, 7, &out));
    const std::vector<uint8_t> written = Content(out);
    EXPECT_EQ(written[0], 0xEE);
    auto unpackedIn = StreamOf(std::vector<uint8_t>(written.begin() + 1, written.end()));
    auto unpacked = SpPacker::Unpack(&unpackedIn);
    // The header holds type 1 and session 7 (0x10). The record has one field whose 00 00 slot says
    // that its data follows: length 2 and the bytes of "hi".
    EXPECT_EQ(Content(*unpacked), Hex("02 00 04 00 10 00 01 00 00 00 02 00 00 00 68 69"));

    // Request throws for an unknown name, and for a value given to a protocol that has no request
    // block. EncodeRequest reports an unknown name through its result instead.
    EXPECT_THROW(client->Request("nothere"), SpRpcError);
    EXPECT_THROW(client->Request("heartbeat", &what, 1), SpRpcError);
    EXPECT_FALSE(client->EncodeRequest("nothere", nullptr, 0));
}

TEST_F(SpRpcTest, ServerRequestAndAnswer) {
    SpObject text(ArgType::Table, {"text", "news"});
    auto r = Dispatch(ServerMessage(SpObject(ArgType::Table, {"type", 2, "session", 9}), "push.request",
                                    &text, *client->hostTypeManager()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Op, SpRpcOp::Request);
    EXPECT_EQ(r->Session, 9);
    EXPECT_EQ(r->Protocol->Name, "push");
    EXPECT_EQ(*(*r->Arg)["text"]->AsString(), "news");
    EXPECT_TRUE(client->HasSession(9));

    SpObject ok(ArgType::Table, {"ok", true});
    auto answer = client->Response(9, &ok);
    EXPECT_EQ(answer->Position(), 0);
    auto unpacked = SpPacker::Unpack(answer.get());
    // The slot 01 00 skips the absent type, 14 is session 9 as (9 + 1) * 2, and 04 is true. Six
    // zeros follow the ten bytes because packing works in groups of eight.
    EXPECT_EQ(Content(*unpacked), Hex("02 00 01 00 14 00 01 00 04 00 00 00 00 00 00 00"));

    // Session 0: op Request, no entry.
    r = Dispatch(ServerMessage(SpObject(ArgType::Table, {"type", 2}), "push.request", nullptr,
                               *client->hostTypeManager()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Session, 0);
    EXPECT_FALSE(client->HasSession(0));
}

TEST_F(SpRpcTest, ResponsesSettleTheirSession) {
    client->Request("sayhello", nullptr, 5);
    SpObject answer(ArgType::Table, {"error_code", 0, "msg", "hello"});
    // A header without a type marks an answer, and its session alone selects the protocol.
    // Dispatch removes the entry, so the same message sent again finds no session and gives an
    // empty result.
    auto message = ServerMessage(SpObject(ArgType::Table, {"session", 5}), "sayhello.response", &answer,
                                 *client->attachTypeManager());
    auto r = Dispatch(message);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Op, SpRpcOp::Response);
    EXPECT_EQ(r->Protocol->Name, "sayhello");
    EXPECT_EQ(*(*r->Arg)["msg"]->AsString(), "hello");
    EXPECT_FALSE(r->bProcess);
    EXPECT_FALSE(client->HasSession(5));

    LogCapture log;
    EXPECT_FALSE(Dispatch(message));
    EXPECT_TRUE(log.Contains("not contain session: 5"));
}

TEST_F(SpRpcTest, BridgeCanTakeMessages) {
    client->Request("sayhello", nullptr, 6);
    int seenSession = -1;
    client->OnResponseData = [&](SpStream& s, const SpProtocol* p, int32_t session) {
        seenSession = session;
        EXPECT_EQ(p->Name, "sayhello");
        EXPECT_EQ(s.Length(), 8);
        s.Position(0);
        // After false the result still names the session and protocol, but Arg stays empty and
        // bProcess is set. The session entry is removed as for a decoded answer.
        return false;
    };
    auto r = Dispatch(Hex("15 02 01 0E"));  // header {session = 6}
    ASSERT_TRUE(r);
    EXPECT_EQ(seenSession, 6);
    EXPECT_EQ(r->Op, SpRpcOp::Response);
    EXPECT_EQ(r->Session, 6);
    EXPECT_EQ(r->Protocol->Name, "sayhello");
    EXPECT_FALSE(r->Arg);
    EXPECT_TRUE(r->bProcess);
    EXPECT_FALSE(client->HasSession(6));

    // For a request, false makes Dispatch return an empty result.
    client->OnRequestData = [](SpStream&, int32_t type) { return type != 2; };
    EXPECT_FALSE(Dispatch(Hex("05 01 06")));  // header {type = 2}
}

TEST_F(SpRpcTest, BadMessages) {
    LogCapture log;
    EXPECT_FALSE(Dispatch(Hex("05 01 54")));  // header {type = 41}
    EXPECT_TRUE(log.Contains("not find sproto message id, 41"));
    // FF 01 announces sixteen raw bytes but one follows. 01 05 unpacks to eight bytes, while five
    // header fields need 2 + 5 * 2 = 12. Empty input has no header to read.
    EXPECT_THROW(Dispatch(Hex("FF 01 00")), SpRpcError);
    EXPECT_THROW(Dispatch(Hex("01 05")), SpRpcError);
    EXPECT_THROW(Dispatch(Hex("")), SpRpcError);
    // A message of a protocol with a request type that ends with its header padding.
    auto r = Dispatch(
        ServerMessage(SpObject(ArgType::Table, {"type", 2}), "", nullptr, *client->hostTypeManager()));
    ASSERT_TRUE(r);
    // Arg is an object of kind Null here, not an empty pointer.
    EXPECT_EQ(r->Arg->Type(), ArgType::Null);

    EXPECT_FALSE(SpRpc::Create(kS2C, "nopackage"));
    EXPECT_FALSE(SpRpc::Create(std::shared_ptr<SpTypeManager>(), "package"));
}

// An answer whose value does not encode carries the header alone, byte for byte as if no value
// had been given, however much of the value was written before the failure.
TEST_F(SpRpcTest, ResponseDropsAValueThatFailsToEncode) {
    auto entry = [](SpObjectPtr name) {
        auto e = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{});
        e->Insert("name", std::move(name));
        return e;
    };
    // A text value whose payload is a number: its kind passes the field check, its writing fails.
    auto badText = std::make_shared<SpObject>("x");
    badText->SetValue(SpValue(int32_t{5}));
    const std::string longTitle(5000, 't');

    struct Case {
        const char* what;
        SpObjectPtr value;
    };
    auto roster = [&](std::vector<SpObjectPtr> people, const std::string& title) {
        // The count does not create elements: the people pushed here start at index 0, which the
        // last check of the test relies on.
        auto list = SpObject::CreateArrayWithCount(static_cast<int>(people.size()));
        for (auto& p : people)
            list->AsArray()->push_back(std::move(p));
        return std::make_shared<SpObject>(ArgType::Table,
                                          std::initializer_list<SpArg>{"title", title, "people", list});
    };
    const Case cases[] = {
        {"failing element between good ones", roster({entry(std::make_shared<SpObject>("a")), entry(badText),
                                                      entry(std::make_shared<SpObject>("c"))},
                                                     "t")},
        {"empty element", roster({entry(std::make_shared<SpObject>("a")), nullptr}, "t")},
        {"failure after the stream grew", roster({entry(badText)}, longTitle)},
    };
    auto request = [&](int32_t session) {
        // An incoming roster request registers the session that Response needs. A failing
        // ASSERT_TRUE leaves just this lambda, not the test.
        SpObject header(ArgType::Table, {"type", 4, "session", session});
        Dispatch(ServerMessage(header, "", nullptr, *client->hostTypeManager()));
        ASSERT_TRUE(client->HasSession(session));
    };
    request(21);
    const std::vector<uint8_t> headerOnly = Content(*client->Response(21, nullptr));
    EXPECT_EQ(headerOnly,
              Content(*SpPacker::Pack(
                  client->hostTypeManager()
                      ->Codec()
                      .Encode("package", SpObject(ArgType::Table, {"session", 21}).DeepClone().get())
                      .get())));
    for (const Case& c : cases) {
        LogCapture log;
        // Response keeps the entry, so session 21 can serve each case in turn and the good answer
        // at the end.
        auto answer = client->Response(21, c.value.get());
        EXPECT_EQ(answer->Position(), 0) << c.what;
        EXPECT_EQ(Content(*answer), headerOnly) << c.what;
        EXPECT_TRUE(client->HasSession(21)) << c.what;
        EXPECT_FALSE(log.messages().empty()) << c.what;
    }

    // The same value without its fault is answered in full.
    auto good = roster({entry(std::make_shared<SpObject>("a"))}, longTitle);
    auto answer = client->Response(21, good.get());
    auto unpacked = SpPacker::Unpack(answer.get());
    unpacked->Position(0);
    // Decoding the header moves the stream to the start of the record, so it has to come before
    // the decoding of the body.
    ASSERT_TRUE(client->hostTypeManager()->Codec().Decode("package", unpacked.get()));
    SpObjectPtr decoded = client->hostTypeManager()->Codec().Decode("roster.response", unpacked.get());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*(*decoded)["title"]->AsString(), longTitle);
    EXPECT_EQ(*(*(*(*decoded)["people"])[0])["name"]->AsString(), "a");
}

TEST_F(SpRpcTest, AddSessionLooksTheProtocolUpByTag) {
    client->AddSession(11, nullptr, 1);
    EXPECT_EQ(client->SessionProtocol(11)->Name, "sayhello");
    // An unknown tag still creates an entry, with no protocol attached, while session 0 is not
    // recorded at all.
    client->AddSession(12, nullptr, 99);
    EXPECT_TRUE(client->HasSession(12));
    EXPECT_FALSE(client->SessionProtocol(12));
    client->AddSession(0, nullptr, 1);
    EXPECT_FALSE(client->HasSession(0));
}

TEST_F(SpRpcTest, SessionTableIsThreadSafe) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 1; i <= 500; ++i) {
                // Each thread has its own range, 1 to 500, 1001 to 1500 and so on, so no thread
                // settles a session that another one opened.
                const int session = t * 1000 + i;
                client->Request("sayhello", nullptr, session);
                SpObject header(ArgType::Table, {"session", session});
                auto s = client->hostTypeManager()->Codec().Encode("package", &header);
                auto packed = SpPacker::Pack(s.get());
                auto r = client->Dispatch(packed.get());
                ASSERT_TRUE(r);
                EXPECT_EQ(r->Session, session);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_FALSE(client->HasSession(t * 1000 + 1));
}

TEST(SprotoUtilDump, ObjectsAndLines) {
    std::string out;
    // DumpObject takes a pointer, and the clone provides one to a temporary that lives until the
    // call ends.
    SprotoUtil::DumpObject(SpObject(ArgType::Table, {"type", 1, "session", 5}).DeepClone().get(), 0, out);
    EXPECT_EQ(out, "<table>\n\t<key : type>\n\t\t1\n\t<key : session>\n\t\t5\n");

    SpObjectPtr deep = std::make_shared<SpObject>(true);
    for (int i = 0; i < 8; ++i)
        deep = std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{deep});
    out.clear();
    SprotoUtil::DumpObject(deep.get(), 0, out);
    // A nested array goes one tab deeper than its parent, a scalar element two. The eighth array
    // therefore has 7 tabs and True has 9.
    EXPECT_NE(out.find("\n\t\t\t\t\t\t\t<array>\n\t\t\t\t\t\t\t\t\tTrue\n"), std::string::npos);

    // Tables nested in tables: the eighth level is indented with eight tabs.
    SpObjectPtr tables = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"v", 1});
    for (int i = 0; i < 8; ++i) {
        tables = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"t", tables});
    }
    out.clear();
    SprotoUtil::DumpObject(tables.get(), 0, out);
    EXPECT_NE(out.find("\n\t\t\t\t\t\t\t\t<table>\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\t\t\t\t\t\t\t\t\t<table>"), std::string::npos);

    out.clear();
    SpObject arr(ArgType::Array, {"x", false});
    arr.AsArray()->push_back(nullptr);
    arr.Append(std::make_shared<SpObject>());
    SprotoUtil::DumpObject(&arr, 1, out);
    // A null pointer prints without indent or line break, so the next element continues on its
    // line. An object of kind Null gets both.
    EXPECT_EQ(out, "\t<array>\n\t\t\tx\n\t\t\tFalse\nSpObject obj == null\t\t\t<null>\n");
    out.clear();
    SprotoUtil::DumpObject(nullptr, 3, out);
    EXPECT_EQ(out, "SpObject obj == null");

    const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(SprotoUtil::DumpLine(bytes, 3), "00 01 02 \n");
    // The dash stands between the eighth and ninth byte, so the line of three bytes has none.
    EXPECT_EQ(SprotoUtil::DumpLine(bytes, 16), "00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F \n");
}

TEST(SprotoUtilDump, StreamAndLog) {
    LogCapture log;
    SpStream s(32);
    for (int i = 0; i < 22; ++i)
        s.Write(static_cast<uint8_t>(i));
    // The dump runs from the current position to Tail: 20 of the 22 bytes, as a row of 16 and a
    // row of 4, sent as one log message.
    s.Position(2);
    SprotoUtil::DumpStream(&s);
    EXPECT_EQ(s.Position(), s.Tail());
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ(log.messages().back(), "02 03 04 05 06 07 08 09 - 0A 0B 0C 0D 0E 0F 10 11 \n12 13 14 15 \n");
    SprotoUtil::DumpObjectWithMsg("args: ", nullptr);
    EXPECT_EQ(log.messages().back(), "args: SpObject obj == null");
    EXPECT_THROW(SprotoUtil::Assert(false), SpObjectError);
    std::string tabs;
    SprotoUtil::AddTab(tabs, 9);
    // A negative count adds nothing.
    SprotoUtil::AddTab(tabs, -1);
    EXPECT_EQ(tabs, std::string(9, '\t'));
}

}  // namespace
