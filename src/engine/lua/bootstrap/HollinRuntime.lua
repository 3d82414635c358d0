-- The runtime's own script, run once when the Lua host starts. It keeps the frame listeners the game
-- subscribes and answers the three frame entry points the host calls every frame.
--
--   local h = Frame.AddUpdate(function(delta, unscaledDelta) ... end)
--   Frame.AddLateUpdate(function() ... end)
--   Frame.AddFixedUpdate(function(step) ... end)
--   Frame.Remove(h)
--
-- A listener added or removed while listeners run takes effect from the next frame: the lists are
-- never changed in place, every change makes a new list and the running call keeps the old one.

local type, error, pairs = type, error, pairs

local Frame = {
    deltaTime = 0,
    unscaledDeltaTime = 0,
}

local lists = { update = {}, late = {}, fixed = {} }
local handles = { update = {}, late = {}, fixed = {} }
-- Listener counts by kind go to the host, which does not call an entry point without listeners.
local slot = { update = 1, late = 2, fixed = 3 }
local report = __HollinListenerCount or function() end
__HollinListenerCount = nil
-- Every list starts empty: the host need not call an entry point until something subscribes.
for _, n in pairs(slot) do report(n, 0) end

local function add(kind, what, fn)
    if type(fn) ~= "function" then
        error("Frame." .. what .. " needs a function, got " .. type(fn), 3)
    end
    local handle = { kind = kind }
    local fns, hs = {}, {}
    local old, oldh = lists[kind], handles[kind]
    for i = 1, #old do
        fns[i], hs[i] = old[i], oldh[i]
    end
    fns[#fns + 1], hs[#hs + 1] = fn, handle
    lists[kind], handles[kind] = fns, hs
    report(slot[kind], #fns)
    return handle
end

function Frame.AddUpdate(fn) return add("update", "AddUpdate", fn) end
function Frame.AddLateUpdate(fn) return add("late", "AddLateUpdate", fn) end
function Frame.AddFixedUpdate(fn) return add("fixed", "AddFixedUpdate", fn) end

-- Answers whether the handle was subscribed.
function Frame.Remove(handle)
    if type(handle) ~= "table" or not lists[handle.kind] then return false end
    local kind = handle.kind
    local old, oldh = lists[kind], handles[kind]
    local fns, hs, found = {}, {}, false
    for i = 1, #old do
        if oldh[i] == handle then
            found = true
        else
            fns[#fns + 1], hs[#hs + 1] = old[i], oldh[i]
        end
    end
    if found then
        lists[kind], handles[kind] = fns, hs
        report(slot[kind], #fns)
    end
    return found
end

-- The number of listeners of a kind ("update", "late" or "fixed").
function Frame.Count(kind)
    local l = lists[kind]
    return l and #l or 0
end

_G.Frame = Frame

local entries = {}

function entries.Update(delta, unscaledDelta)
    Frame.deltaTime, Frame.unscaledDeltaTime = delta, unscaledDelta
    local fns = lists.update
    for i = 1, #fns do
        fns[i](delta, unscaledDelta)
    end
end

function entries.LateUpdate()
    local fns = lists.late
    for i = 1, #fns do
        fns[i]()
    end
end

function entries.FixedUpdate(step)
    local fns = lists.fixed
    for i = 1, #fns do
        fns[i](step)
    end
end

return entries
