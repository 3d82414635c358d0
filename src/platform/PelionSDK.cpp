#include "platform/PelionSDK.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>

#include <fmt/format.h>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "engine/ui/Button.h"
#include "platform/LocalAccountSdk.h"
#include "platform/NullAccountSdk.h"

namespace {

PelionSDK::SdkFactory& Factory() {
    static PelionSDK::SdkFactory factory;
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&factory, "PelionSDK", &PelionSDK::ResetForTests);
    return factory;
}

}  // namespace

void PelionSDK::Fields(Engine::FieldTable<PelionSDK>& f) {
    f.Add("gameIdentifier", &PelionSDK::gameIdentifier)
        .Add("clientToken", &PelionSDK::clientToken)
        .Add("serverURL", &PelionSDK::serverURL)
        .Add("useTimeLimit", &PelionSDK::useTimeLimit)
        .Add("usePaymentLimit", &PelionSDK::usePaymentLimit)
        .Add("showSwitchAccount", &PelionSDK::showSwitchAccount)
        .Add("usePelionLogin", &PelionSDK::usePelionLogin)
        .Add("userIdentifier", &PelionSDK::userIdentifier)
        .Add("sdkBtn", &PelionSDK::sdkBtn);
}

void PelionSDK::RegisterComponents() {
    Engine::RegisterComponent<PelionSDK>("PelionSDK");
}

void PelionSDK::SetSdkFactory(SdkFactory factory) {
    Factory() = std::move(factory);
}

std::shared_ptr<AccountSdk> PelionSDK::MakeDefaultSdk() {
    const Engine::Settings& settings = Engine::Settings::instance();
    const std::string url = settings.GetString("AccountServerUrl", "");
    if (url.empty()) return std::make_shared<NullAccountSdk>();
    LocalAccountSdk::Options options;
    options.serverUrl = url;
    options.presetUser = settings.GetString("AccountUser", "");
    return std::make_shared<LocalAccountSdk>(std::move(options));
}

void PelionSDK::ResetForTests() {
    Factory() = nullptr;
}

PelionSDK::PelionSDK() {
    // Credentials belong to the build, not to the code; a scene may still set its own.
    const Engine::Settings& settings = Engine::Settings::instance();
    gameIdentifier = settings.GetString("PelionGameIdentifier", kDefaultGameIdentifier);
    clientToken = settings.GetString("PelionClientToken", kDefaultClientToken);
    serverURL = settings.GetString("PelionServerURL", kDefaultServerURL);
}

void PelionSDK::Awake() {
    if (Engine::PlayerPrefs::HasKey(kAntiIdKey)) {
        userIdentifier = Engine::PlayerPrefs::GetString(kAntiIdKey);
    } else {
        // Reseeding the shared generator from the clock is what the identifier asks for, even though
        // every other user of the generator is reseeded with it.
        const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        Engine::Random::InitState(static_cast<std::uint32_t>(ticks));
        // The range includes negative numbers, so the identifier may be text such as "-42".
        userIdentifier = std::to_string(Engine::Random::Range(INT_MIN, INT_MAX));
        try {
            Engine::PlayerPrefs::SetString(kAntiIdKey, userIdentifier);
        } catch (const Engine::PlayerPrefsError& e) {
            // The identifier still serves this run; the next start makes another.
            Engine::Debug::LogError(std::string("PelionSDK: cannot store the local identifier: ") + e.what());
        }
    }
    if (Engine::GameObject* button = sdkBtn.get()) {
        button->SetActive(true);
        if (auto* b = button->GetComponent<Engine::Button>()) {
            // The button may outlive the component, so the listener asks the Ref at each click and
            // does nothing when it is empty.
            Engine::Ref<PelionSDK> self(this);
            b->onClick().Add([self] {
                if (PelionSDK* sdk = self.get()) sdk->onClicksdk();
            });
        }
    }
    // InitAnti uses m_sdk unchecked, so the SDK has to exist before the coroutine starts.
    InitPelionSdk();
    StartCoroutine(InitAnti());
}

