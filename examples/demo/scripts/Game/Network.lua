-- The connection as the scripts see it: the shell calls these fields of the global table Network
-- (Hollin.NetworkManager is the bridge). The scripts send their own greeting, encoded with
-- sproto.core, and take its answer before the native side would decode it; answers to requests the
-- native side sent itself (the developer test scene's) are handed back to it.
Network = { sent = {} }
local stateNames = { [0] = "ConnectStart", "ConnectSuccess", "ConnectFail", "Disconnect", "ResendStart",
                     "ResendSuccess", "ResendFail", "Error" }
local ConnectSuccess = 1

function Network.OnInit()
    local bridge = Hollin.NetworkManager.GetInstance()
    Demo.Log("Network.OnInit: the bridge is %s", bridge and "ready" or "missing")
    -- Where the development server listens: the package's settings, or what --setting gave.
    local settings = Hollin.GameSettings
    Network.server = { address = settings.Get("SocketAddress"), port = settings.Get("SocketPort") }
    Demo.Log("the game server in the settings: %s:%s", tostring(Network.server.address),
             tostring(Network.server.port))
    -- Flag 2: only the hook sees answers to sayhello, and its true or false decides who handles one.
    Hollin.NetworkManager.AddLuaProcessC2S(Proto.Tag("sayhello"), 2)
end

function Network.OnNetStateChanged(state, param)
    Demo.Log("connection %s%s", stateNames[state] or tostring(state), param and (": " .. param) or "")
    if state == ConnectSuccess then Network.SayHello("hello from the scripts") end
end

function Network.SayHello(what)
    local session = Hollin.NetworkManager.GetNextSession()
    local envelope = Proto.rpc:request("sayhello", { what = what }, session)
    Network.sent[session] = "sayhello"
    Hollin.NetworkManager.SendData("sayhello", session, Proto.Tag("sayhello"), envelope)
    Demo.Log("the scripts sent sayhello \"%s\" (session %d, %d bytes packed by sproto.core)", what, session,
             #envelope)
end

function Network.OnResponseDataFun(bytes, length, protoName)
    local _, name, session, answer = Proto.rpc:dispatch(bytes, true)
    if not Network.sent[session] then
        return true -- not ours: the native side decodes it for the callback that waits for it
    end
    Network.sent[session] = nil
    Demo.Log("the scripts' %s (session %d, %d bytes) answered %d: %s", protoName or name, session, length,
             answer.error_code, answer.msg)
    Tour.OnAnswer(answer)
    return false
end

Demo.Loaded("Game/Network.lua")
