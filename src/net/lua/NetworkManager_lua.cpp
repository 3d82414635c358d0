#include <span>
#include <string_view>
#include <vector>

#include "luahost/ByteBuffer.h"
#include "net/bridge/NetworkManager.h"
#include "net/lua/Register.h"

void Register_NetworkManager(Engine::Lua::Binder& b) {
    using Hollin::NetworkManager;
    // Scripts that can reach the bridge find it in the connection, whoever made their state.
    NetworkManager::Install();
    // No New: the scripts reach the one bridge through GetInstance.
    b.Class<NetworkManager>("Hollin", "NetworkManager")
        .Doc("The bridge between the connection and the scripts' own encoding of messages.")
        .Static("GetInstance", &NetworkManager::GetInstance)
        .Static("SetOnRequestDataFun", &NetworkManager::SetOnRequestDataFun)
        .Args({"func"})
        .Doc("The script's function for requests of the protocols it handles itself.")
        .Static("SetOnResponseDataFun", &NetworkManager::SetOnResponseDataFun)
        .Args({"func"})
        .Doc("The script's function for answers of the protocols it handles itself.")
        .Static("GetNextSession", &NetworkManager::GetNextSession)
        .Static("AddLuaProcessS2C", &NetworkManager::AddLuaProcessS2C)
        .Args({"protocolTag", "flag"})
        .Doc("Hands the server's messages of that tag to the scripts (flag 2: the scripts see them first).")
        .Static("AddLuaProcessC2S", &NetworkManager::AddLuaProcessC2S)
        .Args({"protocolTag", "flag"})
        .Static("RemoveLuaProcessS2C", &NetworkManager::RemoveLuaProcessS2C)
        .Args({"protocolTag"})
        .Static("RemoveLuaProcessC2S", &NetworkManager::RemoveLuaProcessC2S)
        .Args({"protocolTag"})
        .Static("GetProtoBySession", &NetworkManager::GetProtoBySession)
        .Args({"session"})
        .Static("OnSendData", &NetworkManager::OnSendData)
        .Args({"session", "protoName"})
        // The bytes arrive as a Lua string or a Hollin.ByteBuffer the script wrote; nil is not an envelope.
        .Static(
            "SendData",
            [](const std::string& proto, int32_t session, int32_t tag, std::string_view data) {
                // The script's bytes as they are: the frame is built from them directly.
                NetworkManager::SendData(
                    proto, session, tag,
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
            },
            [](const std::string& proto, int32_t session, int32_t tag, Hollin::ByteBuffer* data) {
                // nil fits a buffer argument; it is no envelope either.
                if (!data)
                    throw std::invalid_argument(
                        "invalid arguments to method: Hollin.NetworkManager.SendData");
                NetworkManager::SendData(proto, session, tag, data->ToBytes());
            })
        .Args({"proto", "session", "tag", "data"})
        .Args({"proto", "session", "tag", "data"})
        .Doc("Sends a message the script encoded (a string or a Hollin.ByteBuffer).");
}
