// The development server speaking a game's own schema: requests read with it and logged with their
// fields, answered from the answers file; every fault of the schema or the answers refused at start.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "DevAnswers.h"
#include "DevGameServer.h"
#include "SprotoJson.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpRpc.h"
#include "sproto/SpRpcResult.h"
#include "sproto/SpTypeManager.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Tag 1 is the shell's heartbeat tag too: a header of it alone is the heartbeat, not a login.
const char* kSchema = R"(.package {
    type 0 : integer
    session 1 : integer
}

.Item {
    id 0 : integer
    name 1 : string
}

login 1 {
    request {
        user 0 : string
    }
    response {
        token 0 : string
    }
}

buy 2 {
    request {
        item 0 : integer
        count 1 : integer
        gift 2 : boolean
    }
    response {
        ok 0 : boolean
        msg 1 : string
        items 2 : *Item
    }
}

sayhello 3 {
    request {
        what 0 : string
    }
    response {
        error_code 0 : integer
        msg 1 : string
    }
}

notify 4 {
    request {
        text 0 : string
    }
}
)";

// Only buy has an answer here, so login must fall back to an empty response. {count}, {item} and
// {gift} are filled from the request's fields, in nested records too; doubled braces stand for
// plain ones, so {{receipt}} comes out as {receipt}.
const char* kAnswers = R"({ "buy": { "ok": true, "msg": "{count} of {item}, gift {gift} {{receipt}}",
                             "items": [ { "id": 1, "name": "sword {item}" } ] } })";

