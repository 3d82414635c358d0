#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "net/ProtoCallback.h"
#include "net/ProtocolProcessor.h"
#include "net/RemoteConnection.h"

class SpStream;
class SpProtocol;

// What the scripts' side of the network takes from every server connection once it is installed: the
// name of each session sent, each received request and response before it is decoded (false: the
// scripts took it, the native side leaves it), and the start of a new connection (its sessions are
// numbered from 1 again). An unset entry changes nothing: sends go unnamed, messages are native.
struct ScriptNetHooks {
    void (*onSendData)(int32_t session, const std::string& proto) = nullptr;
    bool (*onRequestData)(SpStream& stream, int32_t type) = nullptr;
    bool (*onResponseData)(SpStream& stream, const SpProtocol* protocol, int32_t session) = nullptr;
    void (*onNewConnection)() = nullptr;
};

// The one object through which the rest of the program uses the server connection: a process-wide
// component that owns the connection, steps it every frame and supplies the built-in schemas.
class ClientNet : public Engine::Behaviour {
public:
    ClientNet();
    ~ClientNet() override;

    // The singleton; made on first use on a new object named "ClientNet".
    static ClientNet* instance();
    // The singleton when it exists, never making one (for readers that may run at teardown).
    static ClientNet* IfMade() { return s_instance.get(); }

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    // The frame's requests leave together, once per frame.
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

    // A new protocol processor (dropping every native callback) and a new envelope over the built-in
    // schemas, with encryption switched on.
    void Init();
    bool Connect(const std::string& ip, int32_t port, bool isReconnect);
    void Send(const std::string& proto, const SpObjectPtr& arg);
    void Send(const std::string& proto, const SpObjectPtr& arg, const ProtoCallback& cb);
    void Send(const std::string& proto, const std::vector<uint8_t>& data, int32_t length, int32_t session,
              int32_t tag);
    void Send(const std::string& proto, std::span<const uint8_t> data, int32_t session, int32_t tag);
    void Resend(bool isUseNewSession);
    int32_t GetNextSession();
    void AddNetStateListener(std::shared_ptr<INetStateListener> listener);
    void Disconnect();
    void Close();
    bool checkIfHasCachePacks() const;
    void ClearMsgQueue();
    bool isConnect() const;
    const std::string& resendTarget() const { return m_resendtarget; }
    void resendTarget(std::string value) { m_resendtarget = std::move(value); }
    bool enableCrypt() const;
    void enableCrypt(bool value);

    RemoteConnection& connection() { return *m_connection; }

    // The script side's hooks for every connection, made or to be made (nullptr: none). They are read
    // at each call, from any thread, so the set must outlive its use: a static one.
    static void SetScriptHooks(const ScriptNetHooks* hooks) { s_scriptHooks.store(hooks); }
    static const ScriptNetHooks* scriptHooks() { return s_scriptHooks.load(); }

private:
    // A new connection numbers its sessions from 1 again.
    static void NewConnection();

    static inline std::atomic<const ScriptNetHooks*> s_scriptHooks{nullptr};
    static inline Engine::Ref<ClientNet> s_instance;
    std::unique_ptr<RemoteConnection> m_connection;
    std::shared_ptr<ProtocolProcessor> m_processor;
    std::string m_resendtarget;
};
