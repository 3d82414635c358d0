-- The game's two entry points, called by the shell once every script has loaded.
Main = {}
Demo.quitAfterFrames = 120  -- four seconds at 30 frames per second

function Main.Init()
    Demo.Log("Main.Init after %d scripts: %s", #Demo.loaded, table.concat(Demo.loaded, ", "))
    Greeting.Say()
end

function Main.Start()
    Demo.Log("Main.Start in frame %d", UnityEngine.Time.frameCount)
    Clock.Start()
    DemoPanel.Show()
    Tour.Start()
end

Demo.Loaded("Main.lua")
