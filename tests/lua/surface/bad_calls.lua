-- Calls the binding layer must refuse with its own error texts: wrong counts and types, nil where an
-- object belongs, a method called without its object, destroyed objects, huge strings, and all of it
-- again from inside a coroutine of the script's own.
local huge = string.rep("x", 4 * 1024 * 1024)

local function dead_object()
    local go = UnityEngine.GameObject.New("SurfaceGone")
    local t = go:AddComponent("Text")
    UnityEngine.Object.DestroyImmediate(go)
    return go, t
end

local function cases()
    local gone, goneText = dead_object()
    return {
        -- wrong counts and types
        { function() DelayCallMgr.instance:Call() end, "invalid arguments to method: DelayCallMgr.Call" },
        { function() DelayCallMgr.instance:Cancel() end, "invalid arguments to method: DelayCallMgr.Cancel" },
        { function() PanelMgr.instance:ShowPanel("seven", {}, nil) end, "invalid arguments to method: PanelMgr.ShowPanel" },
        { function() EventDispatcher.instance:Regist(1) end, "invalid arguments to method: EventDispatcher.Regist" },
        { function() VersionMgr.CompareVersion("1.0") end, "invalid arguments to method: VersionMgr.CompareVersion" },
        { function() Hollin.Util.md5() end, "invalid arguments to method: Hollin.Util.md5" },
        { function() Hollin.Util.md5({}) end, "invalid arguments to method: Hollin.Util.md5" },
        { function() Hollin.ByteBuffer.New(1, 2, 3) end, "invalid arguments to ctor method: Hollin.ByteBuffer.New" },
        { function() Hollin.ByteBuffer.New():WriteInt("many") end, "invalid arguments to method: Hollin.ByteBuffer.WriteInt" },
        { function() UnityEngine.GameObject.New(1, 2) end, "invalid arguments to ctor method: UnityEngine.GameObject.New" },
        { function() UnityEngine.Vector3.New("x") end, "invalid arguments to ctor method: UnityEngine.Vector3.New" },
        { function() UnityEngine.PlayerPrefs.SetInt("k", "v") end, "invalid arguments to method: UnityEngine.PlayerPrefs.SetInt" },
        { function() UnityEngine.GameObject.New("x"):SetActive("yes") end,
          "invalid arguments to method: UnityEngine.GameObject.SetActive" },
        { function() DG.Tweening.DOTween.To(1, 2) end, "invalid arguments to method: DG.Tweening.DOTween.To" },
        { function() I18N.GetStr() end, "invalid arguments to method: I18N.GetStr" },
        { function() Cache.Set("only a key") end, "invalid arguments to method: Cache.Set" },
        -- nil and foreign values where an object belongs; a method without its object
        { function() ClientNet.Connect(nil) end, "invalid arguments to method: ClientNet.Connect" },
        { function() PanelMgr.ShowPanel(7, {}, nil) end, "invalid arguments to method: PanelMgr.ShowPanel" },
        { function() UnityEngine.GameObject.SetActive({}, true) end,
          "invalid arguments to method: UnityEngine.GameObject.SetActive" },
        { function() UnityEngine.Transform.SetParent(UnityEngine.GameObject.New("y"), nil) end,
          "invalid arguments to method: UnityEngine.Transform.SetParent" },
        -- writes a variable does not take
        { function() ClientNet.instance.isConnect = true end, "read-only" },
        { function() VersionMgr.instance.appVersion = "9.9" end, "read-only" },
        { function() Hollin.AppConst.SocketPort = "port" end, "SocketPort" },
        { function() UnityEngine.GameObject.New("z").activeSelf = false end, "read-only" },
        -- destroyed objects
        { function() return gone.name end, "has been destroyed" },
        { function() gone:SetActive(true) end, "has been destroyed" },
        { function() goneText.text = "late" end, "has been destroyed" },
        { function() return goneText.transform.childCount end, "has been destroyed" },
        -- huge strings go through or are refused, never cut silently
        { function() UnityEngine.Vector3.New(huge) end, "invalid arguments to ctor method: UnityEngine.Vector3.New" },
        { function() DelayCallMgr.instance:Call(huge) end, "invalid arguments to method: DelayCallMgr.Call" },
    }
end

test("refused calls raise the binding layer's texts", function()
    for i, c in ipairs(cases()) do expect_error(c[1], c[2], "case " .. i) end
end)

test("the same refusals from a coroutine that waits between them", function()
    local list = cases()
    local co = coroutine.create(function()
        for i, c in ipairs(list) do
            expect_error(c[1], c[2], "case " .. i)
            coroutine.yield(i)
        end
        return "through"
    end)
    local last
    repeat
        local ok, value = coroutine.resume(co)
        expect(ok, value)
        last = value
        wait_frames(1)
    until coroutine.status(co) == "dead"
    expect_eq(last, "through")
end)

test("huge strings pass through whole", function()
    local go = UnityEngine.GameObject.New(huge)
    expect_eq(#go.name, #huge)
    local t = go:AddComponent("Text")
    t.text = huge
    expect_eq(#t.text, #huge)
    expect_eq(Hollin.Util.md5(huge), Hollin.Util.md5(string.rep("x", 4 * 1024 * 1024)))
    local b = Hollin.ByteBuffer.New()
    b:WriteBytes(huge)
    expect_eq(#b:ToBytes(), #huge + 4)
    Cache.Set("surface.huge", huge)
    expect_eq(#Cache.Get("surface.huge", ""), #huge)
    UnityEngine.Object.Destroy(go)
end)

test("a Lua error inside a callback: the engine logs it and goes on, a script's own press gets it back", function()
    local after = false
    DelayCallMgr.instance:Call(0, function() error("raised inside a delayed call") end)
    DelayCallMgr.instance:Call(0.05, function() after = true end)
    wait_seconds(0.2)
    expect(after, "the next delayed call still fires")
    local button = UnityEngine.GameObject.New("SurfaceButton"):AddComponent("Button")
    local second = false
    button.onClick:AddListener(function() error("raised inside a click") end)
    button.onClick:AddListener(function() second = true end)
    -- A press made by a script hands the listener's error back to that script.
    expect_error(function() button:Press() end, "raised inside a click")
    expect_eq(second, false)
end)
