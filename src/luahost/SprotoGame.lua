-- sproto.game: a game's protocol over sproto.core, and the round of a request through the network
-- bridge. The opener hands in the codec module and the development server's schema text, the one
-- the shell and hollin-devserver speak.
--
--   local game = require "sproto.game"
--   game.devserver                       that schema text (the package header and "sayhello")
--   local proto = game.load(text [, packageType])
--                                        the protocol; packageType names the header record
--                                        ("package" by default)
--   proto.schema, proto.rpc              the sproto.core schema and rpc over it (answers come back in
--                                        the same schema, so it is both the host and the attached one)
--   proto:tag(name)                      the protocol's tag
--   proto:listen(name [, flag])          Hollin.NetworkManager.AddLuaProcessC2S(tag, flag); flag 2 (the
--                                        default) hands the protocol's answers to the scripts' hook first
--   proto:send(name [, args [, onAnswer]])
--                                        encodes the request under the bridge's next session and sends
--                                        it; onAnswer(answer, session, name, size) runs when receive
--                                        takes its answer (size: the answer's bytes); returns the session
--                                        and the envelope's size
--   proto:receive(bytes)                 for Network.OnResponseDataFun: false when the answer is one
--                                        this proto sent (its onAnswer has run), true when it is not
--                                        (the native side decodes it for whoever waits for it)
--
-- Every wrong argument is a Lua error that names the function. Whatever the scripts do to the globals
-- later, the module keeps the functions it took when it was opened.
local core, devserver = ...

local type, error, tostring, pcall, setmetatable = type, error, tostring, pcall, setmetatable
local format = string.format
local globals = _G

local M = { devserver = devserver }

local Proto = {}
Proto.__index = Proto
Proto.__metatable = "sproto.game"

-- Per proto: the sessions sent and waiting for their answer, each with its onAnswer.
local pendingOf = setmetatable({}, { __mode = "k" })

-- depth: the module's own calls between fail and the script's call (the error points at the script).
local function fail(depth, where, text, ...)
    error(where .. ": " .. format(text, ...), depth + 2)
end

local function checkSelf(self, method)
    if pendingOf[self] == nil then
        error(format("sproto.game: %s is a method of a loaded proto: call proto:%s(...)", method, method), 3)
    end
end

local function checkName(self, where, name)
    if type(name) ~= "string" then
        fail(2, where, "the protocol name must be a string, not %s", type(name))
    end
    local found, tag = self.schema:protocol(name)
    if found == nil then fail(2, where, "the schema has no protocol named %q", name) end
    return tag
end

-- The network bridge, looked up when it is used: it is registered after the module is opened.
local function bridge(where)
    local ok, net = pcall(function()
        return globals.Hollin.NetworkManager
    end)
    if not ok or net == nil then
        fail(2, where, "Hollin.NetworkManager is not there: this state has no network bridge")
    end
    return net
end

function M.load(text, packageType)
    local where = "sproto.game.load"
    if type(text) ~= "string" then fail(1, where, "the schema text must be a string, not %s", type(text)) end
    if packageType == nil then packageType = "package" end
    if type(packageType) ~= "string" then
        fail(1, where, "the package type must be a string, not %s", type(packageType))
    end
    local ok, schema = pcall(core.load, text)
    if not ok then fail(1, where, "the schema does not parse: %s", tostring(schema)) end
    local rpcOk, rpc = pcall(core.rpc, schema, packageType, schema)
    if not rpcOk then fail(1, where, "the package type %q: %s", packageType, tostring(rpc)) end
    local proto = setmetatable({ schema = schema, rpc = rpc }, Proto)
    pendingOf[proto] = {}
    return proto
end

function Proto:tag(name)
    checkSelf(self, "tag")
    -- Not a tail call: the error's position counts this frame.
    local tag = checkName(self, "proto:tag", name)
    return tag
end

function Proto:listen(name, flag)
    checkSelf(self, "listen")
    local where = "proto:listen"
    local tag = checkName(self, where, name)
    if flag == nil then flag = 2 end
    if type(flag) ~= "number" then fail(1, where, "the flag must be a number, not %s", type(flag)) end
    bridge(where).AddLuaProcessC2S(tag, flag)
    return tag
end

function Proto:send(name, args, onAnswer)
    checkSelf(self, "send")
    local where = "proto:send"
    local tag = checkName(self, where, name)
    if args ~= nil and type(args) ~= "table" then
        fail(1, where, "the request must be a table, not %s", type(args))
    end
    if onAnswer ~= nil and type(onAnswer) ~= "function" then
        fail(1, where, "onAnswer must be a function, not %s", type(onAnswer))
    end
    local net = bridge(where)
    local session = net.GetNextSession()
    if type(session) ~= "number" then fail(1, where, "the bridge gave no session (%s)", tostring(session)) end
    local ok, envelope = pcall(self.rpc.request, self.rpc, name, args or {}, session)
    if not ok then fail(1, where, "%s", tostring(envelope)) end
    net.SendData(name, session, tag, envelope)
    pendingOf[self][session] = onAnswer or false
    return session, #envelope
end

function Proto:receive(bytes)
    checkSelf(self, "receive")
    local where = "proto:receive"
    if type(bytes) ~= "string" then fail(1, where, "the message must be a string, not %s", type(bytes)) end
    local pending = pendingOf[self]
    local ok, op, name, session, answer = pcall(self.rpc.dispatch, self.rpc, bytes, true)
    if not ok then fail(1, where, "%s", tostring(op)) end
    if op ~= "response" or session == nil or pending[session] == nil then return true end
    local onAnswer = pending[session]
    pending[session] = nil
    if onAnswer then onAnswer(answer, session, name, #bytes) end
    return false
end

return M
