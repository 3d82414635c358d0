#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/LuaFunction.h"
#include "luahost/LuaManager.h"
#include "net/NetState.h"

class SpStream;
class SpProtocol;

namespace Hollin {

// The bridge between the server connection and scripts that encode their own messages. The scripts
// send finished envelopes through it and register the message tags they want to see; for those tags
// the envelope hands the raw (unpacked) message to a Lua hook before decoding anything, and the tag's
// flag and the hook's answer decide whether the native side handles the message too:
//
//   flag not registered, 0 or below: no hook, native handling;
//   flag 1: the hook, then native handling unless the hook answers false;
//   flag 2 or more: the hook, native handling only if the hook answers true.
//
// It also tells the scripts of every connection state (Network.OnNetStateChanged). Its tables are
// process-wide; everything runs on the main thread except the recording of sent sessions, which the
// heartbeat may do from its timer thread, so the tables have a lock of their own.
class NetworkManager : public INetStateListener {
public:
    // Made on first use; making it registers it for the connection's states.
    static NetworkManager* GetInstance();
    // Puts the bridge's hooks into every server connection, made or to be made: the session names, the
    // received messages before decoding and the clearing of names for a new connection. Installing
    // twice changes nothing.
    static void Install();

    // Runs Network.OnInit, then takes Network.OnRequestDataFun and Network.OnResponseDataFun as the
    // hooks (once: later changes in Lua need the setters).
    void OnInit();
    static void SetOnRequestDataFun(Engine::Lua::LuaFunction func);
    static void SetOnResponseDataFun(Engine::Lua::LuaFunction func);

    static int32_t GetNextSession();
    static void AddLuaProcessS2C(int32_t protocolTag, int32_t flag);
    static void AddLuaProcessC2S(int32_t protocolTag, int32_t flag);
    static void RemoveLuaProcessS2C(int32_t protocolTag);
    static void RemoveLuaProcessC2S(int32_t protocolTag);
    static std::optional<std::string> GetProtoBySession(int32_t session);
    // Records the protocol a session was sent for; a session that already has one throws NetError.
    static void OnSendData(int32_t session, const std::string& protoName);
    // One complete packed envelope, as the scripts encoded it, through the connection's pre-encoded
    // path (the frame prefix is added there).
    static void SendData(const std::string& proto, int32_t session, int32_t tag,
                         const std::vector<uint8_t>& data);
    static void SendData(const std::string& proto, int32_t session, int32_t tag,
                         std::span<const uint8_t> data);

    // Asked by the envelope for each received request / response before it is decoded: true lets the
    // native side decode and dispatch it. A hook whose first answer is not a boolean throws.
    static bool OnRequestData(SpStream& spStream, int32_t type);
    static bool OnResponseData(SpStream& spStream, const SpProtocol* protocol, int32_t session);

    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override;

    // Calls Network.<func> with the arguments; nothing when there is no Lua state or no such function.
    template <class... A>
    std::optional<std::vector<Engine::Lua::Value>> CallMethod(const std::string& func, A&&... args) {
        LuaManager* lua = LuaManager::IfMade();
        if (!lua) return std::nullopt;
        return lua->CallFunction("Network." + func, std::forward<A>(args)...);
    }

    void Unload();
    void OnDestroy();

    // Drops the recorded session names: a new connection numbers its sessions from 1 again, and names
    // recorded for the old one would refuse its sends.
    static void ClearSessions();

    // Forgets the instance, the registrations, the names and the hooks (tests).
    static void ResetForTests();

private:
    NetworkManager() = default;

    static std::optional<int32_t> FlagOf(const std::map<int32_t, int32_t>& dic, int32_t tag);

    static inline std::shared_ptr<NetworkManager> _instance;
    static inline std::map<int32_t, int32_t> m_s2cDic;
    static inline std::map<int32_t, int32_t> m_c2sDic;
    static inline std::map<int32_t, std::string> m_session2ProtoDic;
    static inline std::mutex m_lock;  // the three maps
    static inline Engine::Lua::LuaFunction OnRequestDataFun;
    static inline Engine::Lua::LuaFunction OnResponseDataFun;
};

}  // namespace Hollin
