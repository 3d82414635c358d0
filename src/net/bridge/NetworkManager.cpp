/*
 * Decides, for each message received, whether native code decodes it or the Lua scripts have taken
 * it, and gives scripts a way to send frames they encoded themselves. Two tables map protocol tags
 * to flags, one for server requests and one for responses, and the script hooks can override what
 * a flag says. Sending records the protocol name under its session, and the response looks that
 * name up for the hook and then drops it. Tables, session names and hooks are static, so the
 * callbacks passed to ClientNet work without an instance; the instance itself passes network state
 * changes to the scripts.
 */
#include "net/bridge/NetworkManager.h"

#include <fmt/format.h>

#include <variant>

#include "engine/core/Services.h"
#include "net/ClientNet.h"
#include "net/NetError.h"
#include "runtime/GameLogger.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpStream.h"

namespace Hollin {

namespace {

const char* KindOf(const Engine::Lua::Value& v) {
    // The order must follow the alternatives of Value, because the variant's index picks the name
    // directly.
    static constexpr const char* kNames[] = {"nil",   "boolean",  "number",  "string",
                                             "table", "function", "userdata"};
    return kNames[v.index()];
}

// Calls a hook with the message as the envelope decodes it: the unpacked header and message. Answers
// the hook's first value, or nothing when it answered nothing.
template <class... A>
std::optional<bool> AskHook(const Engine::Lua::LuaFunction& hook, const char* name, SpStream& stream,
                            A&&... more) {
    const Engine::Lua::ByteView bytes{stream.Data() + stream.Offset(),
                                      static_cast<std::size_t>(stream.Length())};
    std::vector<Engine::Lua::Value> results = hook.Call(bytes, stream.Length(), std::forward<A>(more)...);
    if (results.empty()) return std::nullopt;
    // Only the first result counts. An explicit nil is still a result, so it ends in the exception
    // below, unlike a hook that returns nothing.
    if (const bool* answer = std::get_if<bool>(&results.front())) return *answer;
    // The envelope's dispatch reports it and drops the message; guessing a meaning would be worse.
    throw Engine::Lua::LuaException(fmt::format("Network.{0} answered a {1} where a boolean was expected",
                                                name, KindOf(results.front())));
}

// The registrations, session names and hooks are static and outlive the instance: the instance and
// every writer enlist their reset, so that a world reset clears them however they were filled.
void EnlistTables() {
    // The address of key identifies this registration, and the static below makes Keep run once,
    // however often the writers call in.
    static const char key = 0;
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&key, "Hollin::NetworkManager", &NetworkManager::ResetForTests);
}

}  // namespace

// The listener is registered only when an instance is created, so after ResetForTests the next
// call builds and registers a new one. The caller gets a plain pointer and does not own it.
NetworkManager* NetworkManager::GetInstance() {
    EnlistTables();
    if (!_instance) {
        _instance = std::shared_ptr<NetworkManager>(new NetworkManager());
        ClientNet::instance()->AddNetStateListener(_instance);
    }
    return _instance.get();
}

void NetworkManager::Install() {
    // Static storage, because ClientNet is handed the address of this table and not its contents.
    static constexpr ScriptNetHooks kHooks{
        .onSendData = &OnSendData,
        .onRequestData = &OnRequestData,
        .onResponseData = &OnResponseData,
        .onNewConnection = &ClearSessions,
    };
    ClientNet::SetScriptHooks(&kHooks);
}

// The script's own OnInit runs first, so hook functions it defines are found by the lookups below.
// The lookups replace hooks set earlier, with an empty function where the script has none; without
// a LuaManager the earlier hooks stay.
void NetworkManager::OnInit() {
    CallMethod("OnInit");
    LuaManager* lua = LuaManager::IfMade();
    if (!lua) return;
    // Scripts that leave all their messages to the native side need no hooks: a missing one is quiet.
    OnRequestDataFun =
        lua->GetFunction("Network.OnRequestDataFun", false).value_or(Engine::Lua::LuaFunction());
    OnResponseDataFun =
        lua->GetFunction("Network.OnResponseDataFun", false).value_or(Engine::Lua::LuaFunction());
}

void NetworkManager::SetOnRequestDataFun(Engine::Lua::LuaFunction func) {
    EnlistTables();
    OnRequestDataFun = std::move(func);
}

void NetworkManager::SetOnResponseDataFun(Engine::Lua::LuaFunction func) {
    EnlistTables();
    OnResponseDataFun = std::move(func);
}

int32_t NetworkManager::GetNextSession() {
    return ClientNet::instance()->GetNextSession();
}

// The first flag for a tag wins: a repeat is logged and changes nothing, so changing a flag means
// removing the tag first.
void NetworkManager::AddLuaProcessS2C(int32_t protocolTag, int32_t flag) {
    EnlistTables();
    std::lock_guard guard(m_lock);
    if (!m_s2cDic.emplace(protocolTag, flag).second)
        GameLogger::LogError(fmt::format("NetworkManager AddLuaProcess repeate tag {0}", protocolTag));
}

void NetworkManager::AddLuaProcessC2S(int32_t protocolTag, int32_t flag) {
    EnlistTables();
    std::lock_guard guard(m_lock);
    if (!m_c2sDic.emplace(protocolTag, flag).second)
        GameLogger::LogError(fmt::format("NetworkManager AddLuaProcess repeate tag {0}", protocolTag));
}

void NetworkManager::RemoveLuaProcessS2C(int32_t protocolTag) {
    std::lock_guard guard(m_lock);
    m_s2cDic.erase(protocolTag);
}

