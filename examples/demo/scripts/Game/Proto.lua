-- The game's protocol: its own client-to-server schema, proto/c2s.sproto (the package header, the
-- development server's "sayhello" and the game's own "visit"), packed as the module proto/c2s and
-- loaded into the scripts' own codec by sproto.game.
local game = require "sproto.game"
Proto = game.load(require "proto/c2s")

Demo.Loaded("Game/Proto.lua")
