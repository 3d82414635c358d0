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
        .Static("GetInstance", &NetworkManager::GetInstance)
        .Static("SetOnRequestDataFun", &NetworkManager::SetOnRequestDataFun)
        .Static("SetOnResponseDataFun", &NetworkManager::SetOnResponseDataFun)
        .Static("GetNextSession", &NetworkManager::GetNextSession)
        .Static("AddLuaProcessS2C", &NetworkManager::AddLuaProcessS2C)
        .Static("AddLuaProcessC2S", &NetworkManager::AddLuaProcessC2S)
        .Static("RemoveLuaProcessS2C", &NetworkManager::RemoveLuaProcessS2C)
        .Static("RemoveLuaProcessC2S", &NetworkManager::RemoveLuaProcessC2S)
        .Static("GetProtoBySession", &NetworkManager::GetProtoBySession)
        .Static("OnSendData", &NetworkManager::OnSendData)
        // The bytes arrive as a Lua string or a Hollin.ByteBuffer the script wrote; nil is not an envelope.
        .Static(
            "SendData",
            [](const std::string& proto, int32_t session, int32_t tag, std::string_view data) {
                NetworkManager::SendData(proto, session, tag, std::vector<uint8_t>(data.begin(), data.end()));
            },
            [](const std::string& proto, int32_t session, int32_t tag, Hollin::ByteBuffer* data) {
                // nil fits a buffer argument; it is no envelope either.
                if (!data)
                    throw std::invalid_argument(
                        "invalid arguments to method: Hollin.NetworkManager.SendData");
                NetworkManager::SendData(proto, session, tag, data->ToBytes());
            });
}
