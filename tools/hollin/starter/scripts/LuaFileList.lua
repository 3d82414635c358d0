-- The scripts, loaded in this order; Main.lua last, so its entry points see everything else.
Game/Texts.lua
Game/Proto.lua
Game/StartPanel.lua
Game/Network.lua
Main.lua
