-- The greeting of the scripts shipped in the package. The update pack carries a newer copy.
Greeting = { version = "shipped", text = "Hello from the scripts shipped with the package" }

function Greeting.Say()
    Demo.Log("greeting (%s): %s", Greeting.version, Greeting.text)
end

Demo.Loaded("Game/Greeting.lua")
