-- What a downloaded script may throw at the formats, the events, the type lookup and a behaviour's
-- OnInit: every value kind, holes, huge texts and counts, destroyed objects. Each call answers or
-- raises a Lua error; none may take the player down.
local huge = string.rep("9", 1024 * 1024)

local function gone()
    local go = UnityEngine.GameObject.New("HostileGone")
    UnityEngine.Object.DestroyImmediate(go)
    return go
end

test("format arguments of every kind come out as text or refuse the format", function()
    local odd = { nil, {}, function() end, true, 1e308, -1e308, 0 / 0, 1 / 0, huge, gone(), coroutine.create(print) }
    expect_eq(type(I18N.GetStr(1, odd)), "string")
    expect_eq(type(I18N.instance:getResString(1, odd)), "string")
    expect_eq(type(I18N.GetStr(2 ^ 31 - 1, { 1 })), "string")
    expect_error(function() I18N.GetStr(2 ^ 40, { 1 }) end, "does not fit the integer argument")
    expect_error(function() I18N.GetStr(1, 5) end, "invalid arguments to method: I18N.GetStr")
end)

test("events take any count of any values and keep the holes", function()
    local d = EventDispatcher.New()
    local got
    d:Regist("H", function(args) got = args end)
    local many = {}
    for i = 1, 5000 do many[i] = (i % 3 == 0) and "s" .. i or i end
    d:DispatchEvent("H", unpack(many))
    expect_eq(got.n, 5000)
    expect_eq(got[4999], 4999)
    expect_eq(got[5000], 5000)
    d:DispatchEvent("H", nil, nil)
    expect_eq(got.n, 2)
    d:DispatchEvent("H", gone(), huge, {}, print)
    expect_eq(got.n, 4)
    expect_eq(got[1], nil)
    expect_eq(#got[2], #huge)
    d:DispatchEvent(huge)
    d:Regist(huge, nil)
    d:UnRegist("H", nil)
    d:DispatchEvent("H")
    expect_eq(got.n, 0)
    expect_error(function() d:DispatchEvent(nil, 1) end, "invalid arguments to method: EventDispatcher.DispatchEvent")
    expect_error(function() EventDispatcher.DispatchEvent(nil, "H") end, "EventDispatcher.DispatchEvent")
    -- A handler that fails is the dispatcher's to log; the caller goes on.
    d:Regist("F", function() error("handler broke") end)
    d:DispatchEvent("F", 1)
end)

test("type lookups of odd names answer nil", function()
    for _, name in ipairs({ "", ".", "..", "_G", "package.loaded", "string.format", "UnityEngine.Vector3.New",
                            string.rep("a.", 20000), huge, "Hollin.", "Hollin..ByteBuffer" }) do
        local t = Hollin.LuaHelper.GetType(name)
        expect(t == nil or type(t) == "table" or type(t) == "userdata", name:sub(1, 40))
    end
    expect_eq(Hollin.LuaHelper.GetType("_G"), nil)
    expect_eq(Hollin.LuaHelper.GetType("UnityEngine.Vector3.New"), nil)
    expect_error(function() Hollin.LuaHelper.GetType() end, "invalid arguments to method: Hollin.LuaHelper.GetType")
    expect_error(function() Hollin.LuaHelper.GetType("a", "b") end, "invalid arguments to method: Hollin.LuaHelper.GetType")
end)

test("OnInit takes a nil bundle and refuses anything else", function()
    local go = UnityEngine.GameObject.New("HostileBehaviour")
    local b = go:AddComponent("LuaBehaviour")
    -- OnInit logs its text: a long one, not the huge one.
    local long = huge:sub(1, 4096)
    b:OnInit(nil, long)
    b:OnInit(long)
    for _, bad in ipairs({ true, 1, {}, print, go }) do
        expect_error(function() b:OnInit(bad, "x") end, "invalid arguments to method: Hollin.LuaBehaviour.OnInit")
    end
    expect_error(function() b:OnInit(nil, nil) end, "invalid arguments to method: Hollin.LuaBehaviour.OnInit")
    UnityEngine.Object.DestroyImmediate(go)
    expect_error(function() b:OnInit(nil, "x") end, "destroyed")
end)
