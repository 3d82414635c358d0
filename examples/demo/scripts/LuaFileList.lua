-- The demo game's scripts, loaded in this order (ten per step).
Common/Log.lua
Game/Greeting.lua
Game/Clock.lua
Game/Quit.lua
Game/Proto.lua
Game/Network.lua
Game/DemoPanel.lua
Game/Tour.lua
Main.lua
