#include "platform/LocalAccountSdk.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Debug.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Time.h"
#include "engine/http/Http.h"
#include "platform/LocalAccountDialog.h"

namespace {

// The error texts below spell these limits out as 64 KiB and 256 bytes, so number and text have to
// change together.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
constexpr std::size_t kMaxTextBytes = 256;

// Percent-encodes each byte outside the unreserved URL characters, so a name cannot add parameters
// to the query: "a&b" becomes "a%26b", and "é" in UTF-8 becomes "%C3%A9".
std::string UrlEncoded(const std::string& text) {
    std::string out;
    // Unsigned, because a byte above 127 in a signed char would be widened to a negative number
    // and print as more than two hex digits.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Throws a plain runtime_error, not an AccountSdkError, so a garbled answer is never taken for a
// refusal. Being noreturn, it also lets callers use the value right after their check.
[[noreturn]] void Unreadable(const std::string& what, const std::string& why) {
    throw std::runtime_error("account service: unreadable answer to " + what + ": " + why);
}

nlohmann::json ParseAnswer(const std::string& body, const std::string& what) {
    // The false turns off parse exceptions; bad input comes back as a discarded value, tested
    // next.
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) Unreadable(what, "not JSON");
    if (!j.is_object()) Unreadable(what, "not a JSON object");
    return j;
}

std::string TextOf(const nlohmann::json& j, const char* key, const std::string& what) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) Unreadable(what, std::string("no text \"") + key + "\"");
    const auto& text = it->get_ref<const std::string&>();
    // An empty text is refused as well: an empty token, for one, would later read as no sign-in at
    // all.
    if (text.empty() || text.size() > kMaxTextBytes)
        Unreadable(what, std::string("\"") + key + "\" is empty or longer than 256 bytes");
    return text;
}

// A refusal of the service is the SDK's own error; everything else stays what it was.
std::exception_ptr Translated(std::exception_ptr error, const char* refused) {
    try {
        std::rethrow_exception(error);
    } catch (const Engine::HttpError& e) {
        // Only a 4xx status counts as a refusal: 403 becomes an AccountSdkError ending in "(HTTP
        // 403)", while a 503 or a lost connection is returned unchanged. GetProfile relies on this
        // when it decides whether to forget the token.
        if (e.kind() == Engine::HttpErrorKind::ProtocolError && e.status() >= 400 && e.status() < 500)
            return std::make_exception_ptr(
                AccountSdkError(LocalAccountSdk::kRefused,
                                std::string(refused) + " (HTTP " + std::to_string(e.status()) + ")"));
    } catch (...) {
    }
    return error;
}

bool IsRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountSdkError& e) {
        return e.code() == LocalAccountSdk::kRefused;
    } catch (...) {
    }
    return false;
}

std::string TextOfFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown failure";
}

// An empty result means no sign-in to every caller. Called on the main thread only; jobs get the
// token as a captured copy.
std::string StoredToken() {
    return Engine::PlayerPrefs::GetString(LocalAccountSdk::kTokenKey);
}

}  // namespace

LocalAccountSdk::LocalAccountSdk(Options options) : m_options(std::move(options)) {
    m_base = m_options.serverUrl;
    // Paths are appended directly, so a base ending in "/api" becomes "/api/" and then gives
    // "/api/profile".
    if (m_base.empty() || m_base.back() != '/') m_base += '/';
    m_client = m_options.client ? m_options.client : Engine::NetworkHttpClient();
    // Started last, since the worker uses m_base and m_client without a lock.
    m_worker = std::thread([this] { WorkLoop(); });
}

LocalAccountSdk::~LocalAccountSdk() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        // Jobs whose answer nobody will hear are dropped; leave messages stay and are still sent.
        std::erase_if(m_jobs, [](const Job& job) { return !job.finishOnClose; });
        // Cuts a request short so that join need not wait for its timeout; a leave message in
        // flight runs on.
        if (m_current && !m_currentFinishes) m_current->Abort();
    }
    m_wake.notify_all();
    // Jobs and their posts use this object, so the worker has to end before the queue is cleared
    // and the members go.
    if (m_worker.joinable()) m_worker.join();
    m_queue.Clear();
    m_dialog.reset();
    AccountSdkPump::Release(m_pump);
}

void LocalAccountSdk::Init(const std::string&, const std::string&, const std::string&, AccountRegion) {
    // The local service serves one game in one region; the credentials matter to the platform only.
    EnsurePump();
}

