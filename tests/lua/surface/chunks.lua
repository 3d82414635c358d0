-- What a script may compile: Lua source only. Bytecode is not checked by the loader, so a damaged or
-- doctored chunk could read and write memory at will; the functions that make, take apart or patch
-- compiled code are gone too.

-- The header of a compiled chunk and a few bytes after it: enough for the loader to take it as one.
local compiled = "\27LJ\2\0\9@bytecode\0\0\0"
local refused = "precompiled chunks are not accepted, only Lua source"

local function pieces(list)
    local i = 0
    return function()
        i = i + 1
        return list[i]
    end
end

test("load and loadstring refuse a compiled chunk, whole or in pieces", function()
    local cases = {
        { "load of a string", function() return load(compiled) end, "load: " },
        { "load with a chunk name", function() return load(compiled, "=patched") end, "patched: " },
        { "loadstring", function() return loadstring(compiled) end, "loadstring: " },
        { "loadstring with a chunk name", function() return loadstring(compiled, "@x.lua") end, "x.lua: " },
        { "a reader handing one piece", function() return load(pieces({ compiled })) end, "load: " },
        { "a reader handing one byte first", function() return load(pieces({ "\27", "LJ\2\0", "junk" })) end,
          "load: " },
    }
    -- LuaJIT's loadstring takes a reader too (the reference Lua's takes a string only).
    if jit then
        cases[#cases + 1] = { "loadstring with a reader", function() return loadstring(pieces({ "\27L", "J" }), "=r") end,
                              "r: " }
    end
    for _, c in ipairs(cases) do
        local fn, err = c[2]()
        expect_eq(fn, nil, c[1] .. " gives no function")
        expect_eq(type(err), "string", c[1] .. " says why")
        expect(err:find(c[3] .. refused, 1, true), c[1] .. ": " .. tostring(err))
    end
end)

test("source still loads, whole, in pieces and with its environment", function()
    expect_eq(loadstring("return 1 + 1")(), 2)
    expect_eq(loadstring("return ...", "=args")(7), 7)
    expect_eq(load(pieces({ "return ", "'in ", "pieces'" }))(), "in pieces")
    -- An empty piece ends the chunk for LuaJIT; the reference Lua reads on, and then refuses.
    local empty, because = load(pieces({ "", "\27LJ" }))
    if empty then
        expect_eq(empty(), nil)
    else
        expect(because:find(refused, 1, true), because)
    end
    local fn, err = loadstring("return (", "=broken")
    expect_eq(fn, nil)
    expect(err:find("broken:1:", 1, true), err)
    local env = { x = 5 }
    local f = loadstring("return x")
    setfenv(f, env)
    expect_eq(f(), 5)
    local none, why = load(pieces({ {} }))
    expect_eq(none, nil, "a reader answering a table")
    expect(why:find("reader function must return a string", 1, true), why)
end)

test("nothing makes or takes apart compiled code", function()
    expect_eq(string.dump, nil, "string.dump")
    expect_eq(("").dump, nil, "the strings' dump method")
    expect_eq(newproxy, nil, "newproxy")
    if jit then
        for _, name in ipairs({ "jit.util", "jit.profile" }) do
            expect_eq(package.loaded[name], nil, "package.loaded['" .. name .. "']")
            expect_eq(package.preload[name], nil, "package.preload['" .. name .. "']")
            expect(not pcall(require, name), "require('" .. name .. "')")
        end
        expect_eq(jit.util, nil, "jit.util")
        expect_eq(jit.attach, nil, "jit.attach")
        expect_eq(type(jit.version), "string", "jit.version stays")
    end
end)

test("debug keeps the traceback and the call information", function()
    local left = {}
    for name in pairs(debug) do left[#left + 1] = name end
    table.sort(left)
    expect_eq(table.concat(left, " "), "getinfo traceback")
    expect(rawequal(package.loaded.debug, debug), "require('debug') is the same table")
    expect(debug.traceback("here"):find("stack traceback", 1, true))
    expect(debug.getinfo(1, "S").short_src:find("chunks.lua", 1, true), "the call information names the file")
    -- The logger's stack traces use it.
    Debugger.threadStack = true
    Debugger.Log("with a stack")
    Debugger.threadStack = false
end)
