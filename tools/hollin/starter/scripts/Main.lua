-- The game's entry points: the shell loads every script (LuaFileList.lua, written by hollin-pack when
-- the folder has none), then calls Main.Init and Main.Start.
Main = {}

function Main.Init()
    print("mygame: Main.Init")
end

function Main.Start()
    print("mygame: Main.Start in frame " .. UnityEngine.Time.frameCount)
    StartPanel.Show()
    Network.Connect()
end

-- A quit request from outside (the back button, hollin --quit-request) asks the game first.
AppQuitLogic = {}

function AppQuitLogic.Defend()
    print("mygame: quit request, goodbye")
    AppQuitDefend.DoQuit()
end
