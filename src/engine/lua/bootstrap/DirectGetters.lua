-- Property reads the JIT compiles: each getter made here calls its native half through LuaJIT's FFI
-- (a call the JIT turns into a plain machine call) and falls back to the property's bound getter for
-- everything the native half does not answer. The native half never raises: it answers a status, so
-- every error (a destroyed object, a value of another class, a getter that throws) comes out of the
-- bound getter, word for word as it would without this route.
--
-- Made once per state by the binding layer, before any script runs, with the ffi module as the only
-- argument. The module, the function pointers and the buffers stay upvalues of these closures: the
-- scripts run without debug.getupvalue, string.dump and jit.util, so they can call a getter made here
-- but never look inside one. Nothing here reads a global when it runs (setfenv on a getter changes
-- nothing), and nothing a getter answers is a cdata.
--
-- `known` is the binding layer's weak-keyed set of its own object userdata: only those reach the
-- native half, which takes the userdata's payload as the object's box.
local ffi = ...
local cast, new, ffistring = ffi.cast, ffi.new, ffi.string
local select, setmetatable = select, setmetatable

local NUMBER = "double (*)(void *, void *)"
local BOOLEAN = "int32_t (*)(void *, void *)"
local TEXT = "int32_t (*)(void *, void *, const char *, int32_t, const char **, int32_t *)"

-- A getter called with more than its object (only a script calling a getter it got hold of does
-- that) goes the bound way, which refuses the extra arguments as it always did.
local F = {}

-- A number, or NaN: the native half declines.
function F.number(known, thunk, ctx, slow)
    local call = cast(NUMBER, thunk)
    ctx = cast("void *", ctx)
    return function(self, ...)
        if known[self] and select("#", ...) == 0 then
            local v = call(ctx, self)
            if v == v then return v end
        end
        return slow(self, ...)
    end
end

function F.boolean(known, thunk, ctx, slow)
    local call = cast(BOOLEAN, thunk)
    ctx = cast("void *", ctx)
    return function(self, ...)
        if known[self] and select("#", ...) == 0 then
            local r = call(ctx, self)
            if r == 1 then return true end
            if r == 0 then return false end
        end
        return slow(self, ...)
    end
end

-- The last text each object answered is kept (weakly) and handed back while the native text is the
-- same, so an unchanged text costs a comparison, not a new Lua string.
function F.text(known, thunk, ctx, slow)
    local call = cast(TEXT, thunk)
    local data, len = new("const char *[1]"), new("int32_t[1]")
    local last = setmetatable({}, { __mode = "k" })
    ctx = cast("void *", ctx)
    return function(self, ...)
        if known[self] and select("#", ...) == 0 then
            local prev = last[self] or ""
            local r = call(ctx, self, prev, #prev, data, len)
            if r == 0 then return prev end
            if r == 1 then
                local s = ffistring(data[0], len[0])
                last[self] = s
                return s
            end
        end
        return slow(self, ...)
    end
end

function F.staticnumber(thunk, ctx, slow)
    local call = cast(NUMBER, thunk)
    ctx = cast("void *", ctx)
    return function(...)
        if select("#", ...) == 0 then
            local v = call(ctx, nil)
            if v == v then return v end
        end
        return slow(...)
    end
end

function F.staticboolean(thunk, ctx, slow)
    local call = cast(BOOLEAN, thunk)
    ctx = cast("void *", ctx)
    return function(...)
        if select("#", ...) == 0 then
            local r = call(ctx, nil)
            if r == 1 then return true end
            if r == 0 then return false end
        end
        return slow(...)
    end
end

function F.statictext(thunk, ctx, slow)
    local call = cast(TEXT, thunk)
    local data, len = new("const char *[1]"), new("int32_t[1]")
    local prev = ""
    ctx = cast("void *", ctx)
    return function(...)
        if select("#", ...) == 0 then
            local r = call(ctx, nil, prev, #prev, data, len)
            if r == 0 then return prev end
            if r == 1 then
                prev = ffistring(data[0], len[0])
                return prev
            end
        end
        return slow(...)
    end
end

-- A class property that is a static variable of the program: read where it lives, a load the JIT
-- compiles like a table field's. The variable outlives the state; the ctype makes Lua get a number or
-- a boolean.
function F.staticcell(ctype, address, slow)
    local cell = cast(ctype, address)
    return function(...)
        if select("#", ...) == 0 then return cell[0] end
        return slow(...)
    end
end

return F
