/*
 * Drives LocalAccountSdk against a running AccountServer, a server with canned answers and a port
 * where nothing listens, partly by direct calls and partly through the PelionSDK component.
 * Answers arrive over several frames, so a test starts something, steps the player until a task is
 * done or a code has come, and then looks at what was recorded. The limits module reports into
 * `codes` and `errors`, and `clockSeconds` moves the server's time without waiting. The server has
 * to outlive the SDK, which may still report to it while being destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AccountServer.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "platform/LocalAccountDialog.h"
#include "platform/LocalAccountSdk.h"
#include "platform/PlatformTestSupport.h"

using Hollin::AccountRules;
using Hollin::AccountServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Logged when a limits check allows play. The frame it lands in depends on how fast the service
// answers, so SignInLines takes it out before lines are compared by position.
constexpr const char* kMayPlayLog = "玩家登录后判断当前玩家可以进行游戏";

std::chrono::system_clock::time_point TodayAtNoon() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    // With -1 mktime decides itself whether daylight saving applies at noon.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// A server that answers every request with the same status and body.
class CannedServer {
public:
    CannedServer(int status, std::string body, std::chrono::milliseconds delay = {}) {
        m_server.set_keep_alive_max_count(1);  // so that stopping never waits for an idle connection
        // Status, body and delay are captured by value, because requests come in after the
        // constructor's parameters are gone. The delay holds up the server's thread and not the
        // test's.
        m_server.Get(".*", [status, body, delay](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(delay);
            res.status = status;
            res.set_content(body, "application/json");
        });
        // Bound here and not in the thread, so that the port is known to url() as soon as the
        // constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits for the listen loop to run. A stop() that came before it could be missed, and the
        // join in the destructor would then not return.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CannedServer() {
        // stop() makes listen_after_bind return, which lets the thread end. The join must follow,
        // since destroying a thread that is still joinable terminates the program.
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// An address where nothing listens: a port the system gave out, bound but never listened on, and
// closed again.
std::string DeadUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still 0 here, which asks the system for a free port. getsockname then writes the
    // chosen one back into addr, in network byte order, hence the ntohs below.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

class LocalAccountSdkTest : public Testing::PelionTest {
protected:
    void TearDown() override {
        // The SDK goes first for two reasons: its destruction can still send a message to the
        // server, and its callbacks write to `codes` and `errors`, which are declared after it and
        // would otherwise be destroyed before it.
        sdk.reset();
        PelionTest::TearDown();
        server.reset();
    }

    void Serve(const std::string& rules = "{}") {
        server = std::make_unique<AccountServer>(AccountRules::Parse(rules));
        // The offset is added to noon, so a test's time starts at 12:00 whatever the hour it runs
        // at, and 70 means 12:01:10.
        server->SetClock([this] { return TodayAtNoon() + std::chrono::seconds(clockSeconds.load()); });
        server->Start();
    }

    // The game's settings name the service (and, for runs without a player, the user).
    void Configure(const std::string& url, const std::string& user) {
        // Written before StartPlayer, so that the player starts with these settings.
        dir.Write("package/settings.json",
                  nlohmann::json{{"AccountServerUrl", url}, {"AccountUser", user}}.dump());
        StartPlayer();
    }

    // An SDK of our own, with its limits module reporting into `codes` and `errors`.
    void MakeSdk(const std::string& url, const std::string& presetUser = "", bool useTimeLimit = true) {
        // Init comes before InitLimits, as in the component. With an empty presetUser, LoginWithUI
        // opens the dialog; with a name it signs in without one.
        LocalAccountSdk::Options options;
        options.serverUrl = url;
        options.presetUser = presetUser;
        sdk = std::make_unique<LocalAccountSdk>(options);
        sdk->Init("id", "token", "url", AccountRegion::ChineseMainland);
        sdk->InitLimits(
            "id", useTimeLimit, false, false, [this](int code) { codes.push_back(code); },
            [this](const std::string& text) { errors.push_back(text); });
    }

    static std::vector<std::string> SignInLines(const Testing::LogCapture& log) {
        std::vector<std::string> lines = InfoLines(log);
        // Removes each equal line, however often the message came.
        std::erase(lines, std::string(kMayPlayLog));
        return lines;
    }

    template <class T>
    bool Wait(const AccountTask<T>& task) {
        // A failed task is done as well, so a caller still has to ask succeeded() afterwards.
        return StepUntil([&] { return task.done(); });
    }

    static int SdkErrorCode(const std::exception_ptr& e) {
        try {
            // Rethrowing is the way to learn the type behind an exception_ptr. It must not be
            // null, so callers check that the task failed first. Errors that are not an
            // AccountSdkError give -1.
            std::rethrow_exception(e);
        } catch (const AccountSdkError& error) {
            return error.code();
        } catch (...) {
        }
        return -1;
    }

    // Atomic because the server reads it through its clock while serving requests on another
    // thread, as the test writes it.
    std::atomic<long> clockSeconds{0};
    std::unique_ptr<AccountServer> server;
    std::unique_ptr<LocalAccountSdk> sdk;
    std::vector<int> codes;
    std::vector<std::string> errors;
};

TEST_F(LocalAccountSdkTest, PelionSDKSignsInAtTheServiceAndTheNextStartUsesTheStoredSignIn) {
    Serve();
    Configure(server->baseUrl(), "alice");
    Testing::LogCapture log;
    BuildScene();
    ASSERT_TRUE(StepUntil([&] { return !button->activeSelf() && pelion->usePelionLogin; }));
    EXPECT_THAT(InfoLines(log), Contains(kMayPlayLog));
    // The local identifier may already play: that message comes whenever the service answers.
    const auto lines = SignInLines(log);
    // Guards the two index accesses that follow. The success lines are searched for instead, since
    // their text holds identifiers the test does not know beforehand.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "account error 4: no stored sign-in");
    EXPECT_EQ(lines[1], "当前未登录");
    EXPECT_THAT(lines, Contains(StartsWith(R"(login Success:{"objectId":")")));
    EXPECT_THAT(lines, Contains(HasSubstr(R"("name":"alice"})")));

    // The stored token is looked for in both the text and the trace of each log entry, as it is
    // enough by itself to open the profile below.
    const std::string token = Engine::PlayerPrefs::GetString(LocalAccountSdk::kTokenKey);
    ASSERT_EQ(token.size(), 32u);
    for (const auto& e : log.entries())
        EXPECT_THAT(e.text + e.trace, ::testing::Not(HasSubstr(token)));

    // Asks the service directly with the stored token, to learn the openId that the component must
    // show after the restart. A stored sign-in uses the openId from the profile, an interactive
    // one the objectId.
    httplib::Client client("127.0.0.1", server->port());
    auto profile = client.Get("/profile", httplib::Headers{{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(profile);
    const std::string openId = nlohmann::json::parse(profile->body)["openId"];

    Testing::LogCapture second;
    Restart();
    ASSERT_TRUE(StepUntil([&] { return pelion->usePelionLogin && !button->activeSelf(); }));
    EXPECT_EQ(pelion->userIdentifier, openId);
    EXPECT_THAT(InfoLines(second), Contains("已登录"));
    EXPECT_THAT(InfoLines(second), ::testing::Not(Contains("当前未登录")));
}

TEST_F(LocalAccountSdkTest, TheLimitsSay500WhileTimeRemainsAndAnotherCodeOnceTheDayIsUsedUp) {
    // One minute a day is 60 s: a check at 50 s still finds time left, the one at 70 s does not.
    // For kid the server's noon lies outside 20:00-21:00.
    Serve(R"({ "minutesPerDay": 1, "users": { "kid": { "allowedHours": ["20:00-21:00"] } } })");
    MakeSdk(server->baseUrl());
    sdk->StartLimits(false, "42");
    sdk->EnterGame();
    ASSERT_TRUE(StepUntil([&] { return codes.size() == 1; }));
    EXPECT_EQ(codes[0], 500);

    // The next check comes after five seconds of play and finds time left: nothing new to say.
    clockSeconds = 50;
    // 150 frames of 1/30 s are five seconds, and one more makes sure that rounding does not keep
    // the check from being due.
    Steps(5 * 30 + 1);
    ASSERT_TRUE(StepUntil([&] { return server->PlayedSeconds("local:42") == 50; }));
    // The server has counted the check, but its answer may still be on the way. Two more frames
    // give a wrongly repeated 500 the chance to show up in `codes`.
    Steps(2);
    EXPECT_THAT(codes, ElementsAre(500));

    clockSeconds = 70;
    Steps(5 * 30 + 1);
    ASSERT_TRUE(StepUntil([&] { return codes.size() == 2; }));
    EXPECT_EQ(codes[1], AccountServer::kTimeUsedUp);

    // Another player, outside their hours, hears that at once.
    sdk->StartLimits(false, "kid");
    sdk->EnterGame();
    ASSERT_TRUE(StepUntil([&] { return codes.size() == 3; }));
    EXPECT_EQ(codes[2], AccountServer::kOutsideHours);
    EXPECT_TRUE(errors.empty());

    // Going away ends the play at the service, even as the SDK is destroyed.
    clockSeconds = 80;
    sdk->LeaveGame();
    sdk.reset();
    // kid's first check came at 70 s and the leave at 80 s, which makes 10 s. No frame runs
    // between the reset and this line, so the message must have reached the service by the time
    // the destructor returns.
    EXPECT_DOUBLE_EQ(server->PlayedSeconds("local:kid"), 10);
}

// A service slower than the SDK's patience: the sign-in fails with the timeout after that long, and
// the frames go on at their pace while it waits.
TEST_F(LocalAccountSdkTest, ASlowServiceTimesOutWithoutHoldingUpTheFrames) {
    CannedServer slow(200, R"({"token": "t", "objectId": "o", "name": "n"})",
                      std::chrono::milliseconds(1500));
    LocalAccountSdk::Options options;
    options.serverUrl = slow.url();
    options.presetUser = "alice";
    // The timeout of 300 ms is well below the 1500 ms the service takes. The limit of 1.4 s
    // further down therefore tells a sign-in that gave up from one that waited for the answer.
    options.timeoutMs = 300;
    sdk = std::make_unique<LocalAccountSdk>(options);
    sdk->Init("id", "token", "url", AccountRegion::ChineseMainland);
    const auto start = std::chrono::steady_clock::now();
    AccountTask<AccountUser> login = sdk->LoginWithUI();
    double slowestStep = 0;
    int frames = 0;
    // The five seconds are a way out: a sign-in that never ends fails the ASSERT below and does
    // not hang the test.
    while (!login.done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        const auto before = std::chrono::steady_clock::now();
        // Stepped by hand and not through StepUntil, so that each frame can be timed. A blocking
        // request would show as one step of about 300 ms, above the 100 ms allowed.
        player->Step(1.0f / 30);
        slowestStep = std::max(
            slowestStep, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(login.done());
    ASSERT_TRUE(login.error());
    EXPECT_LT(waited, 1.4);       // given up before the service answered
    EXPECT_GT(frames, 10);        // frames ran meanwhile
    EXPECT_LT(slowestStep, 0.1);  // and none of them waited for the network
}

TEST_F(LocalAccountSdkTest, WithoutTheTimeLimitEnteringPlayIsAnswered500WithoutTheService) {
    // With the limit off, the address does not matter, so one where nothing listens is used. The
    // second EnterGame must not bring a second 500.
    MakeSdk(DeadUrl(), "", false);
    sdk->StartLimits(false, "42");
    sdk->EnterGame();
    sdk->EnterGame();
    Steps(2);
    EXPECT_THAT(codes, ElementsAre(500));
    // Ten seconds of frames, twice the interval between checks, have to pass without another code.
    Steps(10 * 30);
    EXPECT_THAT(codes, ElementsAre(500));
    EXPECT_TRUE(errors.empty());
}

TEST_F(LocalAccountSdkTest, TheDialogSignsInWithTheTypedNameAndCancelFailsWithTheSdksError) {
    Serve();
    MakeSdk(server->baseUrl());
    AccountTask<AccountUser> login = sdk->LoginWithUI();
    Steps(1);
    Engine::GameObject* dialog = Engine::GameObject::Find(LocalAccountDialog::kObjectName);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->transform()->Find("Panel/User")->gameObject()->GetComponent<Engine::InputField>();
    auto* ok = dialog->transform()->Find("Panel/OK")->gameObject()->GetComponent<Engine::Button>();
    auto* status = dialog->transform()->Find("Panel/Status")->gameObject()->GetComponent<Engine::Text>();
    ASSERT_TRUE(field && ok && status);
    // Over the game, in a canvas of its own, hanging from the top of the screen.
    auto* canvas = dialog->GetComponent<Engine::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->isRootCanvas());
    auto* panel = dynamic_cast<Engine::RectTransform*>(dialog->transform()->Find("Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->anchorMin().y, 1);
    EXPECT_EQ(panel->anchorMax().y, 1);

    ok->Press();  // nothing typed yet
    Steps(2);
    // An empty name is answered in the dialog itself, and the task stays open for another try.
    EXPECT_FALSE(login.done());
    EXPECT_THAT(status->text(), HasSubstr("Enter a user name"));

    // Spaces around the name are cut off before it is sent: the user signed in below is "bob".
    field->SetText("  bob ");
    ok->Press();
    ASSERT_TRUE(Wait(login));
    ASSERT_TRUE(login.succeeded());
    EXPECT_EQ(login.value().name, "bob");
    // The sign-in can be done before the dialog's object is gone, so one more frame passes before
    // looking for it.
    Steps(1);
    EXPECT_EQ(Engine::GameObject::Find(LocalAccountDialog::kObjectName), nullptr);

    AccountTask<AccountUser> again = sdk->LoginWithUI();
    AccountTask<AccountUser> same = sdk->LoginWithUI();  // shares the open dialog
    Steps(1);
    dialog = Engine::GameObject::Find(LocalAccountDialog::kObjectName);
    ASSERT_NE(dialog, nullptr);
    // One press has to end both tasks, since the second LoginWithUI joined the dialog of the
    // first.
    dialog->transform()->Find("Panel/Cancel")->gameObject()->GetComponent<Engine::Button>()->Press();
    Steps(2);
    ASSERT_TRUE(again.failed());
    ASSERT_TRUE(same.failed());
    EXPECT_EQ(SdkErrorCode(again.error()), LocalAccountSdk::kCancelled);
    Steps(1);
    EXPECT_EQ(Engine::GameObject::Find(LocalAccountDialog::kObjectName), nullptr);
    // The earlier sign-in stays stored.
    EXPECT_FALSE(Engine::PlayerPrefs::GetString(LocalAccountSdk::kTokenKey).empty());
}

TEST_F(LocalAccountSdkTest, AStoredSignInTheServiceNoLongerKnowsIsForgottenAndAskedForAgain) {
    Serve();
    Configure(server->baseUrl(), "alice");
    // Has the 32 characters of a real token, but this server never gave it out. It is stored
    // before BuildScene, so that the component finds it at its first sign-in.
    Engine::PlayerPrefs::SetString(LocalAccountSdk::kTokenKey, "0123456789abcdef0123456789abcdef");
    Testing::LogCapture log;
    BuildScene();
    ASSERT_TRUE(StepUntil([&] { return pelion->usePelionLogin; }));
    const auto lines = SignInLines(log);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "已登录");
    // The 401 makes the SDK drop the stored token. The component then falls back to the
    // interactive sign-in, which the preset user alice completes without a dialog, and a new token
    // takes the old one's place.
    EXPECT_EQ(lines[1], "account error 2: the account service does not know the stored sign-in (HTTP 401)");
    EXPECT_EQ(lines[2], "当前未登录");
    EXPECT_THAT(lines[3], StartsWith("login Success:"));
    EXPECT_NE(Engine::PlayerPrefs::GetString(LocalAccountSdk::kTokenKey), "0123456789abcdef0123456789abcdef");
}

TEST_F(LocalAccountSdkTest, AServiceThatIsDownOrAnswersGarbageFailsTheSignInAndKeepsTheButton) {
    struct Case {
        const char* name;
        int status;  // 0: nothing listens
        std::string body;
        bool storedToken;
        // Compared as beginnings, because some messages go on with a port that changes from run to
        // run. With a stored token the profile is asked for first, so "not JSON" fails twice and
        // has one line more.
        std::vector<std::string> lines;  // the first info lines, up to the sign-in's error
    };
    const Case cases[] = {
        {"down",
         0,
         "",
         false,
         {"account error 4: no stored sign-in", "当前未登录", "Login Error:http://127.0.0.1:"}},
        {"not JSON",
         200,
         "<html>hello</html>",
         true,
         {"已登录", "account service: unreadable answer to the profile: not JSON", "当前未登录",
          "Login Error:account service: unreadable answer to the sign-in: not JSON"}},
        {"not an object",
         200,
         "[1, 2]",
         false,
         {"account error 4: no stored sign-in", "当前未登录",
          "Login Error:account service: unreadable answer to the sign-in: not a JSON object"}},
        {"wrong types",
         200,
         R"({"token": 5, "objectId": [], "name": null})",
         false,
         {"account error 4: no stored sign-in", "当前未登录",
          "Login Error:account service: unreadable answer to the sign-in: no text \"token\""}},
        {"too long",
         200,
         std::string(70000, ' '),
         false,
         {"account error 4: no stored sign-in", "当前未登录",
          "Login Error:account service: unreadable answer to "}},
        {"server error",
         503,
         R"({"error": "busy"})",
         false,
         {"account error 4: no stored sign-in", "当前未登录", "Login Error:http://127.0.0.1:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CannedServer> canned;
        // Declared outside the `if` so that the server lives to the end of the round, past the
        // reset of the player that talks to it.
        if (c.status) canned = std::make_unique<CannedServer>(c.status, c.body);
        Configure(canned ? canned->url() : DeadUrl(), "alice");
        if (c.storedToken) {
            Engine::PlayerPrefs::SetString(LocalAccountSdk::kTokenKey, "feedface");
        } else {
            // An earlier round may have left its token in the preferences, and this round would
            // then start with "已登录".
            Engine::PlayerPrefs::DeleteKey(LocalAccountSdk::kTokenKey);
        }
        Testing::LogCapture log;
        BuildScene();
        ASSERT_TRUE(StepUntil([&] { return log.Contains(Engine::LogType::Log, "Login Error:"); }));
        // The routine still has to end with its exception after logging the error, which these
        // frames allow for.
        Steps(3);
        const auto lines = InfoLines(log);
        // The full list is compared, not SignInLines, so a message that play is allowed would fail
        // the count. The ASSERT also keeps the index into c.lines within range.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_THAT(lines[i], StartsWith(c.lines[i]));
        EXPECT_TRUE(button->activeSelf());
        EXPECT_TRUE(log.Contains(Engine::LogType::Exception, ""));
        EXPECT_FALSE(pelion->usePelionLogin);
        // The limits' checks fail too, quietly for the game, and frames go on.
        Steps(6 * 30);
        // The player goes before the preferences are closed, and both before the next Configure
        // starts a new player.
        player.reset();
        Engine::PlayerPrefs::Close();
    }
}

}  // namespace
