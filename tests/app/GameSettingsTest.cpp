/*
 * Checks what GameSettings lets through of the settings store. Each test starts from the same JSON
 * file loaded into the shared Engine::Settings, reads values back by dotted names and compares
 * them as typed values. Secrets must look absent, while objects and arrays are present but cannot
 * be read as values.
 */
#include "app/settings/GameSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/core/Settings.h"
#include "luahost/AESEncrypt.h"
#include "net/ProtoEncrypt.h"
#include "support/TempDir.h"

namespace {

using Hollin::GameSettings;
using Value = GameSettings::Value;

class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The awkward entries matter: an empty name and the name "a.b", whose dot collides with
        // the path separator, must stay out of Names, and KeyboardLayout and Tokenizer contain
        // parts of secret words without being secret.
        dir.Write("settings.json", R"({
            "SocketAddress": "127.0.0.1", "SocketPort": 8781, "Scale": 1.5, "HotUpdate": true,
            "Nothing": null, "Levels": [1, 2], "": "unnamed",
            "Server": { "Host": "example.test", "Limits": { "Rooms": 4 }, "AuthToken": "t0k", "a.b": 1 },
            "LuaScriptKey": "0123456789abcdef0123456789abcdef", "LuaSecretKey": "k",
            "NetPublicKey": "00", "NetStorageKey": "00", "UpdateListPublicKey": "00", "PelionClientToken": "c",
            "apiKey": "x", "API_TOKENS": "x", "DbPasswd": "x", "Secrets": { "Salt": "x" },
            "Account": { "Password": "x", "User": "demo" }, "Credentials": "x",
            "KeyboardLayout": "qwerty", "Tokenizer": "words"
        })");
        Engine::Settings::instance().Load((dir / "settings.json").string());
    }
    // The settings are shared by the process, so they are emptied for whatever test runs next.
    void TearDown() override { Engine::Settings::instance().Clear(); }

    Testing::TempDir dir;
};

TEST_F(GameSettingsTest, ValuesReadAsTheirTypesAndWhatIsNotThereIsNothing) {
    struct Case {
        const char* name;
        Value expected;
    };
    // Whole numbers come back as doubles, 8781 as 8781.0, and a null value reads the same as a
    // missing name.
    const Case cases[] = {
        {"SocketAddress", std::string("127.0.0.1")},
        {"SocketPort", 8781.0},
        {"Scale", 1.5},
        {"HotUpdate", true},
        {"Server.Host", std::string("example.test")},
        {"Server.Limits.Rooms", 4.0},
        {"Account.User", std::string("demo")},
        {"KeyboardLayout", std::string("qwerty")},
        {"Tokenizer", std::string("words")},
        {"Nothing", std::monostate{}},
        {"Missing", std::monostate{}},
        {"", std::monostate{}},
        {"SocketAddress.Host", std::monostate{}},  // through a string
        {"Server.Missing.Deeper", std::monostate{}},
        {"socketport", std::monostate{}},  // names are exact
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameSettings::Get(c.name), c.expected) << c.name;
        // Has must be false exactly where Get gives nothing.
        EXPECT_EQ(GameSettings::Has(c.name), !std::holds_alternative<std::monostate>(c.expected)) << c.name;
    }
}

TEST_F(GameSettingsTest, TheCommandLineReplacesAndAddsSettings) {
    Engine::Settings::instance().Override("SocketPort", "9000");
    Engine::Settings::instance().Override("GameMode", "arena");
    // Overrides arrive as text: "9000" reads as a number, "arena" stays a string.
    EXPECT_EQ(GameSettings::Get("SocketPort"), Value(9000.0));
    EXPECT_EQ(GameSettings::Get("GameMode"), Value(std::string("arena")));
    EXPECT_THAT(GameSettings::Names(), ::testing::Contains("GameMode"));
}

TEST_F(GameSettingsTest, SecretsReadAsAbsentAndAreNotListed) {
    // The names the shell reads its keys under, from where it reads them.
    const std::vector<std::string> shellSecrets = {
        AESEncrypt::kKeySetting, ProtoEncrypt::kPublicKeySetting, ProtoEncrypt::kStorageKeySetting,
        "LuaSecretKey",          "UpdateListPublicKey",           "PelionClientToken"};
    const std::vector<std::string> byName = {"apiKey",          "API_TOKENS",  "DbPasswd",
                                             "Secrets.Salt",    "Credentials", "Account.Password",
                                             "Server.AuthToken"};
    const std::vector<std::string> names = GameSettings::Names();
    for (const auto* list : {&shellSecrets, &byName}) {
        for (const std::string& name : *list) {
            // Proves the setting is in the store, so the absence seen below comes from the filter
            // and not from a gap in the fixture.
            ASSERT_TRUE(Engine::Settings::instance().Has(name)) << name << " is in the fixture";
            EXPECT_TRUE(GameSettings::IsSecret(name)) << name;
            EXPECT_EQ(GameSettings::Get(name), Value()) << name;
            EXPECT_FALSE(GameSettings::Has(name)) << name;
            EXPECT_THAT(names, ::testing::Not(::testing::Contains(name)));
        }
    }
    // The listed secret names are checked too, whether or not the fixture holds them.
    for (const auto& name : GameSettings::SecretNames())
        EXPECT_TRUE(GameSettings::IsSecret(name)) << name;
}

TEST_F(GameSettingsTest, NamesListEveryReadableValueSorted) {
    // Null, the array, the objects themselves and the secrets are left out; only the values at the
    // ends of the paths appear.
    EXPECT_THAT(GameSettings::Names(),
                ::testing::ElementsAre("Account.User", "HotUpdate", "KeyboardLayout", "Scale", "Server.Host",
                                       "Server.Limits.Rooms", "SocketAddress", "SocketPort", "Tokenizer"));
    // Names reads the live store, so clearing it empties the list at once.
    Engine::Settings::instance().Clear();
    EXPECT_THAT(GameSettings::Names(), ::testing::ElementsAre());
    EXPECT_EQ(GameSettings::Get("SocketPort"), Value());
}

TEST_F(GameSettingsTest, AnObjectOrAListIsAnErrorSayingWhatCanBeRead) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The second row gives only a part of the message, which is enough for HasSubstr.
    const Case cases[] = {
        {"Server",
         "GameSettings.Get: setting \"Server\" is an object; read its values by their dotted names "
         "(\"Server.<name>\"), which GameSettings.Names() lists"},
        {"Server.Limits", "setting \"Server.Limits\" is an object"},
        {"Levels",
         "GameSettings.Get: setting \"Levels\" is an array; only strings, numbers and booleans can "
         "be read"},
    };
    for (const Case& c : cases) {
        try {
            GameSettings::Get(c.name);
            // Reached only if Get returned, so a missing exception is reported and the loop goes
            // on.
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const Hollin::GameSettingsError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.text));
        }
        // Has differs from Get here: the name exists even though its value cannot be read.
        EXPECT_TRUE(GameSettings::Has(c.name)) << c.name;
    }
    // A secret object gives nothing away, not even that it is an object.
    EXPECT_EQ(GameSettings::Get("Secrets"), Value());
}

}  // namespace