void PelionSDK::OnDestroy() {
    // Leaving the game goes through m_sdk, so it comes before the reset. A sign-in still waiting
    // holds its own reference.
    StopAnti();
    m_sdk.reset();
}

void PelionSDK::onClicksdk() {
    StartCoroutine(InitAnti());
}

void PelionSDK::InitPelionSdk() {
    SdkFactory& factory = Factory();
    m_sdk = factory ? factory() : MakeDefaultSdk();
    // A factory may return null; with this fallback m_sdk is non-null from here until OnDestroy.
    if (!m_sdk) m_sdk = std::make_shared<NullAccountSdk>();
    m_sdk->Init(gameIdentifier, clientToken, serverURL, AccountRegion::ChineseMainland);
}

Engine::Routine PelionSDK::InitAnti() {
    Engine::Ref<PelionSDK> self(this);
    m_sdk->InitLimits(
        gameIdentifier, useTimeLimit, usePaymentLimit, showSwitchAccount,
        [self](int code) {
            if (PelionSDK* sdk = self.get()) sdk->OnAntiMessage(code);
        },
        [](const std::string&) {});
    co_await Engine::WaitForSeconds(1);
    StartCoroutine(OnLoginClicked());
    StartAnti();
}

void PelionSDK::StartAnti() {
    // Both identity fields are read here, so callers set them first. The SDK is told whom it
    // limits before play begins.
    m_sdk->StartLimits(usePelionLogin, userIdentifier);
    m_sdk->EnterGame();
}

void PelionSDK::StopAnti() {
    // m_sdk is null if the component is destroyed before Awake has run.
    if (m_sdk) m_sdk->LeaveGame();
}

void PelionSDK::OnAntiMessage(int code) {
    if (code != 500) return;
    m_sdk->EnterGame();
    if (Engine::GameObject* button = sdkBtn.get()) button->SetActive(false);
    Engine::Debug::Log("玩家登录后判断当前玩家可以进行游戏");
}

Engine::Routine PelionSDK::OnLoginClicked() {
    // Keeps the SDK alive for the waits even if the component lets go of it meanwhile.
    std::shared_ptr<AccountSdk> sdk = m_sdk;
    bool signedIn = false;
    // C++ forbids co_await inside a catch handler, so the failure is carried out of the try block
    // and the dialog is awaited further down.
    std::exception_ptr failure;
    try {
        co_await sdk->GetAccessToken();
        Engine::Debug::Log("已登录");
        AccountProfile profile = co_await sdk->GetProfile();
        userIdentifier = profile.openId;
        usePelionLogin = true;
        StartAnti();
        // Reached only if the token, the profile and StartAnti all went through; an exception from
        // one of them leads on to the dialog.
        signedIn = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (signedIn) co_return;

    try {
        // Throwing it again is how the text is recovered from the exception_ptr.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        Engine::Debug::Log(e.what());
    } catch (...) {
        Engine::Debug::Log("unknown failure");
    }
    Engine::Debug::Log("当前未登录");

    AccountUser user;
    try {
        user = co_await sdk->LoginWithUI();
    } catch (const AccountSdkError& e) {
        // Cancel in LocalAccountSdk's dialog, for example, arrives here as code 1. After logging,
        // the rethrow ends the coroutine before the lines below change the identity.
        Engine::Debug::Log(fmt::format("Login Error:{0} message:{1}", e.code(), e.message()));
        throw;
    } catch (const std::exception& e) {
        Engine::Debug::Log(fmt::format("Login Error:{0}", e.what()));
        throw;
    } catch (...) {
        Engine::Debug::Log("Login Error:unknown failure");
        throw;
    }
    userIdentifier = user.objectId;
    Engine::Debug::Log(fmt::format("login Success:{0}", user.ToString()));
    usePelionLogin = true;
    StartAnti();
}