// A blocking client on the loopback address that speaks length-prefixed frames.
class RawClient {
public:
    // A constructor cannot use the ASSERT macros, which return from the function they stand in, so
    // the outcome of connect is kept and the test asserts on connected() before it sends anything.
    explicit RawClient(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { close(m_fd); }
    bool connected() const { return m_connected; }

    // A frame is the body's length in two bytes, high byte first, then the packed bytes between
    // the stream's offset and its tail. A body of 300 bytes starts with 0x01 0x2C. Two bytes hold
    // at most 65535, so a request must stay within that.
    void Send(const SpStream& packed) {
        std::vector<uint8_t> frame{static_cast<uint8_t>(packed.Length() >> 8),
                                   static_cast<uint8_t>(packed.Length() & 0xFF)};
        frame.insert(frame.end(), packed.Data() + packed.Offset(), packed.Data() + packed.Tail());
        SendRaw(frame);
    }
    // Sends bytes as they are, so a test can also write a frame whose body is not packed data.
    // ASSERT_EQ needs a void function, and its failure leaves this function, not the calling test.
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send instead of a SIGPIPE
    // that would end the test program.
    void SendRaw(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // The body of the next frame; empty when none comes within 5 s.
    std::vector<uint8_t> Receive() {
        // TCP keeps no frame borders: one recv may bring half a frame or several. The buffer is
        // therefore looked at before waiting; otherwise a reply that came along with the one
        // before it would sit in m_in while poll waits for new bytes.
        while (true) {
            if (m_in.size() >= 2) {
                // The prefix counts the body without its own two bytes: 00 01 FF is a length of 1
                // and is complete at three bytes.
                const std::size_t length = m_in[0] * 256u + m_in[1];
                if (m_in.size() >= 2 + length) {
                    std::vector<uint8_t> body(m_in.begin() + 2, m_in.begin() + 2 + static_cast<long>(length));
                    // The bytes behind this frame stay in the buffer for the next call.
                    m_in.erase(m_in.begin(), m_in.begin() + 2 + static_cast<long>(length));
                    return body;
                }
            }
            pollfd p{m_fd, POLLIN, 0};
            // The 5 s start again for each wait, so a frame that arrives in pieces may take longer
            // in total.
            if (poll(&p, 1, 5000) <= 0) return {};
            uint8_t buf[4096];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            // Zero means the server closed the connection and a negative value is an error; the
            // caller sees both as an empty body, the same as a timeout.
            if (n <= 0) return {};
            m_in.insert(m_in.end(), buf, buf + n);
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::vector<uint8_t> m_in;
};

struct Reply {
    // Stays -1 when no response could be read, which no test uses as a session, so a missing reply
    // fails the comparison.
    int32_t session = -1;
    std::string json;  // the response record as JSON; "-" for a header alone
};

class DevServerSchemaTest : public ::testing::Test {
protected:
    // This is the client's side: its schema and rpc are objects of their own, and the server in
    // the test parses the same text again. Requests and replies go through the one rpc, because a
    // response's header carries a session but no type.
    void SetUp() override {
        schema = SprotoJson::ParseSchema(kSchema, "game.sproto", false, nullptr);
        rpc = SpRpc::Create(schema, "package");
        rpc->Attach(schema);
    }

    // Turns the JSON into a record and gives back the packed request, ready for Send. The caller
    // picks the session, so each reply can be paired with its request.
    std::shared_ptr<SpStream> Request(const std::string& proto, const std::string& json, int32_t session) {
        SpObjectPtr value = SprotoJson::ReadValue(json, false);
        return rpc->Request(proto, value.get(), session);
    }

    // Reads the same body twice: first the header alone, for the session, then the whole message
    // through the rpc, for the record. A body that is empty, does not unpack or is no response
    // gives the default Reply.
    Reply Read(RawClient& client) {
        const std::vector<uint8_t> body = client.Receive();
        Reply reply;
        if (body.empty()) return reply;
        const int n = static_cast<int>(body.size());
        SpStream in(body, 0, n, n);
        std::shared_ptr<SpStream> plain = SpPacker::Unpack(&in);
        if (!plain) return reply;
        // The decoder is to start at the first unpacked byte, so the position is set back there.
        plain->Position(plain->Offset());
        SpObjectPtr header = schema->Codec().Decode(schema->GetType("package").get(), plain.get());
        // A header with a type is a request, not a response, so it is not taken for an answer.
        if (!header || header->Find("type")) return reply;
        // A response without a session reads as 0, which differs from the -1 of no reply.
        reply.session = header->Find("session") ? header->Find("session")->AsInt() : 0;
        // Dispatch gets a fresh stream over the same packed bytes, so it does not depend on where
        // the first reading left off.
        SpStream again(body, 0, n, n);
        std::shared_ptr<SpRpcResult> result = rpc->Dispatch(&again);
        // An empty record and the header alone are the same bytes once packed: only the session tells.
        reply.json = !result ? "-"
                     : result->Arg && !result->Arg->IsNull()
                         ? SprotoJson::DumpJson(SprotoJson::ToJson(result->Arg.get()))
                         : "{}";
        return reply;
    }

    std::shared_ptr<SpTypeManager> schema;
    std::shared_ptr<SpRpc> rpc;
};

// Sends seven frames before reading a reply, so the test also checks that the server keeps frames
// on one connection apart and answers them in order. The replies are compared first, then the log,
// then quiet mode.
TEST_F(DevServerSchemaTest, AnswersTheGamesOwnRequestsFromTheAnswersAndLogsTheirFields) {
    DevGameServer::Options options;
    options.schema = SprotoJson::ParseSchema(kSchema, "game.sproto", false, nullptr);
    // The answers are checked against the schema, so the schema must be set first: this line
    // dereferences it.
    options.answers = DevAnswers::Read(*options.schema, kAnswers, "answers.json", false);
    DevGameServer server(options);
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());

    client.Send(*Request("buy", R"({"item": 7, "count": 2, "gift": false})", 3));
    client.Send(*Request("login", R"({"user": "ann"})", 4));
    client.Send(*Request("sayhello", R"({"what": "hi"})", 5));
    {
        // The shell's heartbeat: the header alone, with its tag and a session.
        SpObject header;
        header.Insert("type", 1);
        header.Insert("session", 6);
        SpStream encoded(16);
        schema->Codec().Encode(schema->GetType("package").get(), &header, &encoded);
        // Encoding leaves the position behind the written bytes; packing is to start at the first
        // one.
        encoded.Position(0);
        client.Send(*SpPacker::Pack(&encoded));
    }
    // notify has no response block, so it gets no reply: the expected sessions go from 6 straight
    // to 8.
    client.Send(*Request("notify", R"({"text": "bye"})", 7));
    client.SendRaw({0x00, 0x01, 0xFF});  // a raw-run marker without its count: does not unpack
    // The broken frame before this one must not cost the connection: the request is still
    // answered. It leaves out count and gift, whose placeholders then become empty text.
    client.Send(*Request("buy", R"({"item": 8})", 8));

    // Session 3 has all its fields: count 2 and item 7 give "2 of 7", and false is written as a
    // word. Session 4 gets an empty record for want of an answer. Session 5 gets its own text back
    // as msg although the answers do not name sayhello. Session 6 is the heartbeat, answered with
    // a bare header.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {3, R"({"ok":true,"msg":"2 of 7, gift false {receipt}","items":[{"id":1,"name":"sword 7"}]})"},
        {4, "{}"},
        {5, R"({"error_code":0,"msg":"hi"})"},
        {6, "-"},
        {8, R"({"ok":true,"msg":" of 8, gift  {receipt}","items":[{"id":1,"name":"sword 8"}]})"},
    };
    for (const auto& [session, json] : expected) {
        const Reply reply = Read(client);
        EXPECT_EQ(reply.session, session);
        EXPECT_EQ(reply.json, json) << "session " << session;
    }
    // The server works beside the test, so its count may trail the reply just read. Five requests
    // are the two buys, login, sayhello and notify; the heartbeat has its own count and the broken
    // frame is not one.
    ASSERT_TRUE(server.WaitFor([&] { return server.requestCount() == 5; }));
    std::vector<std::string> lines;
    // Each line starts with a bracketed part that differs from run to run; the text starts two
    // characters after "]", past the space.
    for (const std::string& line : server.lines())
        lines.push_back(line.substr(line.find(']') + 2));
    // The whole list is compared, so an extra line fails too. login takes two lines, the request
    // and the note about the missing answer.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "connected",
                         R"(buy session=3 {"item":7,"count":2,"gift":false})",
                         R"(login session=4 {"user":"ann"})",
                         "login: the answers name no answer; an empty response sent",
                         R"(sayhello session=5 {"what":"hi"})",
                         "heartbeat session=6",
                         R"(notify session=7 {"text":"bye"})",
                         "frame of 1 bytes does not unpack",
                         R"(buy session=8 {"item":8})",
                     }));
    EXPECT_EQ(server.heartbeatCount(), 1);

    // Quiet: answered, not logged.
    server.SetMessagesQuiet(true);
    client.Send(*Request("login", R"({"user": "bob"})", 9));
    EXPECT_EQ(Read(client).session, 9);
    // The size is compared with the nine lines read before the switch, so the login of session 9
    // left none.
    EXPECT_EQ(server.lines().size(), lines.size());
}

