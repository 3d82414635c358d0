#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "platform/AccountSdk.h"

// Connects the game to the platform account SDK: at wake-up it makes (or reuses) the player's local
// identifier, initialises the SDK, and then, a second later, starts the play-time limits and the
// sign-in (silent when the platform holds one, through the SDK's dialog otherwise); once signed in
// the limits follow the platform identity. The SDK's message 500 (the player may play) hides
// `sdkBtn`; the button, which calls onClicksdk, starts the whole sign-in again. Play ends when the
// component is destroyed.
//
// The three credentials default to the build settings PelionGameIdentifier, PelionClientToken and
// PelionServerURL; they are never written to the log. The SDK is the local development account
// service when the setting AccountServerUrl names one, otherwise one that only reports that there is
// no account service.
class PelionSDK : public Engine::Behaviour {
public:
    static constexpr const char* kAntiIdKey = "PelionSDKAntiId";
    static constexpr const char* kDefaultGameIdentifier = "q4wz7rbm2hv9tyk3cx";
    static constexpr const char* kDefaultClientToken = "Rb8Kq2Wm5Zt9Lx3Hv7Nc1Pd6Fs4Yg0Jk8Qe2Tu5A";
    static constexpr const char* kDefaultServerURL = "Hd3Wq9Kz2Lm8Rt5Vx7Bn4Pc6Fy1Gs0Jj";

    std::string gameIdentifier;
    std::string clientToken;
    std::string serverURL;
    bool useTimeLimit = true;
    bool usePaymentLimit = false;
    bool showSwitchAccount = false;
    bool usePelionLogin = false;
    std::string userIdentifier;
    Engine::Ref<Engine::GameObject> sdkBtn;
    static void Fields(Engine::FieldTable<PelionSDK>& f);

    // Makes PelionSDK usable in templates.
    static void RegisterComponents();

    // Where components get their SDK; the default picks one from the settings (see above). Tests
    // hand in a scripted one.
    using SdkFactory = std::function<std::shared_ptr<AccountSdk>()>;
    static void SetSdkFactory(SdkFactory factory);
    static std::shared_ptr<AccountSdk> MakeDefaultSdk();
    static void ResetForTests();

    PelionSDK();

    void Awake() override;
    void OnDestroy() override;

    // Bound to sdkBtn's button: signs in again from the start.
    void onClicksdk();

    const std::shared_ptr<AccountSdk>& sdk() const { return m_sdk; }

private:
    void InitPelionSdk();
    Engine::Routine InitAnti();
    void StartAnti();
    void StopAnti();
    Engine::Routine OnLoginClicked();
    void OnAntiMessage(int code);

    std::shared_ptr<AccountSdk> m_sdk;
};