void NetworkManager::RemoveLuaProcessC2S(int32_t protocolTag) {
    std::lock_guard guard(m_lock);
    m_c2sDic.erase(protocolTag);
}

// Returns a copy made under the lock, so the name stays usable after the entry is erased.
std::optional<std::string> NetworkManager::GetProtoBySession(int32_t session) {
    std::lock_guard guard(m_lock);
    auto it = m_session2ProtoDic.find(session);
    if (it == m_session2ProtoDic.end()) return std::nullopt;
    return it->second;
}

// A session still on record throws, even for the same name, and the earlier entry stays. The
// connection calls its send hook under its own lock and m_lock is taken inside that, so code
// holding m_lock must not call into the connection.
void NetworkManager::OnSendData(int32_t session, const std::string& protoName) {
    EnlistTables();
    std::lock_guard guard(m_lock);
    auto [it, added] = m_session2ProtoDic.emplace(session, protoName);
    if (!added) {
        throw NetError(fmt::format("session {0} is already recorded for {1}; it cannot name {2} as well",
                                   session, it->second, protoName));
    }
}

void NetworkManager::SendData(const std::string& proto, int32_t session, int32_t tag,
                              const std::vector<uint8_t>& data) {
    SendData(proto, session, tag, std::span<const uint8_t>(data));
}

void NetworkManager::SendData(const std::string& proto, int32_t session, int32_t tag,
                              std::span<const uint8_t> data) {
    ClientNet::instance()->Send(proto, data, session, tag);
}

// The lock is released on return, before any hook runs, so a hook may itself add or remove flags.
std::optional<int32_t> NetworkManager::FlagOf(const std::map<int32_t, int32_t>& dic, int32_t tag) {
    std::lock_guard guard(m_lock);
    auto it = dic.find(tag);
    if (it == dic.end()) return std::nullopt;
    return it->second;
}

// True leaves the message to native code. No flag, or one below 1, gives true without asking the
// hook. Otherwise the hook's answer decides, and if it gives none, flag 1 yields true and flag 2
// yields false.
bool NetworkManager::OnRequestData(SpStream& spStream, int32_t type) {
    const std::optional<int32_t> flag = FlagOf(m_s2cDic, type);
    if (!flag || *flag < 1) return true;
    if (OnRequestDataFun.valid()) {
        if (std::optional<bool> answer = AskHook(OnRequestDataFun, "OnRequestDataFun", spStream))
            return *answer;
    }
    return *flag < 2;
}

bool NetworkManager::OnResponseData(SpStream& spStream, const SpProtocol* protocol, int32_t session) {
    // The name goes with this response, whatever the hook does.
    struct Forget {
        int32_t session;
        // Runs on every way out, including an exception from AskHook, and only after the lookups
        // below have read the name. Once it has run, OnSendData accepts the number again.
        ~Forget() {
            std::lock_guard guard(m_lock);
            m_session2ProtoDic.erase(session);
        }
    } forget{session};

    if (protocol) {
        const std::optional<int32_t> flag = FlagOf(m_c2sDic, protocol->Tag);
        if (!flag || *flag < 1) return true;
        bool result = *flag < 2;
        if (OnResponseDataFun.valid()) {
            // A missing name is logged but does not stop the call: the hook then receives the
            // empty optional.
            std::optional<std::string> name = GetProtoBySession(session);
            if (!name) {
                GameLogger::LogRepeatableError(fmt::format(
                    "NetworkManager OnResponseData session not exist {0} tag = {1}", session, protocol->Tag));
            }
            if (std::optional<bool> answer = AskHook(OnResponseDataFun, "OnResponseDataFun", spStream, name))
                result = *answer;
        }
        return result;
    }
    // With no protocol there is no tag to look up, so flags play no part. Without a hook the
    // message stays with native code.
    if (!OnResponseDataFun.valid()) return true;
    std::optional<std::string> name = GetProtoBySession(session);
    if (!name) {
        GameLogger::LogRepeatableError(
            fmt::format("NetworkManager OnResponseData protocol is nil session not exist {0}", session));
    }
    // Nothing native knows this session: unless the hook asks for it, the message is the scripts'.
    return AskHook(OnResponseDataFun, "OnResponseDataFun", spStream, name).value_or(false);
}

void NetworkManager::OnNetStateChanged(NetState state, const std::optional<std::string>& param) {
    CallMethod("OnNetStateChanged", static_cast<int32_t>(state), param);
}

void NetworkManager::Unload() {
    if (OnRequestDataFun.valid()) OnRequestDataFun.Dispose();
    if (OnResponseDataFun.valid()) OnResponseDataFun.Dispose();
}

void NetworkManager::OnDestroy() {
    OnRequestDataFun.Dispose();
    OnResponseDataFun.Dispose();
    GameLogger::Log("~NetworkManager was destroy");
}

// Requests left unanswered on the old connection would otherwise keep their entries, and
// OnSendData would throw if the new connection used one of those numbers.
void NetworkManager::ClearSessions() {
    std::lock_guard guard(m_lock);
    m_session2ProtoDic.clear();
}

void NetworkManager::ResetForTests() {
    _instance.reset();
    {
        std::lock_guard guard(m_lock);
        m_s2cDic.clear();
        m_c2sDic.clear();
        m_session2ProtoDic.clear();
    }
    OnRequestDataFun.Dispose();
    OnResponseDataFun.Dispose();
}

}  // namespace Hollin
