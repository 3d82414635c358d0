-- The shell's services called from Lua through the real start-up, and the edge cases the surface
-- promises.

test("AppConst.GameFrameRate reads 30 and cannot be assigned", function()
    expect_eq(Hollin.AppConst.GameFrameRate, 30)
    expect_error(function() Hollin.AppConst.GameFrameRate = 60 end,
        "property GameFrameRate of Hollin.AppConst is read-only")
    expect_eq(Hollin.AppConst.GameFrameRate, 30)
    expect_eq(UnityEngine.Application.targetFrameRate, 30, "the start-up set the frame rate")
end)

test("DelayCallMgr.Call with no matching overload", function()
    for _, args in ipairs({ {}, { "tag" }, { "tag", "soon", function() end }, { 1, 2, 3, 4, 5 }, { nil, 0.1 } }) do
        expect_error(function() DelayCallMgr.instance:Call(unpack(args)) end,
            "invalid arguments to method: DelayCallMgr.Call")
    end
end)

test("DelayCallMgr calls back after the delay, and not once cancelled or cleared", function()
    local fired = {}
    DelayCallMgr.instance:Call("a", 0.1, function() fired[#fired + 1] = "a" end)
    DelayCallMgr.instance:Call("b", 0.1, function() fired[#fired + 1] = "b" end)
    DelayCallMgr.instance:Cancel("b")
    DelayCallMgr.instance:Call(0.05, function() fired[#fired + 1] = "c" end)
    expect_eq(#fired, 0, "nothing fires at once")
    wait_seconds(0.3)
    table.sort(fired)
    expect_eq(table.concat(fired, ","), "a,c")
    DelayCallMgr.instance:Call("d", 0.05, function() fired[#fired + 1] = "d" end)
    DelayCallMgr.instance:Clear()
    wait_seconds(0.2)
    expect_eq(#fired, 2, "a cleared call never fires")
end)

test("Hollin.NetworkManager has no New", function()
    expect_eq(Hollin.NetworkManager.New, nil)
    expect(rawequal(Hollin.NetworkManager.GetInstance(), Hollin.NetworkManager.GetInstance()))
    expect(rawequal(Hollin.LuaHelper.GetNetManager(), Hollin.NetworkManager.GetInstance()))
end)

test("a BasePanel whose object was destroyed equals nil", function()
    local shown = 0
    local panel = PanelMgr.instance:ShowPanel(7, { OnShow = function() shown = shown + 1 end }, nil)
    expect(panel ~= nil, "the panel is shown")
    expect(rawequal(PanelMgr.instance:GetPanelById(7), panel))
    expect_eq(shown, 1)
    UnityEngine.Object.Destroy(panel.gameObject)
    wait_frames(1)
    expect(getmetatable(panel).__eq(panel, nil), "the destroyed panel equals nil")
    expect_eq(panel, nil)
    expect_eq(tostring(panel), "null")
    expect_eq(PanelMgr.instance:GetPanelById(7), nil)
    expect_error(function() panel:Show() end, "has been destroyed")
end)

test("the start-up's panel layers are the scene's", function()
    for _, layer in ipairs({ "s_bgPanel", "s_gamePanel", "s_windowPanel", "s_topPanel" }) do
        local t = GlobalObjs[layer]
        expect(t ~= nil, layer)
        expect_eq(t.parent.name, "Canvas", layer .. " sits under the canvas")
    end
    expect_eq(GlobalObjs.s_windowPanel.name, "WindowPanel")
end)

test("events reach Lua handlers until unregistered", function()
    local heard = {}
    local function handler(args) heard[#heard + 1] = tostring(args[1]) .. tostring(args[2]) end
    local events = EventDispatcher.instance
    events:Regist("SURFACE_TEST", handler)
    events:DispatchEvent("SURFACE_TEST", 1, "x")
    events:UnRegist("SURFACE_TEST", handler)
    events:DispatchEvent("SURFACE_TEST", 2, "y")
    expect_eq(table.concat(heard, ","), "1x")
end)

test("ByteBuffer writes and reads back its layout", function()
    local out = Hollin.ByteBuffer.New()
    out:WriteByte(250)
    out:WriteShort(-2)
    out:WriteInt(123456789)
    out:WriteFloat(1.5)
    out:WriteDouble(-0.25)
    out:WriteString("héllo")
    local bytes = out:ToBytes()
    out:Close()
    local input = Hollin.ByteBuffer.New(bytes)
    expect_eq(input:ReadByte(), 250)
    expect_eq(input:ReadShort(), -2)
    expect_eq(input:ReadInt(), 123456789)
    expect_eq(input:ReadFloat(), 1.5)
    expect_eq(input:ReadDouble(), -0.25)
    expect_eq(input:ReadString(), "héllo")
    expect_error(function() input:ReadByte() end, "")
    input:Close()
    expect_error(function() out:WriteByte(1) end, "")
end)

test("the helpers convert, compare and hash", function()
    local cases = {
        { Hollin.Util.Int("42"), 42 },
        { Hollin.Util.Int(2.5), 2 },
        { Hollin.Util.Float(1.005), 1 },
        { VersionMgr.CompareVersion("1.0.10", "1.0.9"), 1 },
        { VersionMgr.CompareVersion("1.0", "1.0"), 0 },
        { VersionMgr.instance.appVersion, "1.0.0.0" },
        { Hollin.Util.md5("abc"), "900150983cd24fb0d6963f7d28e17f72" },
        { Cache.Get("surface.none", "fallback"), "fallback" },
    }
    for i, c in ipairs(cases) do expect_eq(c[1], c[2], "case " .. i) end
    Cache.Set("surface.key", "value")
    expect_eq(Cache.Get("surface.key", ""), "value")
    local r = Hollin.Util.Random(3, 4)
    expect(r >= 3 and r <= 4, "Random(3, 4) gives " .. tostring(r))
end)

test("stored preferences last between reads", function()
    local prefs = UnityEngine.PlayerPrefs
    prefs.SetInt("surface.count", 7)
    prefs.SetString("surface.name", "ünïcode")
    prefs.SetFloat("surface.ratio", 0.5)
    expect_eq(prefs.GetInt("surface.count"), 7)
    expect_eq(prefs.GetString("surface.name"), "ünïcode")
    expect_eq(prefs.GetFloat("surface.ratio"), 0.5)
    expect(prefs.HasKey("surface.count"))
    prefs.DeleteKey("surface.count")
    expect(not prefs.HasKey("surface.count"))
    expect_eq(prefs.GetInt("surface.count", 3), 3)
end)
