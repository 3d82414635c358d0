/*
 * Puts one connection behind a process-wide component. The constructor ties the connection's hooks
 * to the script side and the traffic counters, Init gives it the schemas and the processor that
 * takes decoded results, and the frame callbacks step it and flush its sends. Most other calls
 * forward straight to the connection. The script hooks sit in a static atomic, so they can be
 * installed before or after the component is made.
 */
#include "net/ClientNet.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "net/NetDataAnalysis.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "runtime/GameLogger.h"

ClientNet::ClientNet() : m_connection(std::make_unique<RemoteConnection>()) {
    NetHooks hooks;
    // The scripts' side names every session sent and sees received messages before decoding, through
    // whatever hooks are installed at the time of the call.
    hooks.onSendData = [](int32_t session, const std::string& proto) {
        // Loaded once into a local, so the null test and the call use the same set even if another
        // thread swaps the pointer in between.
        const ScriptNetHooks* script = scriptHooks();
        if (script && script->onSendData) script->onSendData(session, proto);
    };
    hooks.onRequestData = [](SpStream& stream, int32_t type) {
        const ScriptNetHooks* script = scriptHooks();
        // True leaves the message to the native side. No hook set, or a set without this entry,
        // ends the chain early with true; only an installed hook can answer false and take the
        // message.
        return !script || !script->onRequestData || script->onRequestData(stream, type);
    };
    hooks.onResponseData = [](SpStream& stream, const SpProtocol* protocol, int32_t session) {
        const ScriptNetHooks* script = scriptHooks();
        return !script || !script->onResponseData || script->onResponseData(stream, protocol, session);
    };
    // The traffic statistics count every body sent and every message dispatched (while switched on).
    hooks.onTrafficSend = [](const std::string& proto, int32_t bodyLength) {
        NetDataAnalysis::SendData(proto, bodyLength);
    };
    hooks.onTrafficRecv = [](const SpRpcResult& result, const SpStream& stream) {
        NetDataAnalysis::RecieveData(result, stream);
    };
    m_connection->SetHooks(std::move(hooks));
}

ClientNet::~ClientNet() = default;

ClientNet* ClientNet::instance() {
    if (ClientNet* existing = s_instance.get()) return existing;
    Engine::GameObject* go = Engine::GameObject::Create("ClientNet");
    ClientNet* made = go->AddComponent<ClientNet>();
    // Awake runs at AddComponent on an active object; this covers the rare inactive scene.
    if (!s_instance) {
        // The scripts are told before the slot is filled, as in Awake. If Awake runs later on this
        // same object, it finds itself in the slot, so the connection is not announced twice, and
        // the reset is still enlisted then.
        NewConnection();
        s_instance = made;
    }
    return made;
}

void ClientNet::Awake() {
    // A second component leaves the first one in the slot and returns before it is announced or
    // enlisted.
    if (s_instance && s_instance.get() != this) {
        GameLogger::LogError("clientNet ctor error.");
        return;
    }
    // A new connection numbers its sessions from 1 again: names the scripts' side kept for an earlier
    // one would only refuse its sends.
    if (!s_instance) NewConnection();
    s_instance = this;
    // A reset of the world takes the connection with it, at once, rather than at the scene's end.
    Engine::Services::Enlist(
        &s_instance, "ClientNet",
        [] {
            // The slot is emptied before the object is destroyed, so code that runs during the
            // destruction and asks IfMade gets null, not a half-destroyed component.
            if (ClientNet* live = std::exchange(s_instance, nullptr).get())
                Engine::Object::DestroyImmediate(live);
        },
        Engine::Services::Lifetime::Transient);
}

void ClientNet::NewConnection() {
    const ScriptNetHooks* script = scriptHooks();
    if (script && script->onNewConnection) script->onNewConnection();
}

void ClientNet::OnEnable() {
    m_connection->SetFrameBatching(true);
}

void ClientNet::Update() {
    m_connection->Update();
}

void ClientNet::LateUpdate() {
    m_connection->FlushSends();
}

void ClientNet::OnDisable() {
    // Batched sends wait for the flush in LateUpdate, which a disabled component does not get, so
    // batching has to end with it.
    m_connection->SetFrameBatching(false);
}

void ClientNet::OnDestroy() {
    m_connection->Close();
}

void ClientNet::Init() {
    // The receive callback holds its own reference to the processor. A second Init can therefore
    // replace m_processor without pulling the old one from under a callback still in use.
    auto processor = std::make_shared<ProtocolProcessor>();
    m_processor = processor;
    m_connection->Initialize(
        s2c::sproto, c2s::sproto, "package",
        [processor](const std::shared_ptr<SpRpcResult>& result) { processor->onRecvData(result); }, true);
}

bool ClientNet::Connect(const std::string& ip, int32_t port, bool isReconnect) {
    return m_connection->Connect(ip, port, isReconnect);
}

void ClientNet::Send(const std::string& proto, const SpObjectPtr& arg) {
    m_connection->Send(proto, arg.get());
}

void ClientNet::Send(const std::string& proto, const SpObjectPtr& arg, const ProtoCallback& cb) {
    // Registered before the request leaves, so that even an immediate response finds its callback.
    // The key is the protocol name, not the session.
    ProtocolProcessor::AddCallback(SpRpcOp::Response, proto, cb);
    m_connection->Send(proto, arg.get());
}

void ClientNet::Send(const std::string& proto, const std::vector<uint8_t>& data, int32_t length,
                     int32_t session, int32_t tag) {
    m_connection->Send(proto, data, length, session, tag);
}

void ClientNet::Send(const std::string& proto, std::span<const uint8_t> data, int32_t session, int32_t tag) {
    m_connection->Send(proto, data, session, tag);
}

void ClientNet::Resend(bool isUseNewSession) {
    m_connection->Resend(isUseNewSession);
}

int32_t ClientNet::GetNextSession() {
    return m_connection->GetNextSession();
}

void ClientNet::AddNetStateListener(std::shared_ptr<INetStateListener> listener) {
    m_connection->AddNetStateListener(std::move(listener));
}

void ClientNet::Disconnect() {
    m_connection->Disconnect();
}

void ClientNet::Close() {
    m_connection->Close();
}

bool ClientNet::checkIfHasCachePacks() const {
    return m_connection->getCachPacksLen() > 0;
}

void ClientNet::ClearMsgQueue() {
    m_connection->ClearMsgQueue();
}

bool ClientNet::isConnect() const {
    return m_connection->isConnect();
}

bool ClientNet::enableCrypt() const {
    return m_connection->enableCrypt();
}

void ClientNet::enableCrypt(bool value) {
    m_connection->enableCrypt(value);
}