void LocalAccountSdk::EnsurePump() {
    // Make gives null when there is no scene, so each entry point tries again; without a pump
    // nothing drains m_queue and posted answers wait.
    if (!m_pump) m_pump = AccountSdkPump::Make("LocalAccountSdk", [this] { Tick(); });
}

void LocalAccountSdk::Tick() {
    if (!m_playing || !m_useTimeLimit) return;
    m_sinceCheck += Engine::Time::unscaledDeltaTime();
    if (m_sinceCheck + 1e-6 >= m_options.checkIntervalSeconds && !m_checking) Check();
}

void LocalAccountSdk::InitLimits(const std::string&, bool useTimeLimit, bool, bool, MessageHandler onMessage,
                                 ErrorHandler onError) {
    // Payments and account switching have no counterpart at the local service.
    m_useTimeLimit = useTimeLimit;
    m_onMessage = std::move(onMessage);
    m_onError = std::move(onError);
    // New handlers hear the current state again.
    m_lastCode.reset();
    EnsurePump();
}

void LocalAccountSdk::StartLimits(bool usePlatformLogin, const std::string& userIdentifier) {
    // The leave message needs the old identity, so it is sent before the new one replaces it.
    if (m_playing && m_identity) SendLeave(*m_identity);
    m_identity = Identity{usePlatformLogin, userIdentifier};
    m_playing = false;
    m_checking = false;
    m_lastCode.reset();
    // Outdates answers still on their way for the previous player.
    ++m_limitsEpoch;
}

void LocalAccountSdk::EnterGame() {
    if (!m_identity) {
        // Handlers are called through a copy, so one may call InitLimits and replace itself while
        // it runs.
        if (auto onError = m_onError) onError("account: play entered before the limits were started");
        return;
    }
    if (m_playing) return;
    m_playing = true;
    m_sinceCheck = 0;
    EnsurePump();
    if (m_useTimeLimit) {
        Check();
        return;
    }
    const std::uint64_t epoch = m_limitsEpoch;
    // Without a time limit no request is made, but the handler still hears the code from a later
    // Tick, never from inside EnterGame.
    m_queue.Post([this, epoch] {
        if (epoch != m_limitsEpoch || !m_playing || m_lastCode == kMayPlay) return;
        m_lastCode = kMayPlay;
        if (auto onMessage = m_onMessage) onMessage(kMayPlay);
    });
}

void LocalAccountSdk::LeaveGame() {
    if (!m_playing) return;
    m_playing = false;
    m_checking = false;
    // A check still in flight now carries an old epoch, and its answer will be dropped.
    ++m_limitsEpoch;
    if (m_identity) SendLeave(*m_identity);
}

std::string LocalAccountSdk::PlayQuery(const std::string& action, const Identity& who) const {
    // A platform player is known by the token, whichever of its identifiers the game passed.
    return "play/" + action + (who.platform ? std::string() : "?localId=" + UrlEncoded(who.id));
}

void LocalAccountSdk::Check() {
    // Callers make sure that m_playing is set, which EnterGame does only once an identity exists.
    const Identity who = *m_identity;
    const std::string token = who.platform ? StoredToken() : std::string();
    // Reset before the token test, so a missing sign-in is reported once per interval and not in
    // every frame.
    m_sinceCheck = 0;
    if (who.platform && token.empty()) {
        if (auto onError = m_onError) onError("account: no sign-in for the platform identity " + who.id);
        return;
    }
    m_checking = true;
    const std::uint64_t epoch = m_limitsEpoch;
    const std::string path = PlayQuery("check", who);
    Submit({[this, epoch, path, token] {
        std::optional<int> code;
        std::exception_ptr error;
        try {
            const nlohmann::json j = ParseAnswer(Fetch(path, token), "the play check");
            auto it = j.find("code");
            // Only a JSON integer passes: 500 does, while 500.0 and "500" are reported as
            // unreadable.
            if (it == j.end() || !it->is_number_integer())
                Unreadable("the play check", "no whole number \"code\"");
            const auto value = it->get<std::int64_t>();
            if (value < INT32_MIN || value > INT32_MAX)
                Unreadable("the play check", "\"code\" is out of range");
            code = static_cast<int>(value);
        } catch (...) {
            error = std::current_exception();
        }
        m_queue.Post([this, epoch, code, error] {
            // If the check left with epoch 3 and LeaveGame has raised it to 4, the answer is
            // dropped. m_checking is left alone then, as it may belong to a newer check.
            if (epoch != m_limitsEpoch) return;
            m_checking = false;
            if (error) {
                if (auto onError = m_onError) onError("account: play check failed: " + TextOfFailure(error));
                return;
            }
            // The handler hears changes only: the answers 500, 500 and 7 cause two calls. A failed
            // check leaves m_lastCode as it was.
            if (m_lastCode == code) return;
            m_lastCode = code;
            if (auto onMessage = m_onMessage) onMessage(*code);
        });
    }});
}

