-- The messages the game speaks with its server, in the sproto schema language, encoded and decoded
-- by the scripts themselves. The development server (hollin-devserver) answers "sayhello".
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
Proto.rpc = core.rpc(Proto.schema, "package", Proto.schema)

function Proto.Tag(name)
    local _, tag = Proto.schema:protocol(name)
    return tag
end
