-- The connection as the scripts see it: the shell calls these fields of the global table Network.
-- The server's address comes from the settings (settings.json, or --setting SocketPort=N).
Network = { pending = {}, connected = false }
local ConnectSuccess, ConnectFail = 1, 2

function Network.OnInit()
    Network.address = Hollin.GameSettings.Get("SocketAddress")
    Network.port = Hollin.GameSettings.Get("SocketPort")
    -- Flag 2: answers to sayhello reach Network.OnResponseDataFun only.
    Hollin.NetworkManager.AddLuaProcessC2S(Proto.Tag("sayhello"), 2)
end

function Network.Connect()
    if not Network.address or not Network.port then return end
    StartPanel.SetLabel(Texts.Get(Texts.connecting))
    print("mygame: connecting to " .. Network.address .. ":" .. tostring(Network.port))
    ClientNet.instance:Init()
    ClientNet.instance:Connect(Network.address, Network.port, false)
end

function Network.OnNetStateChanged(state, param)
    if state == ConnectSuccess then
        Network.connected = true
        Network.SayHello("hello from mygame")
    elseif state == ConnectFail then
        StartPanel.SetLabel(Texts.Get(Texts.noServer))
    end
end

function Network.SayHello(what)
    if not Network.connected then return end
    local session = Hollin.NetworkManager.GetNextSession()
    Network.pending[session] = true
    Hollin.NetworkManager.SendData("sayhello", session, Proto.Tag("sayhello"),
                                   Proto.rpc:request("sayhello", { what = what }, session))
end

-- The text the label shows for an answer.
function Network.AnswerText(answer)
    return Texts.Get(Texts.answer, { answer.msg or "" })
end

function Network.OnResponseDataFun(bytes, length, protoName)
    local _, _, session, answer = Proto.rpc:dispatch(bytes, true)
    if not Network.pending[session] then return true end
    Network.pending[session] = nil
    print("mygame: the server answered " .. tostring(answer.error_code) .. ": " .. tostring(answer.msg))
    StartPanel.SetLabel(Network.AnswerText(answer))
    return false
end
