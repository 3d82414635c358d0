-- The quit guard: a quit request from outside (the back button, hollin --quit-request) asks the
-- scripts first; the demo says goodbye and agrees.
AppQuitLogic = {}

function AppQuitLogic.Defend()
    Demo.Log("quit request in frame %d: goodbye after %d frames", UnityEngine.Time.frameCount, Clock.frames)
    AppQuitDefend.DoQuit()
end

Demo.Loaded("Game/Quit.lua")