// Each fault of the schema or the answers stops the program before it listens, with one line naming
// the file, the protocol and the field.
TEST(DevServerSchemaProgramTest, RefusesABadSchemaOrBadAnswersAtStart) {
    Testing::TempDir dir;
    dir.Write("game.sproto", kSchema);
    dir.Write("nopackage.sproto", "buy 2 {\n    request {\n        item 0 : integer\n    }\n}\n");
    dir.Write("broken.sproto", ".package {\n    type 0 : integer\n}\nbuy x {\n}\n");
    const std::string game = (dir / "game.sproto").string(), answers = (dir / "answers.json").string();
    struct Case {
        std::string answers;  // written to answers.json; empty: no --answers
        std::vector<std::string> args;
        // What follows "hollin-devserver: "; it may be just the beginning of the line, as with the
        // schema file that cannot be read.
        std::string message;
    };
    const std::string none;
    // The first four cases are about the schema and the arguments, the others about one answers
    // file each, read with the good schema. Offsets count from 0 within the text: in "a {item" the
    // brace is at 2.
    const std::vector<Case> cases = {
        {none,
         {"--schema", (dir / "nopackage.sproto").string()},
         "the schema " + (dir / "nopackage.sproto").string() +
             " has no .package type: every request starts with that header"},
        {none,
         {"--schema", (dir / "broken.sproto").string()},
         "invalid schema " + (dir / "broken.sproto").string() +
             ": schema line 4: protocol tag \"x\" of \"buy\" is not a 32-bit decimal number"},
        {none, {"--schema", (dir / "missing.sproto").string()}, "cannot read schema file "},
        {none, {"--answers", answers}, "--answers needs --schema (the game's client-to-server schema)"},
        {R"({"buy": {"okk": true}})", {}, answers + ": buy: okk: buy.response has no field okk"},
        {R"({"buy": {"ok": 1}})",
         {},
         answers + ": buy: ok: an integer does not fit the field, which holds boolean"},
        {R"({"buy": {"items": [{"id": "one"}]}})",
         {},
         answers + ": buy: items[0].id: a string does not fit the field, which holds integer"},
        {R"({"sell": {}})",
         {},
         answers +
             ": sell: the schema has no protocol sell (protocols with a response: buy, login, sayhello)"},
        {R"({"notify": {}})",
         {},
         answers + ": notify: the protocol has no response type, so it is never answered"},
        {R"({"buy": true})",
         {},
         answers + ": buy: the answer must be an object (the fields of buy.response)"},
        {R"({"buy": {"msg": "{itme}"}})",
         {},
         answers + ": buy: msg: the placeholder {itme} names no field of buy.request"},
        {R"({"buy": {"msg": "a {item"}})",
         {},
         answers + ": buy: msg: the \"{\" at offset 2 opens a placeholder that is not closed (write \"{{\" "
                   "for a brace)"},
        {R"({"buy": {"msg": "a } b"}})",
         {},
         answers + ": buy: msg: a \"}\" at offset 2 closes no placeholder (write \"}}\" for a brace)"},
        {"[1]", {}, answers + ": invalid JSON: the value must be an object"},
    };
    for (const Case& c : cases) {
        // Port 0 lets the system pick a free port, so the test cannot collide with another server
        // if one does get as far as listening.
        std::vector<std::string> args = {"--port", "0"};
        // A case with answers text gets the good schema and this file on its command line; the
        // others bring the arguments they need themselves.
        if (!c.answers.empty()) {
            dir.Write("answers.json", c.answers);
            args.insert(args.end(), {"--schema", game, "--answers", answers});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Testing::ProgramResult r = Testing::RunProgram(HOLLIN_DEVSERVER, args, 10);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("hollin-devserver: " + c.message), std::string::npos) << r.output;
    }
}

}  // namespace
