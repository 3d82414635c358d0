-- The messages the game speaks with its server. The development server (hollin-devserver) speaks
-- the shell's built-in schema, game.devserver ("sayhello"); a server of the game's own goes with
-- game.load(itsSchemaText).
local game = require "sproto.game"
Proto = Proto or game.load(game.devserver)
