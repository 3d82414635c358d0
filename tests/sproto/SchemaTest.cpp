/*
 * Exercises the base schema dialect from text to usable types. An import parses text into types
 * and protocols, which are then looked up by name or tag; field types used before their definition
 * are resolved afterwards. Other tests pin down which text is refused with an exception, which is
 * skipped with a warning, and the line each report carries. One test changes a type the codec has
 * already used.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "SprotoTestSupport.h"
#include "sproto/SpCodec.h"
#include "sproto/SpProtoParser.h"
#include "sproto/SpTypeManager.h"

namespace {

std::vector<std::string> Names(const SpType& type) {
    auto names = type.FiledsNames();
    return names ? *names : std::vector<std::string>{};
}

TEST(SpSchema, PackageHeaderAndProtocolBlocks) {
    auto m = SpTypeManager::Import(std::string(SprotoTest::kHeaderSchema) +
                                   "sayhello 1 {\n request {\n  what 0 : string\n }\n response {\n"
                                   "  error_code 0 : integer\n  msg 1 : string\n }\n}\nheartbeat 2 {}\n");
    auto package = m->GetType("package");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->Name, "package");
    ASSERT_EQ(package->Fields->size(), 2u);
    EXPECT_EQ(package->GetFieldByTag(0)->Name, "type");
    EXPECT_EQ(package->GetFieldByTag(1)->Type, m->Integer().get());

    auto hello = m->GetProtocolByName("sayhello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->Tag, 1);
    EXPECT_EQ(m->GetProtocolByTag(1), hello);
    ASSERT_TRUE(hello->Request && hello->Response);
    EXPECT_EQ(hello->Request->Name, "sayhello.request");
    EXPECT_EQ(hello->Response->Name, "sayhello.response");
    // A protocol's body is an ordinary type registered under the protocol name plus ".request" or
    // ".response". Looking it up gives the very object the protocol holds, not a copy.
    EXPECT_EQ(m->GetType("sayhello.request"), hello->Request);
    EXPECT_EQ(Names(*hello->Response), (std::vector<std::string>{"error_code", "msg"}));

    auto heartbeat = m->GetProtocolByName("heartbeat");
    ASSERT_TRUE(heartbeat);
    // A protocol with an empty body is still registered, but its request and response are null, so
    // callers must test for that.
    EXPECT_FALSE(heartbeat->Request);
    EXPECT_FALSE(heartbeat->Response);
}

TEST(SpSchema, FieldSlotsFollowTags) {
    auto m = SpTypeManager::Import(
        ".oneline { a 0 : integer }\n"
        ".gaps {\n a 0 : integer\n d 3:*integer\n}\n"
        ".dup {\n first 1 : string\n second 1 : integer\n}\n"
        ".crlf {\r\n\tx\t0\t:\tboolean\r\n}\r\n");
    // A field on the header's line is not read, which leaves Fields null and not merely empty.
    EXPECT_FALSE(m->GetType("oneline")->Fields);
    EXPECT_FALSE(m->GetType("oneline")->FiledsNames());

    auto gaps = m->GetType("gaps");
    // Slots are indexed by tag, so tags 0 and 3 make four slots with 1 and 2 null. A tag below
    // zero or past the end gives null as well.
    ASSERT_EQ(gaps->Fields->size(), 4u);
    EXPECT_FALSE(gaps->GetFieldByTag(1));
    EXPECT_FALSE(gaps->GetFieldByTag(2));
    EXPECT_FALSE(gaps->GetFieldByTag(-1));
    EXPECT_FALSE(gaps->GetFieldByTag(4));
    EXPECT_EQ(Names(*gaps), (std::vector<std::string>{"a", "d"}));
    EXPECT_TRUE(gaps->GetFieldByName("d")->IsArray);
    EXPECT_EQ(gaps->GetFieldByName("d")->TypeName, "integer");

    auto dup = m->GetType("dup");
    // The second field with tag 1 takes the slot over from the first, and the unused slot 0 still
    // counts towards the size.
    ASSERT_EQ(dup->Fields->size(), 2u);
    EXPECT_FALSE(dup->GetFieldByTag(0));
    EXPECT_EQ(dup->GetFieldByTag(1)->Name, "second");

    EXPECT_EQ(m->GetType("crlf")->GetFieldByTag(0)->Type, m->Boolean().get());
}

TEST(SpSchema, ForwardReferencesArePromotedOnLookup) {
    auto m = SpTypeManager::Import(".a {\n b 0 : b\n}\n.b {\n c 0 : c\n}\n.c {\n x 0 : integer\n}\n");
    // a refers to b and b to c before either is defined, so both still wait in the incomplete set
    // after the import.
    EXPECT_TRUE(m->IncompleteTypes().contains("a"));
    EXPECT_TRUE(m->IncompleteTypes().contains("b"));
    // The lookup changes the manager: once its fields resolve, a moves from the incomplete set to
    // Types.
    auto a = m->GetType("a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(m->IncompleteTypes().contains("a"));
    EXPECT_TRUE(m->Types().contains("a"));
    // The type nested two levels down resolves as well, though no one asked for it by name.
    EXPECT_EQ(m->GetTypeNoCheck("b")->GetFieldByTag(0)->Type, m->GetType("c").get());
}

TEST(SpSchema, UndefinedFieldTypeLeavesTypeIncomplete) {
    SprotoTest::LogCapture log;
    auto m = SpTypeManager::Import(".a {\n x 0 : nowhere\n y 1 : integer\n z 2 : *b\n}\n.b {\n}\n");
    // An unresolved field does not hide its type: a is still returned, with a null Type for x, and
    // z resolves regardless. The type just stays in the incomplete set.
    auto a = m->GetType("a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->GetFieldByTag(0)->Type);
    EXPECT_EQ(a->GetFieldByTag(2)->Type, m->GetType("b").get());
    EXPECT_TRUE(m->IncompleteTypes().contains("a"));
    // Repeated only for its effect on the log; the count below would rise if a lookup warned
    // again.
    m->GetType("a");

    // One warning at import, naming the type, the field and the missing type; none for later lookups.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.types()[0], Engine::LogType::Warning);
    const std::string& warning = log.messages()[0];
    for (const char* part : {"type a", "field x", "\"nowhere\""})
        EXPECT_NE(warning.find(part), std::string::npos) << warning;
}

TEST(SpSchema, FirstDefinitionWins) {
    // The first user claims both name and tag. p 2 is dropped because p exists, so tag 2 stays
    // free; q 1 is dropped because tag 1 belongs to p.
    auto m = SpTypeManager::Import(
        ".t {\n a 0 : integer\n}\n.t {\n b 0 : string\n}\n"
        "p 1 {}\np 2 {}\nq 1 {}\n");
    EXPECT_EQ(m->GetType("t")->GetFieldByTag(0)->Name, "a");
    EXPECT_EQ(m->GetProtocolByName("p")->Tag, 1);
    EXPECT_FALSE(m->GetProtocolByName("q"));
    EXPECT_FALSE(m->GetProtocolByTag(2));
}

TEST(SpSchema, NestedTypeNames) {
    // A nested block without a leading dot is named after its parent, Outer.Inner; with the dot it
    // becomes the top-level type Top. Both stand ahead of the fields because this dialect refuses
    // a block after one.
    auto m = SpTypeManager::Import(
        ".Outer {\n Inner {\n  v 0 : integer\n }\n .Top {\n  w 0 : string\n }\n"
        " i 0 : Outer.Inner\n t 1 : *Top\n}\n");
    auto outer = m->GetType("Outer");
    ASSERT_TRUE(outer);
    ASSERT_TRUE(m->GetType("Outer.Inner"));
    ASSERT_TRUE(m->GetType("Top"));
    EXPECT_EQ(outer->GetFieldByTag(0)->Type, m->GetType("Outer.Inner").get());
    EXPECT_EQ(outer->GetFieldByTag(1)->Type, m->GetType("Top").get());
    EXPECT_EQ(Names(*outer), (std::vector<std::string>{"i", "t"}));
}

TEST(SpSchema, ImportFromStream) {
    std::istringstream in(SprotoTest::kHeaderSchema);
    EXPECT_TRUE(SpTypeManager::Import(in)->GetType("package"));
}

TEST(SpSchema, TextOutsideTheLanguageIsRejected) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // 40000 is a plain decimal number, yet it is refused with the same message as "zero", so a
    // tag's range is limited as well as its spelling. A negative tag has a message of its own.
    const Case cases[] = {
        {".a {\n x 0 : integer\n .b {\n  y 0 : integer\n }\n}\n", "after fields"},
        {".a {\n .b {\n  .c {\n   y 0 : integer\n  }\n }\n}\n", "more than one level"},
        {".a {\n x zero : integer\n}\n", "not a decimal number"},
        {".a {\n x 40000 : integer\n}\n", "not a decimal number"},
        {".a {\n x -1 : integer\n}\n", "negative tag"},
        {"p 1x {}\n", "not a 32-bit decimal number"},
        {"x 0 : integer\n.a {\n}\n", "outside a type block"},
        {".a {\n p 1 {\n }\n}\n", "inside another block"},
    };
    for (const Case& c : cases) {
        try {
            SpTypeManager::Import(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SpSchemaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

TEST(SpSchema, ErrorLinesCountTheTextAsGiven) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {".a {\n x zero : integer\n}\n", "schema line 2:"},
        {"\n\n.a {\n x zero : integer\n}\n", "schema line 4:"},
        {" \t\n\n.a {\n x zero : integer\n}\n", "schema line 4:"},
        {"\r\n\r\n.a {\r\n x zero : integer\r\n}\r\n", "schema line 4:"},
        {"\n\n\np 1x {}\n", "schema line 4:"},
        {".a {\n}\n\n.b {\n y 0 : integer\n z 99999 : integer\n}\n", "schema line 6:"},
    };
    for (const Case& c : cases) {
        try {
            SpTypeManager::Import(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SpSchemaError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << c.text << " gave " << e.what();
        }
    }
}

TEST(SpSchema, ProtocolHeaderOfOtherShapeMakesNoProtocol) {
    // The two spaces between name and tag keep the header from being recognised. The block inside
    // is still read, as a type called request without a protocol prefix.
    auto m = SpTypeManager::Import("a  1 {\n request {\n  x 0 : integer\n }\n}\n");
    EXPECT_TRUE(m->Protocols().empty());
    EXPECT_TRUE(m->GetType("request"));
}

TEST(SpSchema, AddFieldGrowsSlotsWithinLimit) {
    SpType t("t");
    t.AddField(std::make_shared<SpField>("a", 0, "integer", false));
    t.AddField(std::make_shared<SpField>("b", 257, "integer", false));
    EXPECT_EQ(t.Fields->size(), 258u);
    EXPECT_EQ(t.GetFieldByTag(257)->Name, "b");
    try {
        // With 258 slots present, tag 515 lies 257 past the slot count and is refused; the jump
        // accepted above, from 1 slot to tag 257, was 256.
        t.AddField(std::make_shared<SpField>("c", 258 + 257, "integer", false));
        FAIL();
    } catch (const SpTypeError& e) {
        EXPECT_STREQ(e.what(), "SpType:AddField f.Tag is Too Large");
    }
    // The refused field must not have grown the slots.
    EXPECT_EQ(t.Fields->size(), 258u);
}

// The names and slots the codec reads are cached on first use; fields added afterwards must show
// up in them, and values decoded before keep encoding only what they hold.
TEST(SpSchema, AddFieldAfterUseRefreshesTheNameCache) {
    auto m = SpTypeManager::Import(".r {\n a 0 : integer\n}\n");
    auto r = m->GetType("r");
    SpCodec& codec = m->Codec();
    SpObject a(ArgType::Table, {"a", 1});
    auto encoded = codec.Encode(r.get(), &a);
    ASSERT_TRUE(encoded);
    const std::vector<uint8_t> onlyA = SprotoTest::Content(*encoded);
    encoded->Position(0);
    // Decoded while the type has a single field, and kept to be encoded again once the type has
    // grown.
    SpObjectPtr before = codec.Decode(r.get(), encoded.get());
    ASSERT_TRUE(before && before->AsSpDict());

    r->AddField(std::make_shared<SpField>("b", 1, "integer", false));
    r->AddField(std::make_shared<SpField>("c", 40, "string", false));
    // The new fields carry their types only by name; this call resolves them against the manager
    // before the codec meets them.
    ASSERT_TRUE(r->CheckAndUpdate(*m));
    EXPECT_EQ(Names(*r), (std::vector<std::string>{"a", "b", "c"}));

    // The older object has no value for tags 1 and 40, so its bytes must not change; a slot read
    // from the wrong place would show here.
    auto again = codec.Encode(r.get(), before.get());
    ASSERT_TRUE(again);
    EXPECT_EQ(SprotoTest::Content(*again), onlyA);

    SpObject full(ArgType::Table, {"a", 1, "b", 2, "c", "x"});
    auto all = codec.Encode(r.get(), &full);
    ASSERT_TRUE(all);
    all->Position(0);
    SpObjectPtr decoded = codec.Decode(r.get(), all.get());
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)["b"]->AsInt(), 2);
    EXPECT_EQ(*(*decoded)["c"]->AsString(), "x");
    // A decoded value re-encodes to the same bytes.
    auto reencoded = codec.Encode(r.get(), decoded.get());
    ASSERT_TRUE(reencoded);
    EXPECT_EQ(SprotoTest::Content(*reencoded), SprotoTest::Content(*all));

    // Replacing a field in its slot renames the key.
    r->AddField(std::make_shared<SpField>("renamed", 1, "integer", false));
    // The names follow tag order, not the order of adding, so the new name appears where b was.
    r->CheckAndUpdate(*m);
    EXPECT_EQ(Names(*r), (std::vector<std::string>{"a", "renamed", "c"}));
}

}  // namespace

namespace {

// The parser's reports, without the types and protocols.
struct WarningRecorder : SpProtoParserListener {
    std::vector<std::string> warnings;
    void OnNewType(std::shared_ptr<SpType>) override {}
    void OnNewProtocol(std::shared_ptr<SpProtocol>) override {}
    // Line and text are joined so that a case is compared in one step, including the number and
    // order of its warnings.
    void OnWarning(std::size_t line, const std::string& problem) override {
        warnings.push_back(std::to_string(line) + ": " + problem);
    }
};

TEST(SpSchema, TextTheGrammarSkipsIsOneWarningWithItsLine) {
    struct Case {
        const char* schema;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {".Foo {\n a 0 : integer\n}\nhello 1 {\n request {\n  what 0 : string\n }\n}\n", {}},
        {".Foo { a 0 : integer }\n",
         {"1: \"a 0 : integer\" before \"}\" is left out: a field is read only on a line of its own (put the "
          "\"}\" on the next line)"}},
        {"\n\n.Foo {\n a 0 : integer\n b 1 : string }\n",
         {"5: \"b 1 : string\" before \"}\" is left out: a field is read only on a line of its own (put the "
          "\"}\" on the next line)"}},
        {".Foo {\r\n a 0 : integer\r\n b 1\r\n c 2 : *Foo extra\r\n}\r\n",
         {"3: \"b 1\" is left out: a field is \"name tag : type\" on a line of its own",
          "4: \"c 2 : *Foo extra\" is left out: a field is \"name tag : type\" on a line of its own"}},
        {"a  1 {\n request {\n  x 0 : integer\n }\n}\n",
         {"1: \"a  1\" is left out: a protocol block starts \"name tag {\"; the blocks inside it are read as "
          "types of their own",
          "5: a \"}\" that closes no block"}},
        {".Foo {\n a 0 : integer\n", {"2: type block \"Foo\" is not closed and is left out"}},
        {".Foo {\n}\nleftover",
         {"3: \"leftover\" at the end is left out: nothing after the last line end is read"}},
    };
    for (const Case& c : cases) {
        WarningRecorder recorder;
        // The parser runs without a type manager here. None of these texts throws: even an
        // unclosed block is only a warning, while the extended dialect refuses it.
        SpProtoParser(recorder).Parse(std::string_view(c.schema));
        EXPECT_EQ(recorder.warnings, c.warnings) << c.schema;
    }
}

TEST(SpSchema, TheImportLogsWhatItSkipsAndReadsTheRestAsBefore) {
    SprotoTest::LogCapture log;
    auto m = SpTypeManager::Import(".Foo {\n a 0 : integer\n b 1 : string }\n");
    EXPECT_TRUE(log.Contains("sproto schema line 3: \"b 1 : string\" before \"}\" is left out"))
        << log.messages().size();
    ASSERT_EQ(log.types().size(), 1u);
    EXPECT_EQ(log.types()[0], Engine::LogType::Warning);
    EXPECT_EQ(Names(*m->GetType("Foo")), (std::vector<std::string>{"a"}));
    // The extended dialect reads a field before the "}" and has nothing to report.
    SprotoTest::LogCapture quiet;
    // The same text yields both fields here, and the second capture starts empty, so it judges
    // this import alone.
    auto ext = SpTypeManager::Import(".Foo {\n a 0 : integer\n b 1 : string }\n", SpSchemaDialect::Extended);
    EXPECT_EQ(Names(*ext->GetType("Foo")), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(quiet.messages().empty());
}

}  // namespace
