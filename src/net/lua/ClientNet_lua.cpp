#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/LuaFunction.h"
#include "luahost/ByteBuffer.h"
#include "net/ClientNet.h"
#include "net/NetState.h"
#include "net/lua/Register.h"

namespace {

// A Lua function as a connection-state listener: it hears the state's number and the text, or nil.
class LuaNetStateListener : public INetStateListener {
public:
    explicit LuaNetStateListener(Engine::Lua::LuaFunction fn) : m_fn(std::move(fn)) {}
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override {
        // Tested at each change, because a function that was valid when added may have stopped
        // being so.
        if (!m_fn.valid()) return;
        m_fn.Invoke(static_cast<int>(state), param);
    }

private:
    Engine::Lua::LuaFunction m_fn;
};

}  // namespace

// The scripts send bytes they encoded themselves (a Lua string or a Hollin.ByteBuffer); messages as
// native values go through the bridge's own path.
void Register_ClientNet(Engine::Lua::Binder& b) {
    using Engine::Lua::LuaFunction;
    using Bytes = std::vector<std::uint8_t>;
    b.Class<ClientNet>("", "ClientNet")
        .Doc("The connection to the game server.")
        .Base<Engine::Behaviour>()
        .StaticProperty("instance", &ClientNet::instance)
        .Method("Init", &ClientNet::Init)
        .Method("Connect", &ClientNet::Connect)
        .Args({"ip", "port", "isReconnect"})
        .Doc("Starts connecting to the server; the state reaches the listeners.")
        .Method(
            "Send",
            [](ClientNet& self, const std::string& proto, std::string_view data, std::int32_t length,
               std::int32_t session,
               std::int32_t tag) { self.Send(proto, Bytes(data.begin(), data.end()), length, session, tag); },
            [](ClientNet& self, const std::string& proto, Hollin::ByteBuffer* data, std::int32_t length,
               std::int32_t session, std::int32_t tag) {
                if (!data) throw std::invalid_argument("invalid arguments to method: ClientNet.Send");
                self.Send(proto, data->ToBytes(), length, session, tag);
            })
        .Args({"proto", "data", "length", "session", "tag"})
        .Args({"proto", "data", "length", "session", "tag"})
        .Doc("Sends bytes the script encoded (a string or a Hollin.ByteBuffer).")
        .Method("Resend", &ClientNet::Resend)
        .Args({"isUseNewSession"})
        .Method("GetNextSession", &ClientNet::GetNextSession)
        .Method(
            "AddNetStateListener",
            [](ClientNet& self, LuaFunction fn) {
                if (!fn.valid())
                    throw std::invalid_argument("invalid arguments to method: ClientNet.AddNetStateListener");
                self.AddNetStateListener(std::make_shared<LuaNetStateListener>(std::move(fn)));
            })
        .Args({"listener"})
        .Doc("Calls listener(state, text) on every change of the connection's state.")
        .Method("Disconnect", &ClientNet::Disconnect)
        .Method("Close", &ClientNet::Close)
        .Method("checkIfHasCachePacks", &ClientNet::checkIfHasCachePacks)
        .Method("ClearMsgQueue", &ClientNet::ClearMsgQueue)
        .Property("isConnect", &ClientNet::isConnect)
        .Property(
            "resendTarget", [](const ClientNet& self) { return self.resendTarget(); },
            [](ClientNet& self, std::string v) { self.resendTarget(std::move(v)); })
        .Property(
            "enableCrypt", [](const ClientNet& self) { return self.enableCrypt(); },
            [](ClientNet& self, bool v) { self.enableCrypt(v); });
}
