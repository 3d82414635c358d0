-- The connection as the scripts see it: the shell calls these fields of the global table Network
-- (Hollin.NetworkManager is the bridge); the developer test scene does the talking for now.
Network = {}
local stateNames = { [0] = "ConnectStart", "ConnectSuccess", "ConnectFail", "Disconnect", "ResendStart",
                     "ResendSuccess", "ResendFail", "Error" }

function Network.OnInit()
    Demo.Log("Network.OnInit: the bridge is %s", Hollin.NetworkManager.GetInstance() and "ready" or "missing")
end

function Network.OnNetStateChanged(state, param)
    Demo.Log("connection %s%s", stateNames[state] or tostring(state), param and (": " .. param) or "")
end

Demo.Loaded("Game/Network.lua")
