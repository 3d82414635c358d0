/*
 * Loads JSON settings files from a temporary folder into the one shared Settings instance and
 * checks typed reads, overrides and error messages. A test usually writes text with Write, loads
 * it, and reads keys back with a fallback. Two kinds of failure are kept apart: a file that cannot
 * be loaded raises StartupError, while a value of the wrong type raises SettingsError when it is
 * read. Because the instance outlives each test, the fixture clears it afterwards.
 */
#include "engine/core/Settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

using Engine::Settings;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The instance is shared by the whole process, so values left here would leak into whichever
    // test runs next.
    void TearDown() override { Settings::instance().Clear(); }

    // The file name is fixed, so a second call replaces the first content on disk and returns the
    // same path.
    std::string Write(const std::string& content) {
        dir.Write("settings.json", content);
        return (dir / "settings.json").string();
    }

    // The message of the StartupError that loading `content` raises.
    std::string LoadError(const std::string& content) {
        const std::string file = Write(content);
        try {
            Settings::instance().Load(file);
        } catch (const Engine::StartupError& e) {
            return e.what();
        }
        // ADD_FAILURE records the failure and lets the function go on to return an empty string.
        // The fatal gtest macros cannot be used in a function that returns a value.
        ADD_FAILURE() << "no StartupError for: " << content;
        return {};
    }

    Testing::TempDir dir;
};

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    Settings& s = Settings::instance();
    // Nothing was written, so the file does not exist. That is not an error: the path is still
    // remembered and the reads give their fallbacks.
    s.Load((dir / "settings.json").string());
    EXPECT_EQ(s.file(), (dir / "settings.json").string());
    EXPECT_FALSE(s.Has("WebUrl"));
    EXPECT_EQ(s.GetString("WebUrl", "http://127.0.0.1:8780/"), "http://127.0.0.1:8780/");
    EXPECT_EQ(s.GetInt("port", -7), -7);
    EXPECT_EQ(s.GetDouble("scale", 1.5), 1.5);
    EXPECT_TRUE(s.GetBool("debug", true));
}

TEST_F(SettingsTest, TypedReadsTopLevelAndDotted) {
    Settings& s = Settings::instance();
    // "big" and "max" are the two ends of the signed 64-bit range, which shows that integers do
    // not pass through a double, where 9223372036854775807 would be rounded.
    s.Load(Write(R"({
        "WebUrl": "http://updates.example/",
        "big": -9223372036854775808, "max": 9223372036854775807,
        "ratio": 0.25, "whole": 3, "on": false, "none": null,
        "net": {"host": "10.0.0.2", "port": 7001, "tls": {"on": true}},
        "net.port": 9000,
        "unknown": [1, 2, {"x": 1}]
    })"));
    EXPECT_EQ(s.GetString("WebUrl", ""), "http://updates.example/");
    EXPECT_EQ(s.GetInt("big", 0), INT64_MIN);
    EXPECT_EQ(s.GetInt("max", 0), INT64_MAX);
    EXPECT_EQ(s.GetDouble("ratio", 0), 0.25);
    EXPECT_EQ(s.GetDouble("whole", 0), 3.0);  // any number reads as a double
    EXPECT_FALSE(s.GetBool("on", true));
    // A null counts as absent, so Has is false and the fallback is used instead of a type error.
    EXPECT_FALSE(s.Has("none"));
    EXPECT_EQ(s.GetString("none", "fallback"), "fallback");

    EXPECT_EQ(s.GetString("net.host", ""), "10.0.0.2");
    EXPECT_TRUE(s.GetBool("net.tls.on", false));
    // A top-level name that contains a dot wins over the nested path.
    EXPECT_EQ(s.GetInt("net.port", 0), 9000);
    EXPECT_FALSE(s.Has("net.missing"));
    // The path may break off at a deeper level too: "net" and "tls" exist, "missing" does not, and
    // the fallback 5 comes back.
    EXPECT_EQ(s.GetInt("net.tls.missing", 5), 5);
    EXPECT_EQ(s.GetString("net..host", "x"), "x");
}

