/*
 * Checks the PelionSDK component by itself, with a scripted SDK that records the calls it gets and
 * gives the answers a test has set. On waking, the component initialises the SDK and its limits,
 * waits a second, and then tries the stored sign-in before the interactive one. Frames are 1/30 s,
 * so answers have to be scripted before about the thirtieth step. The outcome is read from the
 * order of the calls, the log, the button and userIdentifier.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "platform/NullAccountSdk.h"
#include "platform/PlatformTestSupport.h"
#include "platform/ScriptedAccountSdk.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char* kMayPlayLog = "玩家登录后判断当前玩家可以进行游戏";

class PelionSDKTest : public Testing::PelionTest {
protected:
    void SetUp() override {
        PelionTest::SetUp();
        sdk = std::make_shared<ScriptedAccountSdk>();
        // The factory hands out the same object each time, so its calls add up over a Restart
        // until ClearCalls. It has to be set before BuildScene wakes the component.
        PelionSDK::SetSdkFactory([this] { return sdk; });
    }
    void TearDown() override {
        PelionTest::TearDown();
        sdk.reset();
    }

    std::string LocalId() const { return Engine::PlayerPrefs::GetString(PelionSDK::kAntiIdKey); }

    std::shared_ptr<ScriptedAccountSdk> sdk;
};

std::exception_ptr Failure(const char* text) {
    // A plain runtime_error, not an AccountSdkError, so the component has a text to log but no
    // code.
    return std::make_exception_ptr(std::runtime_error(text));
}

TEST_F(PelionSDKTest, FirstStartMakesAndStoresTheLocalIdentifierAndLaterStartsReuseIt) {
    ASSERT_FALSE(Engine::PlayerPrefs::HasKey(PelionSDK::kAntiIdKey));
    BuildScene();
    const std::string id = LocalId();
    ASSERT_FALSE(id.empty());
    std::size_t used = 0;
    // `used` tells how far stoll read: equal to the size, it means nothing trails the number. The
    // round trip through to_string then rules out leading zeros, spaces and a plus sign.
    const long long value = std::stoll(id, &used);
    EXPECT_EQ(used, id.size());
    EXPECT_EQ(std::to_string(value), id);  // plain decimal text
    EXPECT_GE(value, INT32_MIN);
    // The upper bound is exclusive, so INT32_MAX itself does not count as an identifier.
    EXPECT_LT(value, INT32_MAX);
    EXPECT_EQ(pelion->userIdentifier, id);

    Restart();
    EXPECT_EQ(pelion->userIdentifier, id);
    EXPECT_EQ(LocalId(), id);
}

TEST_F(PelionSDKTest, WakeUpInitialisesTheSdkWithTheCredentialsAndTheLimitsASecondBeforeSigningIn) {
    BuildScene();
    EXPECT_TRUE(button->activeSelf());
    EXPECT_THAT(sdk->calls(), ElementsAre("Init(q4wz7rbm2hv9tyk3cx,Rb8Kq2Wm5Zt9Lx3Hv7Nc1Pd6Fs4Yg0Jk8Qe2Tu5A,"
                                          "Hd3Wq9Kz2Lm8Rt5Vx7Bn4Pc6Fy1Gs0Jj,ChineseMainland)",
                                          "InitLimits(q4wz7rbm2hv9tyk3cx,true,false,false)"));
    // 29 frames are about 0.97 s, just short of the second. Two more make 31/30 s, which passes it
    // even with rounding.
    Steps(29);  // 29/30 s
    EXPECT_EQ(sdk->Count("GetAccessToken"), 0);
    Steps(2);
    EXPECT_EQ(sdk->Count("GetAccessToken"), 1);
    EXPECT_EQ(sdk->Count("StartLimits(false," + LocalId() + ")"), 1);
}

TEST_F(PelionSDKTest, CredentialsComeFromTheBuildSettingsAndAreNeverLogged) {
    dir.Write("package/settings.json",
              R"({ "PelionGameIdentifier": "gid000000000000001", "PelionClientToken": "ctok-secret",
                   "PelionServerURL": "surl-secret" })");
    Testing::LogCapture log;
    StartPlayer();
    // Both sign-ins are made to fail, so that the lines written for errors are searched for the
    // credentials too.
    sdk->ScriptAccessToken(Failure("nothing stored"));
    sdk->ScriptLogin(std::make_exception_ptr(AccountSdkError(9, "no")));
    BuildScene();
    Steps(40);
    EXPECT_EQ(sdk->calls()[0], "Init(gid000000000000001,ctok-secret,surl-secret,ChineseMainland)");
    EXPECT_EQ(sdk->calls()[1], "InitLimits(gid000000000000001,true,false,false)");
    for (const auto& e : log.entries()) {
        EXPECT_THAT(e.text, ::testing::Not(HasSubstr("ctok-secret")));
        EXPECT_THAT(e.text, ::testing::Not(HasSubstr("surl-secret")));
        EXPECT_THAT(e.text, ::testing::Not(HasSubstr("gid000000000000001")));
    }
}

TEST_F(PelionSDKTest, AStoredSignInStartsTheLimitsLocallyFirstThenUnderTheOpenId) {
    sdk->ScriptAccessToken(AccountAccessToken{"tok"});
    sdk->ScriptProfile(AccountProfile{"open-7", "alice"});
    Testing::LogCapture log;
    BuildScene();
    const std::string id = LocalId();
    Steps(40);
    // Play is limited under the local identifier while the profile is still being fetched, and the
    // limits start again once the openId is known. The first argument of StartLimits is false for
    // the local identifier and true for the account's.
    EXPECT_THAT(sdk->calls(),
                ElementsAre(::testing::StartsWith("Init("), "InitLimits(q4wz7rbm2hv9tyk3cx,true,false,false)",
                            "GetAccessToken", "StartLimits(false," + id + ")", "EnterGame", "GetProfile",
                            "StartLimits(true,open-7)", "EnterGame"));
    EXPECT_THAT(InfoLines(log), ElementsAre("已登录"));
    EXPECT_EQ(pelion->userIdentifier, "open-7");
    EXPECT_TRUE(pelion->usePelionLogin);
    EXPECT_EQ(sdk->Count("LoginWithUI"), 0);
}

TEST_F(PelionSDKTest, OnlyCode500HidesTheButton) {
    struct Case {
        int code;
        bool hidden;
    };
    for (const Case c :
         {Case{500, true}, Case{1030, false}, Case{0, false}, Case{-500, false}, Case{501, false}}) {
        SCOPED_TRACE(c.code);
        // A new start for each code, because a 500 hides the button and would spoil the next
        // round.
        Restart();
        Steps(40);
        // The sign-in has already called EnterGame during these frames. Clearing the list means
        // the count below covers what the message itself causes.
        sdk->ClearCalls();
        Testing::LogCapture log;
        // The handler runs inside this call, so the checks follow without another frame.
        sdk->SendMessage(c.code);
        EXPECT_EQ(button->activeSelf(), !c.hidden);
        EXPECT_EQ(log.Contains(Engine::LogType::Log, kMayPlayLog), c.hidden);
        EXPECT_EQ(sdk->Count("EnterGame"), c.hidden ? 1 : 0);
    }
}

TEST_F(PelionSDKTest, TheButtonRunsTheLimitsInitialisationTheWaitAndTheSignInAgain) {
    sdk->ScriptAccessToken(Failure("nothing stored"));
    sdk->ScriptLogin(std::make_exception_ptr(AccountSdkError(1, "cancelled")));
    BuildScene();
    Steps(40);
    sdk->ClearCalls();

    sdk->ScriptAccessToken(AccountAccessToken{"tok"});
    sdk->ScriptProfile(AccountProfile{"open-9", "bob"});
    button->GetComponent<Engine::Button>()->Press();
    // The press sets up the limits module anew but does not call Init a second time. Nothing else
    // may happen until the second has passed: 29 frames are too few, 39 are enough.
    EXPECT_THAT(sdk->calls(), ElementsAre("InitLimits(q4wz7rbm2hv9tyk3cx,true,false,false)"));
    Steps(29);
    EXPECT_EQ(sdk->calls().size(), 1u);  // still waiting out the second
    Steps(10);
    EXPECT_THAT(sdk->calls(), ElementsAre("InitLimits(q4wz7rbm2hv9tyk3cx,true,false,false)", "GetAccessToken",
                                          "StartLimits(false," + LocalId() + ")", "EnterGame", "GetProfile",
                                          "StartLimits(true,open-9)", "EnterGame"));

    // The new limits module's handler is the component's as well.
    sdk->SendMessage(500);
    EXPECT_FALSE(button->activeSelf());
}

TEST_F(PelionSDKTest, AFailedInteractiveSignInLogsTheErrorAndKeepsTheButtonAndTheLocalLimits) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        const char* logged;
    };
    const Case cases[] = {
        {"sdk error", std::make_exception_ptr(AccountSdkError(7, "denied")), "Login Error:7 message:denied"},
        {"other failure", Failure("network down"), "Login Error:network down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Testing::LogCapture log;
        sdk->ClearCalls();
        sdk->ScriptAccessToken(Failure("no stored sign-in here"));
        // No result is scripted for the interactive sign-in, so its task stays open after these
        // frames and the test can fail it by hand below.
        Steps(31);
        // The interactive sign-in is asked for and waits for the player.
        ASSERT_EQ(sdk->Count("LoginWithUI"), 1);
        sdk->loginTasks().back().Fail(c.failure);
        Steps(3);

        // An AccountSdkError is logged with its code and message, another exception with its text
        // alone.
        EXPECT_THAT(InfoLines(log), ElementsAre("no stored sign-in here", "当前未登录", c.logged));
        // The failure ends the routine as an error the engine reports.
        EXPECT_TRUE(log.Contains(Engine::LogType::Exception, ""));
        EXPECT_TRUE(button->activeSelf());
        // One StartLimits in all, and the next line shows it was the local one: a failed sign-in
        // leaves the limits as they were.
        EXPECT_EQ(sdk->Count("StartLimits"), 1);
        EXPECT_EQ(sdk->Count("StartLimits(false," + LocalId() + ")"), 1);
        EXPECT_FALSE(pelion->usePelionLogin);
    }
}

TEST_F(PelionSDKTest, AnInteractiveSignInLogsTheUserAndRestartsTheLimitsUnderItsObjectId) {
    // A stored token exists but its profile cannot be read, so "已登录" is logged before the
    // component falls back to the interactive sign-in.
    sdk->ScriptAccessToken(AccountAccessToken{"expired"});
    sdk->ScriptProfile(Failure("the profile is gone"));
    sdk->ScriptLogin(AccountUser{"obj-3", "carol"});
    Testing::LogCapture log;
    BuildScene();
    Steps(40);
    EXPECT_THAT(InfoLines(log), ElementsAre("已登录", "the profile is gone", "当前未登录",
                                            R"(login Success:{"objectId":"obj-3","name":"carol"})"));
    EXPECT_EQ(sdk->calls().back(), "EnterGame");
    // The account now counts under the objectId from the sign-in, since no profile gave an openId.
    EXPECT_EQ(sdk->calls()[sdk->calls().size() - 2], "StartLimits(true,obj-3)");
    EXPECT_EQ(pelion->userIdentifier, "obj-3");
}

TEST_F(PelionSDKTest, DestroyingTheComponentLeavesPlayAndLateMessagesAreIgnored) {
    BuildScene();
    Steps(40);
    Engine::Object::Destroy(pelion->gameObject());
    // Destroy takes effect as the frame runs, and LeaveGame comes with it.
    Steps(1);
    EXPECT_EQ(sdk->calls().back(), "LeaveGame");
    sdk->SendMessage(500);  // the handler outlived the component
    // The button is an object of its own and still there to ask. A handler that acted on the 500
    // would have hidden it.
    EXPECT_TRUE(button->activeSelf());
}

TEST_F(PelionSDKTest, WithoutAnAccountServiceTheNullSdkSaysSoOnceAndSignInFails) {
    // Drops the factory from SetUp. With no service configured either, the component ends up with
    // NullAccountSdk.
    PelionSDK::ResetForTests();
    Testing::LogCapture log;
    BuildScene();
    Steps(40);
    int warnings = 0;
    for (const auto& e : log.entries())
        warnings += e.type == Engine::LogType::Warning && e.text == NullAccountSdk::kLogText;
    // The stored and the interactive sign-in both fail with error 3 below, yet the warning may
    // come just once.
    EXPECT_EQ(warnings, 1);
    EXPECT_THAT(InfoLines(log), ElementsAre("account error 3: no account service is configured", "当前未登录",
                                            "Login Error:3 message:no account service is configured"));
    EXPECT_TRUE(button->activeSelf());
}

}  // namespace
