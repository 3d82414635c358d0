/*
 * Tests the sproto command line tool from the outside: each run goes through the shell with its
 * input, output and errors in files of a temporary directory. The fixture writes the schemas and
 * turns one run into a Result, and the tests compare exit status, hex or JSON output and error
 * text. Many checks feed the output of one run into the next, such as encode into decode or
 * request into dispatch. The expected hex is written out by hand, so a change in the wire format
 * shows up even where a round trip would still agree with itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

// status is the tool's exit code, or -1 when the process did not exit normally, for instance when
// a signal ended it.
struct Result {
    int status;
    std::string out;
    std::string err;
};

class SprotoToolTest : public ::testing::Test {
protected:
    // Belongs to one test: the framework builds a new fixture for each, so schemas written by one
    // test are not seen by another.
    Testing::TempDir dir;

    void SetUp() override {
        // The package header type is defined here and not in c2s.sproto, so commands that build or
        // read an envelope need this file even when the protocol comes from the other one.
        dir.Write("s2c.sproto",
                  ".package {\n type 0 : integer\n session 1 : integer\n}\n"
                  "push 2 {\n request {\n  text 0 : string\n }\n}\n");
        dir.Write("c2s.sproto",
                  "sayhello 1 {\n request {\n  what 0 : string\n }\n response {\n  error_code 0 : integer\n"
                  "  msg 1 : string\n }\n}\n");
        dir.Write("all.sproto",
                  ".package {\n type 0 : integer\n session 1 : integer\n}\n"
                  ".All {\n i 0 : integer\n big 1 : integer\n s 2 : string\n raw 3 : bytes\n"
                  " ints 4 : *integer\n ok 5 : boolean\n kids 6 : *All\n}\n");
        // The type Nowhere is left undefined on purpose. The schema still loads, and only a value
        // given for ghost is an error.
        dir.Write("book.sproto",
                  ".Phone {\n number 0 : string\n kind 1 : integer\n}\n"
                  ".Person {\n name 0 : string\n phone 1 : *Phone\n ghost 2 : Nowhere\n best 3 : Phone\n}\n"
                  ".Book {\n person 0 : Person\n}\n");
    }

    // The arguments reach the shell as written, so paths in them must not need quoting. The three
    // files are overwritten by each run, but the Result holds copies, so earlier results stay
    // valid and a run may take another run's output as its input.
    Result Run(const std::string& args, const std::string& input) {
        dir.Write("stdin", input);
        const std::string cmd = std::string(SPROTO_TOOL) + " " + args + " <" + (dir / "stdin").string() +
                                " >" + (dir / "stdout").string() + " 2>" + (dir / "stderr").string();
        int rc = std::system(cmd.c_str());
        // std::system returns a wait status and not the exit code, so the code has to be taken out
        // with the POSIX macros.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, dir.Read("stdout"), dir.Read("stderr")};
    }
    std::string Schema(const char* name) { return (dir / name).string(); }
};

TEST_F(SprotoToolTest, EncodeDecodeRoundTrip) {
    const std::string all = "--schema " + Schema("all.sproto") + " --type All";
    // Covers the JSON forms that need a rule: bytes are an object with a $bytes member in hex,
    // 5000000000 needs 64 bits, and a null member counts as absent, so the unknown name "nothing"
    // does no harm here.
    Result r = Run("encode " + all,
                   R"({"i": 3, "big": 5000000000, "s": "hé", "raw": {"$bytes": "00ff"}, "ints": [1, -2],)"
                   R"( "ok": true, "kids": [{"i": 1}], "nothing": null})");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    // The first character that is not a hex digit must be the last one, which is the newline. The
    // check for empty output above keeps size() - 1 from wrapping around.
    EXPECT_EQ(r.out.find_first_not_of("0123456789abcdef"), r.out.size() - 1);
    // One entry with the value 4, which stands for 4 / 2 - 1 = 1.
    EXPECT_EQ(Run("encode " + all, R"({"i": 1})").out, "01000400\n");
    Result d = Run("decode " + all, r.out);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(
        d.out,
        R"({"i":3,"big":5000000000,"s":"hé","raw":{"$bytes":"00ff"},"ints":[1,-2],"ok":true,"kids":[{"i":1}]})"
        "\n");

    Result packed = Run("encode --pack " + all, R"({"i": 1})");
    EXPECT_EQ(packed.out, "050104\n");  // 01 00 04 00 and four zeros of padding
    // Blanks and line breaks between the hex digits are ignored.
    Result unpacked = Run("decode --unpack " + all, "05 01\n04\n");
    EXPECT_EQ(unpacked.out, "{\"i\":1}\n");
    // A field count of zero is a valid record with nothing in it, and it prints as null.
    EXPECT_EQ(Run("decode " + all, "0000").out, "null\n");
}

TEST_F(SprotoToolTest, PackUnpackAndDump) {
    // The first byte is a mask of the nonzero bytes in a group of 8: positions 0, 2 and 4 give 1 +
    // 4 + 16 = 0x15, and then those three bytes follow. Unpacking below returns the full group,
    // with two zeros more than went in.
    EXPECT_EQ(Run("pack", "02 00 04 00\n0C 00").out, "1502040c\n");
    EXPECT_EQ(Run("unpack", "1502040C").out, "020004000c000000\n");
    EXPECT_EQ(Run("pack", "").out, "\n");
    Result d = Run("dump --schema " + Schema("all.sproto") + " --type package", "02 00 04 00 0C 00");
    ASSERT_EQ(d.status, 0) << d.err;
    // The entries 04 and 0C are inline values: 4 / 2 - 1 = 1 and 12 / 2 - 1 = 5.
    EXPECT_EQ(d.out, "<table>\n\t<key : type>\n\t\t1\n\t<key : session>\n\t\t5\n");
}

TEST_F(SprotoToolTest, RequestAndDispatch) {
    const std::string schemas = "--c2s " + Schema("c2s.sproto") + " --s2c " + Schema("s2c.sproto");
    Result r = Run("request " + schemas + " --proto sayhello --session 5", "");
    ASSERT_EQ(r.status, 0) << r.err;
    // Empty input means no body, so only the header with type 1 and session 5 is packed.
    EXPECT_EQ(r.out, "1502040c\n");
    r = Run("request " + schemas + " --proto sayhello", R"({"what": "hi"})");
    // Header 01 00 04 00 and body 01 00 00 00 02 00 00 00 68 69 are packed as one run of bytes.
    // The first group has the mask 0x15 and the bytes 01 04 01; the second has 0x31 and the length
    // 02 with the two letters.
    EXPECT_EQ(r.out, "1501040131026869\n");

    // A server request, built with the server's schema on both sides.
    Result push =
        Run("dispatch " + schemas, Run("request " + Schema("s2c.sproto").insert(0, "--c2s ") + " --s2c " +
                                           Schema("s2c.sproto") + " --proto push --session 3",
                                       R"({"text": "news"})")
                                       .out);
    ASSERT_EQ(push.status, 0) << push.err;
    EXPECT_EQ(push.out, R"({"op":"Request","session":3,"protocol":"push","value":{"text":"news"}})"
                        "\n");
    Result unknown = Run("dispatch " + schemas, "15 02 01 0E");
    ASSERT_EQ(unknown.status, 0) << unknown.err;
    // The header unpacks to 02 00 01 00 0E 00: the odd entry skips the type, and 0E is session 14
    // / 2 - 1 = 6. No request was made under that session, so the operation is Unknown, which
    // still counts as success.
    EXPECT_EQ(unknown.out, R"({"op":"Unknown","session":6,"protocol":null,"value":null})"
                           "\n");
}

TEST_F(SprotoToolTest, ErrorsExitTwoWithOneLine) {
    const std::string all = "--schema " + Schema("all.sproto") + " --type All";
    struct Case {
        std::string args;
        std::string input;
        std::string problem;
    };
    // The truncated inputs promise more than they hold: 0500 announces five entries and has none,
    // ff01 announces (1 + 1) * 8 = 16 raw bytes, and ff 00 01 announces 8 and brings one.
    const Case cases[] = {
        {"encode --schema " + Schema("missing.sproto") + " --type All", "{}", "cannot read schema file"},
        {"encode --schema " + Schema("all.sproto") + " --type Nope", "{}", "unknown type Nope"},
        {"encode " + all, "{\"i\": 1.5}", "fraction"},
        {"encode " + all, "{\"i\": ", "invalid JSON"},
        {"encode " + all, "{\"raw\": {\"$bytes\": \"0g\"}}", "invalid hex"},
        {"encode " + all, "{\"ints\": [1, \"x\"]}", "cannot encode"},
        {"decode " + all, "0x", "invalid hex"},
        {"decode " + all, "030", "odd number"},
        {"decode " + all, "0500", "truncated"},
        {"decode " + all, "01 00 00 00 09 00 00 00 01", "does not decode"},
        {"decode --unpack " + all, "ff01", "truncated"},
        {"unpack", "ff 00 01", "truncated"},
        {"request --c2s " + Schema("c2s.sproto") + " --s2c " + Schema("s2c.sproto") + " --proto nope", "",
         "unknown protocol nope"},
        {"request --c2s " + Schema("c2s.sproto") + " --s2c " + Schema("s2c.sproto") +
             " --proto sayhello --session x",
         "", "invalid session"},
        {"dispatch --c2s " + Schema("c2s.sproto") + " --s2c " + Schema("s2c.sproto"), "ff", "truncated"},
        {"frobnicate", "", "unknown command"},
        {"encode --type All", "{}", "needs --schema"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args, c.input);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.args << ": " << r.err;
        // The first newline is also the last character, so the message is a single line. Empty
        // error output would pass here, with npos on both sides, but not the check above.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// Members the encoder would leave out are errors naming their path; nothing is written.
TEST_F(SprotoToolTest, EncodeRefusesToDropMembers) {
    const std::string book = "--schema " + Schema("book.sproto") + " --type Book";
    struct Case {
        std::string input;
        std::vector<std::string> problems;
    };
    // One input can have several problems, and they are reported together, each with its path from
    // the top of the JSON value; array elements are counted from zero.
    const Case cases[] = {
        {R"({"person": {"name": "a", "phone": [{"number": "1", "kind": 1}, {"number": "2", "kind": "x"}]}})",
         {"person.phone[1].kind: a string does not fit the field, which holds integer"}},
        {R"({"person": {"name": "a", "nickname": "b"}})", {"person.nickname: Person has no field nickname"}},
        {R"({"person": {"ghost": {"a": 1}}})",
         {"person.ghost: the type \"Nowhere\" of field ghost is not defined in the schema"}},
        {R"({"person": {"name": 5, "best": [1]}, "extra": true})",
         {"person.name: an integer does not fit the field, which holds string",
          "person.best: an array does not fit the field, which holds record Phone",
          "extra: Book has no field extra"}},
        {R"({"person": {"phone": {"number": "1"}}})",
         {"person.phone: an object does not fit the field, which holds an array of record Phone"}},
    };
    for (const Case& c : cases) {
        Result r = Run("encode " + book, c.input);
        EXPECT_EQ(r.status, 2) << c.input;
        EXPECT_EQ(r.out, "") << c.input;
        std::string expected;
        for (const auto& p : c.problems)
            expected += "sproto: " + p + "\n";
        // The whole text is compared, so the order and the number of the lines matter too.
        EXPECT_EQ(r.err, expected) << c.input;
    }

    // What fits is still encoded, and a null member stands for an absent one.
    Result ok = Run("encode " + book, R"({"person": {"name": "a", "phone": [{"kind": 2}], "best": null}})");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(Run("decode " + book, ok.out).out, R"({"person":{"name":"a","phone":[{"kind":2}]}})"
                                                 "\n");

    // The request body is checked against the protocol's request type.
    const std::string schemas = "--c2s " + Schema("c2s.sproto") + " --s2c " + Schema("s2c.sproto");
    Result req = Run("request " + schemas + " --proto sayhello", R"({"what": "hi", "who": "me"})");
    EXPECT_EQ(req.status, 2);
    EXPECT_EQ(req.out, "");
    // The path starts at the body, not at the envelope, and the type named is the protocol's
    // request record.
    EXPECT_EQ(req.err, "sproto: who: sayhello.request has no field who\n");
}

}  // namespace

namespace {

TEST_F(SprotoToolTest, ExtendedDialectForSchemasFromOtherServers) {
    dir.Write("shop.sproto",
              "# a shop, as another server writes it\n"
              ".Item {\n id 0 : integer\n price 1 : integer(2) # cents\n weight 2 : double\n}\n"
              ".Shop {\n items 0 : *Item(id)\n}\n");
    const std::string shop = "--extended --schema " + Schema("shop.sproto") + " --type Shop";
    Result r = Run("encode " + shop, R"({"items": {"5": {"id": 5, "price": 2.5, "weight": 0.5}}})");
    ASSERT_EQ(r.status, 0) << r.err;
    // Item: id 5 and price 250 inline, weight in 8 bytes; inside one array part of the map.
    EXPECT_EQ(r.out, "01000000180000001400000003000c00f601000008000000000000000000e03f\n");
    Result d = Run("decode " + shop, r.out);
    EXPECT_EQ(d.out, R"({"items":{"5":{"id":5,"price":2.5,"weight":0.5}}})"
                     "\n");
    // Without --extended the map's type is unknown (and the decimal line is not a field at all).
    Result base = Run("encode --schema " + Schema("shop.sproto") + " --type Shop", R"({"items": {}})");
    // The map is empty, yet this fails: the field's type is checked whether or not there are
    // items.
    EXPECT_EQ(base.status, 2);
    EXPECT_NE(base.err.find("the type \"Item(id)\" of field items is not defined"), std::string::npos)
        << base.err;
}

TEST_F(SprotoToolTest, DecimalsAreScaledAsTheJsonWritesThem) {
    dir.Write("p.sproto", ".P {\n p 0 : integer(2)\n z 1 : integer(0)\n ps 2 : *integer(2)\n}\n");
    const std::string p = "encode --extended --schema " + Schema("p.sproto") + " --type P";
    struct Case {
        const char* json;
        const char* out;  // the encoded hex, or the error line
    };
    // Inline results read back as value / 2 - 1, so cc = 204 is 101. Halves round away from zero:
    // 2.5 gives 3 (entry 08) and -2.5 gives -3, which cannot be inline and takes a 4-byte part. In
    // the ps case the entry 03 skips two tags, and the part of 9 bytes is the width 4 followed by
    // 100 and 200.
    const Case cases[] = {
        // 100.49999999999999 rounds to 100 (0x64, inline as 0xca); through a double it was 1.005 and 101.
        {R"({"p": 1.0049999999999999})", "0100ca00\n"},
        {R"({"p": 1.005})", "0100cc00\n"},
        {R"({"p": 1234567890123456.78})", "01000000080000004ef330a64b9bb601\n"},   // 123456789012345678
        {R"({"p": 92233720368547758.07})", "0100000008000000ffffffffffffff7f\n"},  // 2^63 - 1
        {R"({"p": 92233720368547758.08})",
         "sproto: p: the decimal field cannot hold the value: past 64 bits once scaled by 10^2\n"},
        {R"({"ps": [1.0049999999999999, 2]})", "020003000000090000000464000000c8000000\n"},
        // integer(0) rounds like every other integer(N).
        {R"({"z": 2.5})", "020001000800\n"},
        {R"({"z": -2.5})", "02000100000004000000fdffffff\n"},
    };
    for (const Case& c : cases) {
        Result r = Run(p, c.json);
        // A case holds a single expected text, compared with the output on success and with the
        // error line otherwise.
        EXPECT_EQ(r.status == 0 ? r.out : r.err, c.out) << c.json;
    }
}

}  // namespace

namespace {

TEST_F(SprotoToolTest, ASchemaLineTheGrammarSkipsIsAWarningAndTheCommandStillRuns) {
    dir.Write("skips.sproto", ".Foo {\n a 0 : integer\n b 1 : string }\n");
    const std::string path = Schema("skips.sproto");
    Result r = Run("encode --schema " + path + " --type Foo", R"({"a": 1})");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "01000400\n");
    // The warning goes to the error output alone, so the hex on standard output can still be piped
    // on.
    EXPECT_EQ(r.err,
              "sproto: warning: " + path +
                  " line 3: \"b 1 : string\" before \"}\" is left out: a field is read only on a line of its "
                  "own (put the \"}\" on the next line)\n");
    // The extended dialect reads that field: no warning.
    Result ext = Run("encode --extended --schema " + path + " --type Foo", R"({"a": 1, "b": "x"})");
    EXPECT_EQ(ext.status, 0) << ext.err;
    EXPECT_EQ(ext.err, "");
}

}  // namespace