TEST_F(SettingsTest, OverridesReadScalarsAsJsonAndAnythingElseAsText) {
    Settings& s = Settings::instance();
    s.Load(Write(R"({"SocketPort": 1, "WebUrl": "http://a/", "keep": "kept"})"));
    s.Override("SocketPort", "4000");
    // A bare URL does not parse as JSON, so it is taken as text without needing quotes.
    s.Override("WebUrl", "http://127.0.0.1:9/");
    s.Override("on", "true");
    // The quotes belong to the value here, making it a JSON string. Without them 123 would be
    // stored as a number and GetString would refuse it.
    s.Override("quoted", R"("123")");
    s.Override("plain", "[1, 2");  // not JSON: the text itself
    s.Override("list", "[1, 2]");  // a list or an object stays the text a person typed
    s.Override("empty", "");
    EXPECT_EQ(s.GetInt("SocketPort", 0), 4000);
    EXPECT_EQ(s.GetString("WebUrl", ""), "http://127.0.0.1:9/");
    EXPECT_TRUE(s.GetBool("on", false));
    EXPECT_EQ(s.GetString("quoted", ""), "123");
    EXPECT_EQ(s.GetString("plain", ""), "[1, 2");
    EXPECT_EQ(s.GetString("list", ""), "[1, 2]");
    EXPECT_EQ(s.GetString("empty", "x"), "");
    EXPECT_EQ(s.GetString("keep", ""), "kept");
    // An empty key is refused at once, whatever the value.
    EXPECT_THROW(s.Override("", "1"), Engine::SettingsError);

    // Over a package without settings.
    s.Load((dir / "none.json").string());
    // Overrides also work when the load found no file, and the value then comes from the override
    // alone.
    s.Override("SocketPort", "5");
    EXPECT_EQ(s.GetInt("SocketPort", 0), 5);
}

TEST_F(SettingsTest, LoadReplacesAndClearForgets) {
    Settings& s = Settings::instance();
    s.Load(Write(R"({"a": 1, "b": 2})"));
    // A load starts afresh and does not merge: "a" takes the new value and "b" is gone.
    s.Load(Write(R"({"a": 3})"));
    EXPECT_EQ(s.GetInt("a", 0), 3);
    EXPECT_FALSE(s.Has("b"));
    s.Clear();
    EXPECT_EQ(s.file(), "");
    EXPECT_EQ(s.GetInt("a", 0), 0);
}

TEST_F(SettingsTest, MalformedFileNamesPathLineAndColumn) {
    // The bad token is at column 11 of line 3.
    const std::string message = LoadError("{\n  \"a\": 1,\n  \"b\": 2, x\n}\n");
    EXPECT_THAT(message, AllOf(HasSubstr((dir / "settings.json").string()), HasSubstr("line 3, column 11"),
                               HasSubstr("syntax error")));
    // The message has to stay on one line even though the file it describes has several.
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST_F(SettingsTest, ANumberBeyondADoubleIsAStartupErrorNamingTheFile) {
    // The text is valid JSON grammar, but 1e999 lies beyond the largest double, about 1.8e308.
    // This failure takes another route than a syntax error and must still name the file.
    const std::string message = LoadError(R"({"HotUpdateListTimeoutMs": 1e999})");
    EXPECT_NE(message.find((dir / "settings.json").string() + ": a number is out of range"),
              std::string::npos)
        << message;
}

TEST_F(SettingsTest, FileEndingEarlyPointsPastTheLastByte) {
    EXPECT_THAT(LoadError("{\n\"a\": 1,\n\"b\": "), HasSubstr("line 3, column 6"));
    EXPECT_THAT(LoadError(""), HasSubstr("line 1, column 1"));
}

TEST_F(SettingsTest, ControlBytesInTheFileKeepTheMessageOneLine) {
    const std::string message = LoadError("{\"a\": \"x\ny\"}");
    EXPECT_THAT(message, HasSubstr("line 1, column 9"));
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST_F(SettingsTest, TopLevelMustBeAnObject) {
    for (const char* content : {"[1, 2]", "\n  \"text\"", "42", "null"}) {
        const std::string message = LoadError(content);
        EXPECT_THAT(message, AllOf(HasSubstr((dir / "settings.json").string()), HasSubstr("object")))
            << content;
    }
    // The position is that of the value's first character, after the blank line and two spaces.
    EXPECT_THAT(LoadError("\n  \"text\""), HasSubstr("line 2, column 3"));
}

TEST_F(SettingsTest, FailedLoadKeepsWhatWasLoaded) {
    Settings& s = Settings::instance();
    const std::string good = Write(R"({"a": 1})");
    s.Load(good);
    // This overwrites the same file on disk with "{", so the 1 read below can come only from what
    // was kept in memory.
    LoadError("{");
    EXPECT_EQ(s.file(), good);
    EXPECT_EQ(s.GetInt("a", 0), 1);
}

TEST_F(SettingsTest, FolderInPlaceOfTheFileIsAStartupError) {
    // Something exists under the name but cannot be read as a file. That must not be mistaken for
    // a missing file, which would quietly give defaults.
    std::filesystem::create_directory(dir / "settings.json");
    EXPECT_THROW(Settings::instance().Load((dir / "settings.json").string()), Engine::StartupError);
}

TEST_F(SettingsTest, WrongTypeNamesFileKeyAndExpectedType) {
    Settings& s = Settings::instance();
    // "huge" is the largest unsigned 64-bit number. It is an integer, but it does not fit the
    // signed result of GetInt, so its message differs from that for "str" and "frac".
    s.Load(Write(R"({"str": "5", "int": 5, "frac": 5.5, "huge": 18446744073709551615, "bool": true,
                    "list": [], "net": {"host": 1}, "flat": "x"})"));
    struct Case {
        const char* key;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*read)(const Settings&, const char*);
        const char* expected;
    };
    // In "flat.inner" the path runs through a text. That is an error even for Has, unlike a name
    // that is simply missing, and the message names both the full key and the part that is not an
    // object.
    const Case cases[] = {
        {"int", [](const Settings& st, const char* k) { st.GetString(k, ""); }, "a string"},
        {"str", [](const Settings& st, const char* k) { st.GetInt(k, 0); }, "an integer"},
        {"frac", [](const Settings& st, const char* k) { st.GetInt(k, 0); }, "an integer"},
        {"huge", [](const Settings& st, const char* k) { st.GetInt(k, 0); }, "64-bit"},
        {"bool", [](const Settings& st, const char* k) { st.GetDouble(k, 0); }, "a number"},
        {"str", [](const Settings& st, const char* k) { st.GetBool(k, false); }, "a boolean"},
        {"list", [](const Settings& st, const char* k) { st.GetString(k, ""); }, "a string"},
        {"net.host", [](const Settings& st, const char* k) { st.GetString(k, ""); }, "a string"},
        {"flat.inner", [](const Settings& st, const char* k) { st.Has(k); }, "\"flat\" must be an object"},
    };
    for (const Case& c : cases) {
        try {
            c.read(s, c.key);
            ADD_FAILURE() << "no SettingsError for " << c.key;
        } catch (const Engine::SettingsError& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr((dir / "settings.json").string()),
                                        HasSubstr("\"" + std::string(c.key) + "\""), HasSubstr(c.expected)));
        }
    }
}

}  // namespace
