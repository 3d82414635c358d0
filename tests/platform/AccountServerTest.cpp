/*
 * Exercises the local account service over real HTTP on the loopback address, then calls its rules
 * parser directly and runs its program as a child process. The fixture builds a server from a JSON
 * rules text, gives it a clock that reads the fixture's `now`, and connects a client to the port
 * the server reports. Tests move `now` instead of sleeping, so play time comes out in exact
 * seconds. Serve has to run before Get or SignIn, which go through the client it makes. Get waits
 * for the answer, so a test may change `now` between two requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "AccountServer.h"
#include "support/Programs.h"
#include "support/TempDir.h"

using Hollin::AccountRules;
using Hollin::AccountServer;
using ::testing::HasSubstr;
using Json = nlohmann::json;

namespace {

// Noon today, local time: inside any window a test means to be in.
std::chrono::system_clock::time_point TodayAt(int hour, int minute = 0) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    // -1 lets mktime work out whether daylight saving applies at the new hour. Keeping the flag of
    // the present moment could shift the result by an hour on a changeover day.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class AccountServerTest : public ::testing::Test {
protected:
    void Serve(const std::string& rules = "{}", const std::string& state = "") {
        server = std::make_unique<AccountServer>(AccountRules::Parse(rules), state);
        // The lambda holds `this`, not a copy of the time, so a later change to `now` is what the
        // server reads next. It is set before Start so that requests are timed by it from the
        // first one.
        server->SetClock([this] { return now; });
        server->Start();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }

    struct Reply {
        int status = 0;
        Json body;
    };
    Reply Get(const std::string& path, const std::string& token = "") {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        auto res = client->Get(path, headers);
        // Without an answer the reply has status 0 and a null body, so a broken connection shows
        // up as a wrong status in the test.
        if (!res) return {};
        // The false turns parse exceptions off: a body that is not JSON becomes a discarded value,
        // for which is_object() is false.
        return {res->status, Json::parse(res->body, nullptr, false)};
    }
    std::string SignIn(const std::string& user) {
        Reply r = Get("/signin?user=" + user);
        EXPECT_EQ(r.status, 200);
        // A missing token gives an empty string, but value() throws if the body is not an object
        // at all.
        return r.body.value("token", "");
    }

    // Declared before `server` and so destroyed after it, because the server's clock reads it.
    std::chrono::system_clock::time_point now = TodayAt(12);
    std::unique_ptr<AccountServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(AccountServerTest, SignInGivesATokenForTheProfileAndIdentifiersThatFollowTheName) {
    Serve();
    Reply first = Get("/signin?user=alice");
    Reply second = Get("/signin?user=alice");
    Reply other = Get("/signin?user=%E5%B0%8F%E6%98%8E");  // 小明
    ASSERT_EQ(first.status, 200);
    // The identifiers have to depend on the name alone, while each sign-in gets a token of its
    // own. The two identifiers of one user must also differ from each other.
    EXPECT_EQ(first.body["objectId"], second.body["objectId"]);
    EXPECT_EQ(first.body["openId"], second.body["openId"]);
    EXPECT_NE(first.body["token"], second.body["token"]);
    EXPECT_NE(first.body["openId"], other.body["openId"]);
    EXPECT_NE(first.body["objectId"], first.body["openId"]);
    EXPECT_EQ(other.body["name"], "小明");

    Reply profile = Get("/profile", first.body["token"]);
    ASSERT_EQ(profile.status, 200);
    EXPECT_EQ(profile.body["openId"], first.body["openId"]);
    EXPECT_EQ(profile.body["name"], "alice");
    EXPECT_EQ(Get("/profile", second.body["token"]).body["name"], "alice");  // both tokens stay good
}

// A request without a usable name, token or localId gets 400, while a token the service never gave
// out gets 401. That is why /play/check appears with both: with neither token nor localId it is a
// bad request, with an unknown token it is a refused one.
TEST_F(AccountServerTest, BadRequestsGetAnErrorStatusWithAJsonErrorAndTheServiceGoesOn) {
    Serve();
    struct Case {
        const char* path;
        const char* token;
        int status;
    };
    // One character over the limit: 65 are refused, and substr(1) below leaves 64, which are
    // accepted. That 200 also shows the service still answers after all the errors.
    const std::string longName(65, 'x');
    const Case cases[] = {
        {"/signin", "", 400},
        {"/signin?user=", "", 400},
        {"/signin?user=a%01b", "", 400},
        {"/signin?user=%FF%FE", "", 400},
        {"/signin?user=%C0%80", "", 400},  // an overlong NUL
        {"/profile", "", 401},
        {"/profile", "not-a-token", 401},
        {"/play/check", "", 400},
        {"/play/check?localId=", "", 400},
        {"/play/check", "not-a-token", 401},
        {"/play/leave?nothing=1", "", 400},
        {"/nowhere", "", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Reply r = Get(c.path, c.token);
        EXPECT_EQ(r.status, c.status);
        // An ASSERT, since looking up "error" in something other than an object could throw and
        // hide which path failed.
        ASSERT_TRUE(r.body.is_object());
        EXPECT_TRUE(r.body["error"].is_string());
    }
    EXPECT_EQ(Get("/signin?user=" + longName).status, 400);
    EXPECT_EQ(Get("/signin?user=" + longName.substr(1)).status, 200);
    // A header the service does not expect is no way in either.
    httplib::Headers odd{{"Authorization", "Basic abc"}};
    auto res = client->Get("/profile", odd);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
}

// Allowed are 10 minutes, or 600 s. The first check starts the count at 0 s, the next one 30 s
// later leaves 9.5 minutes, and the two silent hours add 60 s, which makes 90 s.
TEST_F(AccountServerTest, PlayTimeIsTheTimeBetweenChecksUntilTheDaysMinutesAreUsedUp) {
    Serve(R"({ "minutesPerDay": 10, "maxGapSeconds": 60 })");
    auto check = [&] { return Get("/play/check?localId=42"); };
    Reply r = check();
    EXPECT_EQ(r.body["code"], AccountServer::kMayPlay);
    EXPECT_EQ(r.body["remainingMinutes"], 10);

    now += std::chrono::seconds(30);
    r = check();
    EXPECT_EQ(r.body["code"], 500);
    EXPECT_DOUBLE_EQ(r.body["remainingMinutes"].get<double>(), 9.5);

    // A long silence counts as one stretch of at most maxGapSeconds.
    now += std::chrono::hours(2);
    check();
    EXPECT_DOUBLE_EQ(server->PlayedSeconds("local:42"), 90);

    // After leaving, the time until the next check is not play.
    Get("/play/leave?localId=42");
    now += std::chrono::seconds(50);
    check();
    EXPECT_DOUBLE_EQ(server->PlayedSeconds("local:42"), 90);

    // Nine more minutes take 90 s to 630 s. After the eighth round it is 570 s, so the limit is
    // crossed in the last one, and the remainder must read 0 and not -0.5.
    for (int i = 0; i < 9; ++i) {
        now += std::chrono::seconds(60);
        r = check();
    }
    EXPECT_EQ(r.body["code"], AccountServer::kTimeUsedUp);
    EXPECT_EQ(r.body["remainingMinutes"], 0);
    // Another player has a day of their own.
    EXPECT_EQ(Get("/play/check?localId=43").body["code"], 500);
}

TEST_F(AccountServerTest, TheAllowedHoursAndPerUserRulesDecideTheCode) {
    Serve(R"({ "allowedHours": ["11:00-13:00"],
               "users": { "kid": { "allowedHours": ["20:00-21:00"], "minutesPerDay": 0 },
                          "night": { "allowedHours": ["22:00-02:00"] } } })");
    const std::string kid = SignIn("kid"), night = SignIn("night"), adult = SignIn("adult");
    EXPECT_EQ(Get("/play/check", adult).body["code"], 500);
    // At noon kid is outside the hours and also has zero minutes. The hours are judged first, so
    // the code is kOutsideHours.
    EXPECT_EQ(Get("/play/check", kid).body["code"], AccountServer::kOutsideHours);
    EXPECT_EQ(Get("/play/check", night).body["code"], AccountServer::kOutsideHours);
    now = TodayAt(1, 30);
    EXPECT_EQ(Get("/play/check", night).body["code"], 500);  // the window runs over midnight
    EXPECT_EQ(Get("/play/check", adult).body["code"], AccountServer::kOutsideHours);
    now = TodayAt(20, 15);
    // Now inside 20:00-21:00, so the zero minutes decide, although kid has not played at all.
    EXPECT_EQ(Get("/play/check", kid).body["code"], AccountServer::kTimeUsedUp);
    EXPECT_EQ(Get("/play/check?localId=kid").body["code"],
              AccountServer::kTimeUsedUp);  // local ids match too
}

TEST_F(AccountServerTest, TheStateFileKeepsTokensAndTodaysPlayAcrossRestarts) {
    Testing::TempDir dir;
    const std::string state = (dir / "state.json").string();
    Serve("{}", state);
    const std::string token = SignIn("alice");
    Get("/play/check", token);
    now += std::chrono::seconds(40);
    Get("/play/check", token);
    // Destroyed by hand, because Serve builds the new server before its assignment destroys the
    // old one, and the two would overlap on one state file.
    server.reset();

    Serve("{}", state);
    EXPECT_EQ(Get("/profile", token).body["name"], "alice");
    // Signed-in players are counted under "user:" and the name, unlike the "local:" keys of
    // players known by localId. The 40 s were played before the restart.
    EXPECT_DOUBLE_EQ(server->PlayedSeconds("user:alice"), 40);

    dir.Write("state.json", "{ not json");
    // An unreadable state file stops the constructor; the server does not start over with an empty
    // state.
    EXPECT_THROW(AccountServer(AccountRules(), state), std::runtime_error);
}

// Each message has to name the file and the place of the mistake, down to the list index or the
// nested user. "25:00" is well formed but out of range, while "2a:00" is malformed, and the two
// get different messages.
TEST(AccountRulesTest, RuleFilesWithMistakesAreRefusedWithWhatIsWrong) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"[]", "expected a JSON object"},
        {"{ nope", "not JSON"},
        {R"({ "minutesPerDy": 5 })", "minutesPerDy: unknown rule"},
        {R"({ "minutesPerDay": -1 })", "minutesPerDay: expected a number"},
        {R"({ "minutesPerDay": "90" })", "minutesPerDay: expected a number"},
        {R"({ "allowedHours": "20:00-21:00" })", "allowedHours: expected a list"},
        {R"({ "allowedHours": ["25:00-26:00"] })", "allowedHours[0]: \"25:00\" is not a time of day"},
        {R"({ "allowedHours": ["20:00-2100"] })", "allowedHours[0]: expected \"HH:MM-HH:MM\""},
        {R"({ "allowedHours": ["2a:00-21:00"] })", "is not HH:MM"},
        {R"({ "maxGapSeconds": 0 })", "maxGapSeconds: expected a number of seconds above 0"},
        {R"({ "users": [] })", "users: expected an object"},
        {R"({ "users": { "a": 5 } })", "users.a: expected an object"},
        {R"({ "users": { "a": { "users": {} } } })", "users.a.users: unknown rule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            AccountRules::Parse(c.json, "r.json");
            // Reached when Parse returns normally, which means the faulty rules were taken.
            ADD_FAILURE() << "accepted";
        } catch (const Hollin::AccountRulesError& e) {
            EXPECT_THAT(e.what(), HasSubstr("r.json: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // A user's rules start from the defaults.
    AccountRules rules =
        AccountRules::Parse(R"({ "minutesPerDay": 30, "users": { "a": { "allowedHours": [] } } })");
    EXPECT_EQ(rules.For("a").minutesPerDay, 30);
    // There is no entry for b, so For answers with the top-level rules.
    EXPECT_EQ(rules.For("b").minutesPerDay, 30);
}

TEST(AccountServerProgramTest, HelpUsageAndBadRulesFiles) {
    auto help = Testing::RunProgram(HOLLIN_ACCOUNTSERVER, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.output, HasSubstr("/play/check"));
    EXPECT_THAT(help.output, HasSubstr("--rules FILE"));

    // "12x" starts with a valid number, so the whole argument has to be checked, not just its
    // leading digits. Wrong usage exits with 2, a bad rules file with 1.
    auto bad = Testing::RunProgram(HOLLIN_ACCOUNTSERVER, {"--port", "12x"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.output, HasSubstr("usage: hollin-accountserver"));

    Testing::TempDir dir;
    dir.Write("rules.json", R"({ "minutesPerDay": "lots" })");
    auto rules = Testing::RunProgram(HOLLIN_ACCOUNTSERVER, {"--rules", (dir / "rules.json").string()});
    EXPECT_EQ(rules.status, 1);
    EXPECT_THAT(rules.output, HasSubstr("rules.json: minutesPerDay: expected a number"));
}

}  // namespace
