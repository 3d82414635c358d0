-- Counts the frames the game runs and says so once a second.
Clock = { frames = 0, seconds = 0 }

function Clock.Start()
    Frame.AddUpdate(function(delta)
        Clock.frames = Clock.frames + 1
        Clock.seconds = Clock.seconds + delta
        if Clock.frames % 30 == 0 then
            Demo.Log("frame %d, %.1f s of game time", Clock.frames, Clock.seconds)
        end
        if Clock.frames == Demo.quitAfterFrames then
            Demo.Log("played %d frames, quitting", Clock.frames)
            AppQuitDefend.DoQuit()
        end
    end)
end

Demo.Loaded("Game/Clock.lua")
