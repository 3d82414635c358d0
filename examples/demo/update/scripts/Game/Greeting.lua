-- The greeting as the hot update delivers it: this copy replaces the shipped one.
Greeting = { version = "updated", text = "Hello from the hot update: these scripts came from the update pack" }

function Greeting.Say()
    Demo.Log("greeting (%s): %s", Greeting.version, Greeting.text)
end

Demo.Loaded("Game/Greeting.lua (from the update)")