void LocalAccountSdk::SendLeave(const Identity& who) {
    const std::string token = who.platform ? StoredToken() : std::string();
    if (who.platform && token.empty()) return;
    const std::string path = PlayQuery("leave", who);
    // Marked to finish on close, so a leave message already in the list still goes out when the
    // SDK is destroyed.
    Submit({[this, path, token] {
                try {
                    Fetch(path, token);
                } catch (const std::exception& e) {
                    // Nothing waits for it: the service ends the play by itself once the checks stop.
                    m_queue.Post([this, text = std::string(e.what())] {
                        if (auto onError = m_onError) onError("account: leaving play failed: " + text);
                    });
                }
            },
            true});
}

AccountTask<AccountAccessToken> LocalAccountSdk::GetAccessToken() {
    AccountTask<AccountAccessToken> task;
    EnsurePump();
    // Posted although the token is at hand, so the task settles in a Tick like the other
    // operations.
    m_queue.Post([task] {
        const std::string token = StoredToken();
        if (token.empty()) {
            task.Fail(std::make_exception_ptr(AccountSdkError(kNotSignedIn, "no stored sign-in")));
        } else {
            task.Complete(AccountAccessToken{token});
        }
    });
    return task;
}

AccountTask<AccountProfile> LocalAccountSdk::GetProfile() {
    AccountTask<AccountProfile> task;
    EnsurePump();
    const std::string token = StoredToken();
    if (token.empty()) {
        m_queue.Post([task] {
            task.Fail(std::make_exception_ptr(AccountSdkError(kNotSignedIn, "no stored sign-in")));
        });
        return task;
    }
    Submit({[this, task, token] {
        std::optional<AccountProfile> profile;
        std::exception_ptr error;
        try {
            const nlohmann::json j = ParseAnswer(Fetch("profile", token), "the profile");
            profile = AccountProfile{TextOf(j, "openId", "the profile"), TextOf(j, "name", "the profile")};
        } catch (...) {
            error =
                Translated(std::current_exception(), "the account service does not know the stored sign-in");
        }
        m_queue.Post([task, profile, error, token] {
            if (error) {
                // A sign-in the service has forgotten is no sign-in: the next start asks again.
                if (IsRefusal(error) && StoredToken() == token) {
                    try {
                        Engine::PlayerPrefs::DeleteKey(kTokenKey);
                    } catch (const std::exception& e) {
                        Engine::Debug::LogError(std::string("account: cannot forget the stored sign-in: ") +
                                                e.what());
                    }
                }
                task.Fail(error);
            } else {
                task.Complete(*profile);
            }
        });
    }});
    return task;
}

AccountTask<AccountUser> LocalAccountSdk::LoginWithUI() {
    AccountTask<AccountUser> task;
    // Added before any early return, so FinishSignIn settles this call together with the others.
    m_signInWaiters.push_back(task);
    EnsurePump();
    // A second call while one is on its way shares its answer.
    if (m_signingIn || m_dialog) return task;
    if (!m_options.presetUser.empty()) {
        SignIn(m_options.presetUser);
        return task;
    }
    m_dialog = LocalAccountDialog::Show(
        [this](const std::string& user) {
            if (m_signingIn) return;
            m_dialog->SetBusy(true);
            SignIn(user);
        },
        [this] {
            // After the click is over: finishing destroys the dialog whose button is calling.
            m_queue.Post([this] {
                // Tested when the queue runs, not at the click, so a sign-in already started goes
                // on and its own answer closes the dialog.
                if (m_signingIn) return;
                FinishSignIn(std::nullopt,
                             std::make_exception_ptr(AccountSdkError(kCancelled, "sign-in cancelled")));
            });
        });
    if (!m_dialog) {
        // Settles the task at once; the caller gets it back already failed.
        FinishSignIn(std::nullopt, std::make_exception_ptr(
                                       AccountSdkError(kNoDialog, "the sign-in dialog cannot be shown")));
    }
    return task;
}

