-- The connection as the scripts see it: the shell calls these fields of the global table Network
-- (Hollin.NetworkManager is the bridge). The scripts send their own greeting, encoded by their own
-- codec (Proto, from sproto.game), and take its answer before the native side would decode it;
-- answers to requests the native side sent itself (the developer test scene's) are handed back to it.
Network = {}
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
    Proto:listen("sayhello", 2)
    Proto:listen("visit")
end

function Network.OnNetStateChanged(state, param)
    Demo.Log("connection %s%s", stateNames[state] or tostring(state), param and (": " .. param) or "")
    if state == ConnectSuccess then Network.SayHello("hello from the scripts") end
end

function Network.SayHello(what)
    local session, size = Proto:send("sayhello", { what = what }, function(answer, session, name, length)
        Demo.Log("the scripts' %s (session %d, %d bytes) answered %d: %s", name, session, length,
                 answer.error_code, answer.msg)
        Tour.OnAnswer(answer)
        Network.Visit()
    end)
    Demo.Log("the scripts sent sayhello \"%s\" (session %d, %d bytes packed by sproto.core)", what, session,
             size)
end

-- A request of the game's own schema; the development server answers it from proto/answers.json.
function Network.Visit()
    Proto:send("visit", { player = "demo", count = 1 }, function(answer)
        Demo.Log("the game's own request visit answered: %s", answer.msg)
    end)
end

-- Not ours (true): the native side decodes it for the callback that waits for it.
function Network.OnResponseDataFun(bytes)
    return Proto:receive(bytes)
end

Demo.Loaded("Game/Network.lua")
