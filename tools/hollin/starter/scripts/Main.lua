-- The game's entry points: the shell loads every script, then calls Main.Init and Main.Start. The
-- folder has no LuaFileList.lua, so hollin-pack lists every .lua file under scripts/ in the byte order
-- of its path (a new file is loaded without more ado); write one to choose the order yourself.
Main = Main or {}

function Main.Init()
    print("mygame: Main.Init")
end

function Main.Start()
    print("mygame: Main.Start in frame " .. UnityEngine.Time.frameCount)
    StartPanel.Show()
    Network.Connect()
end

-- A quit request from outside (the back button, hollin --quit-request) asks the game first.
AppQuitLogic = AppQuitLogic or {}

function AppQuitLogic.Defend()
    print("mygame: quit request, goodbye")
    AppQuitDefend.DoQuit()
end