void LocalAccountSdk::SignIn(const std::string& user) {
    m_signingIn = true;
    Submit({[this, user] {
        std::optional<AccountUser> signedIn;
        std::string token;
        std::exception_ptr error;
        try {
            const nlohmann::json j = ParseAnswer(Fetch("signin?user=" + UrlEncoded(user), ""), "the sign-in");
            token = TextOf(j, "token", "the sign-in");
            // Set last, so signedIn has a value only if all three texts were good; otherwise error
            // is set.
            signedIn = AccountUser{TextOf(j, "objectId", "the sign-in"), TextOf(j, "name", "the sign-in")};
        } catch (...) {
            error = Translated(std::current_exception(), "the account service refused the sign-in");
        }
        m_queue.Post([this, signedIn, token, error] {
            if (signedIn) {
                try {
                    Engine::PlayerPrefs::SetString(kTokenKey, token);
                } catch (const std::exception& e) {
                    // Signed in for this run; the next start asks again.
                    Engine::Debug::LogError(std::string("account: cannot store the sign-in: ") + e.what());
                }
            }
            // Runs even when storing failed, or the waiting callers and the dialog would be left
            // hanging.
            FinishSignIn(signedIn, error);
        });
    }});
}

void LocalAccountSdk::FinishSignIn(const std::optional<AccountUser>& user, std::exception_ptr error) {
    m_signingIn = false;
    m_dialog.reset();
    std::vector<AccountTask<AccountUser>> waiters;
    // The list is emptied before settling, so the next LoginWithUI starts with a fresh one.
    waiters.swap(m_signInWaiters);
    for (auto& task : waiters) {
        if (user) {
            task.Complete(*user);
        } else {
            task.Fail(error);
        }
    }
}

void LocalAccountSdk::Submit(Job job) {
    {
        std::lock_guard lock(m_mutex);
        // Once closing has begun the worker may already have ended, so later jobs are dropped.
        if (m_closing) return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void LocalAccountSdk::WorkLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            // The wait ends on closing or on work, so an empty list here means closing. Jobs left
            // at closing are run first, in the order they were submitted.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Set under the same lock that takes the job, so the destructor never judges a request
            // by the flag of the one before.
            m_currentFinishes = job.finishOnClose;
        }
        try {
            job.run();
        } catch (...) {
            // The jobs hand their failures on themselves; this is the last line, not the way.
        }
    }
}

std::string LocalAccountSdk::Fetch(const std::string& pathAndQuery, const std::string& token) {
    Engine::HttpOptions options;
    options.connectTimeoutMs = m_options.timeoutMs;
    options.responseTimeoutMs = m_options.timeoutMs;
    options.stallTimeoutMs = m_options.timeoutMs;
    // Each phase may take timeoutMs, the whole request twice that: 5000 gives a total of 10000.
    options.totalTimeoutMs = m_options.timeoutMs * 2;
    if (!token.empty()) options.headers.push_back("Authorization: Bearer " + token);
    std::unique_ptr<Engine::HttpStream> stream = m_client->Open(m_base + pathAndQuery, options);
    // Declared after stream and so destroyed before it, on exceptions too; m_current never points
    // to a freed stream.
    struct Current {
        LocalAccountSdk& sdk;
        ~Current() {
            std::lock_guard lock(sdk.m_mutex);
            sdk.m_current = nullptr;
        }
    } current{*this};
    {
        std::lock_guard lock(m_mutex);
        m_current = stream.get();
        // The destructor may have looked for a request before this one was entered in m_current,
        // so the closing flag is tested here as well.
        if (m_closing && !m_currentFinishes) stream->Abort();
    }
    if (stream->contentLength() > static_cast<std::int64_t>(kMaxAnswerBytes))
        Unreadable(pathAndQuery, "longer than 64 KiB");
    std::string body;
    char chunk[4096];
    for (;;) {
        const std::size_t n = stream->Read(chunk, sizeof chunk);
        if (n == 0) break;
        // Counts what really arrives, whatever length was announced: a body of 65536 bytes passes,
        // one byte more is refused.
        if (body.size() + n > kMaxAnswerBytes) Unreadable(pathAndQuery, "longer than 64 KiB");
        body.append(chunk, n);
    }
    return body;
}
