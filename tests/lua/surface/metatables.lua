-- The metatables of bound objects and class tables are sealed: getmetatable answers a copy of the
-- operators the scripts may call (equality, text, lookups), never the finaliser that frees the native
-- object, and every one of those operators refuses what is not its own object.

local lpeg = require("lpeg")

-- A value (Lua owns the native copy), a scene object and an interface component.
local function subjects()
    local go = UnityEngine.GameObject.New("SealedProbe")
    local label = go:AddComponent("Text")
    label.text = "sealed"
    return {
        { "UnityEngine.Vector3", UnityEngine.Vector3, UnityEngine.Vector3.New(1, 2, 3), "x", 1 },
        { "UnityEngine.GameObject", UnityEngine.GameObject, go, "name", "SealedProbe" },
        { "UnityEngine.UI.Text", UnityEngine.UI.Text, label, "text", "sealed" },
    }, go
end

test("getmetatable answers the class's operators without its finaliser", function()
    local list, go = subjects()
    for _, s in ipairs(list) do
        local name, class, object, field = s[1], s[2], s[3], s[4]
        local mt = getmetatable(object)
        expect_eq(type(mt), "table", name)
        expect_eq(rawget(mt, "__gc"), nil, name .. " shows no finaliser")
        expect_eq(type(rawget(mt, "__tostring")), "function", name .. ".__tostring")
        expect_eq(type(rawget(mt, "__eq")), "function", name .. ".__eq")
        expect(mt.__eq(object, object), name .. ".__eq answers for its object")
        expect_eq(mt.__tostring(object), tostring(object), name .. ".__tostring")
        expect_error(function() setmetatable(object, {}) end, "table expected", name)
        -- The class table's own metatable is sealed too.
        local cmt = getmetatable(class)
        expect_eq(type(cmt), "table", name .. " class")
        expect_error(function() setmetatable(class, {}) end, "protected metatable", name .. " class")
        -- What a script writes into the copy changes nothing for the objects.
        local text, value = tostring(object), object[field]
        local saved = { __tostring = mt.__tostring, __index = mt.__index, __eq = mt.__eq }
        mt.__tostring = function() return "changed" end
        mt.__index = function() return "changed" end
        mt.__eq = function() return false end
        rawset(mt, "__gc", function() end)
        expect_eq(tostring(object), text, name .. " prints as before")
        expect_eq(object[field], value, name .. "." .. field .. " reads as before")
        expect(object == object, name .. " equals itself")
        for k, v in pairs(saved) do mt[k] = v end
        mt.__gc = nil
    end
    -- One copy per class.
    expect(rawequal(getmetatable(UnityEngine.Vector3.New(0, 0, 0)), getmetatable(list[1][3])))
    UnityEngine.Object.Destroy(go)
end)

test("every operator and class function refuses a foreign first argument", function()
    local list, go = subjects()
    local pattern = lpeg.P(1)
    local function foreign(i)
        -- Another library's userdata, an object of the wrong class, a table, nothing.
        return { pattern, list[i % #list + 1][3], {}, false }
    end
    for i, s in ipairs(list) do
        local name, class, object = s[1], s[2], s[3]
        local fns = {}
        for k, f in pairs(getmetatable(object)) do fns[#fns + 1] = { name .. "." .. tostring(k), f } end
        for k, f in pairs(getmetatable(class)) do fns[#fns + 1] = { name .. " class " .. tostring(k), f } end
        for k, f in pairs(class) do
            if type(f) == "function" then fns[#fns + 1] = { name .. "." .. tostring(k), f } end
        end
        for _, entry in ipairs(fns) do
            for _, wrong in ipairs(foreign(i)) do
                for _ = 1, 2 do
                    pcall(entry[2], wrong, "x")
                    pcall(entry[2], wrong)
                end
            end
        end
    end
    for _, s in ipairs(list) do
        expect_eq(s[3][s[4]], s[5], s[1] .. " still reads")
    end
    expect_eq(pattern:match("a"), 2, "the foreign userdata still works")
    UnityEngine.Object.Destroy(go)
end)

test("an object's own operators, called again and again, leave it usable", function()
    local list, go = subjects()
    for _, s in ipairs(list) do
        local name, object = s[1], s[3]
        local text = tostring(object)
        for k, f in pairs(getmetatable(object)) do
            if type(f) == "function" then
                for _ = 1, 3 do
                    pcall(f, object)
                    pcall(f, object, object)
                end
            elseif k ~= "__index" then
                expect(false, name .. "." .. tostring(k) .. " is a " .. type(f))
            end
        end
        expect_eq(object[s[4]], s[5], name .. " still reads")
        expect_eq(tostring(object), text, name .. " prints as before")
    end
    collectgarbage()
    collectgarbage()
    expect_eq(list[1][3].y, 2, "the vector survives its collections")
    UnityEngine.Object.Destroy(go)
end)
