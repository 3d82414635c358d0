-- The connection as the scripts see it: the shell calls these fields of the global table Network.
-- The server's address comes from the settings (settings.json, or --setting SocketPort=N).
Network = Network or { connected = false }
local ConnectSuccess, ConnectFail = 1, 2

function Network.OnInit()
    Network.address = Hollin.GameSettings.Get("SocketAddress")
    Network.port = Hollin.GameSettings.Get("SocketPort")
    -- Flag 2: answers to sayhello reach Network.OnResponseDataFun only.
    Proto:listen("sayhello", 2)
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
    Proto:send("sayhello", { what = what }, Network.OnAnswer)
end

-- The text the label shows for an answer.
function Network.AnswerText(answer)
    return Texts.Get(Texts.answer, { answer.msg or "" })
end

function Network.OnAnswer(answer)
    print("mygame: the server answered " .. tostring(answer.error_code) .. ": " .. tostring(answer.msg))
    StartPanel.SetLabel(Network.AnswerText(answer))
end

-- true: not an answer to this game's request, the shell handles it.
function Network.OnResponseDataFun(bytes)
    return Proto:receive(bytes)
end
