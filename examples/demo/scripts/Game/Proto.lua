-- The game's protocol: the development server's client-to-server schema (the package header and
-- "sayhello"), which the shell carries built in, loaded into the scripts' own codec by sproto.game.
local game = require "sproto.game"
Proto = game.load(game.devserver)

Demo.Loaded("Game/Proto.lua")
