-- The game's protocol as the scripts speak it: the server's client-to-server schema (the package
-- header and "sayhello"), loaded into the scripts' own codec. Requests are encoded here, sent as
-- finished envelopes through the shell, and their answers decoded here again.
local core = require "sproto.core"

Proto = {}

Proto.text = [[
.package {
    type 0 : integer
    session 1 : integer
}

sayhello 1 {
    request {
        what 0 : string
    }
    response {
        error_code 0 : integer
        msg 1 : string
    }
}
]]

Proto.schema = core.load(Proto.text)
-- Answers come back in the same schema, so it is both the host (the header) and the attached one.
Proto.rpc = core.rpc(Proto.schema, "package", Proto.schema)

-- The tag of a protocol by name.
function Proto.Tag(name)
    local _, tag = Proto.schema:protocol(name)
    return tag
end

Demo.Loaded("Game/Proto.lua")
