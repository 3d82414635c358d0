-- Every class of the shell's own that the scripts see: its functions are there, its variables read,
-- the read-only ones refuse a write and the writable ones take one, objects print as their class, and
-- New exists exactly where a class can be made from Lua.

local function probe()
    local go = UnityEngine.GameObject.New("SurfaceProbe")
    return function(name) return go:AddComponent(name) end
end
local add = probe()

local classes = {
    { "Debugger", library = true, fns = { "Log", "LogWarning", "LogError", "LogException" },
      vars = { useLog = "rw", threadStack = "rw", logger = "rw" } },
    { "UGUITool", fns = { "New", "SetText", "SetButton", "SetInputField", "SetDropDown", "SetToggle", "SetSlider" },
      object = function() return UGUITool.New() end },
    { "ClientNet", fns = { "Init", "Connect", "Send", "Resend", "GetNextSession", "AddNetStateListener", "Disconnect",
                           "Close", "checkIfHasCachePacks", "ClearMsgQueue" },
      vars = { instance = "r" }, ivars = { isConnect = "r", resendTarget = "rw", enableCrypt = "rw" },
      object = function() return ClientNet.instance end },
    { "Cache", fns = { "New", "Get", "Set", "JsonGet", "JsonSet", "JsonClear" }, object = function() return Cache.New() end },
    { "EventDispatcher", fns = { "New", "Regist", "UnRegist", "DispatchEvent", "ClearEvents" }, vars = { instance = "r" },
      object = function() return EventDispatcher.instance end },
    { "GlobalObjs", fns = { "New" },
      vars = { s_canvas = "rw", s_topPanel = "rw", s_windowPanel = "rw", s_gamePanel = "rw", s_bgPanel = "rw" },
      object = function() return GlobalObjs.New() end },
    { "ResourceManager", fns = { "New", "Init", "GetResourceItem", "InstantiateGameObject", "FreeResource", "Uri2Id" },
      vars = { instance = "r" }, object = function() return ResourceManager.instance end },
    { "PrefabBinder", fns = { "GetObj", "SetBtnClick", "SetText", "SetToggle" }, ivars = { items = "rw" },
      object = function() return add("PrefabBinder") end },
    { "PrefabObjBinder", fns = { "GetObj", "SetBtnClick", "SetText", "SetToggle" }, ivars = { items = "rw" },
      object = function() return add("PrefabObjBinder") end },
    { "DelayCallMgr", fns = { "Call", "Cancel", "Clear" }, vars = { instance = "r" },
      object = function() return DelayCallMgr.instance end },
    { "PanelMgr", fns = { "New", "Init", "GetPanelById", "ShowPanel", "HidePanel", "HideAllPanels", "AddClick",
                          "AddSliderMove", "Tween", "SetGray", "PlayVibrate", "setTMPText" },
      vars = { instance = "r" }, object = function() return PanelMgr.instance end },
    { "BasePanel", fns = { "LuaBind", "Show", "Hide" }, object = function() return add("BasePanel") end },
    { "SpriteManager", fns = { "New", "Init", "GetSprite", "SetSprite" }, vars = { instance = "r" },
      object = function() return SpriteManager.instance end },
    { "ParticleManager", fns = { "New", "PlayParticle", "ClearCache" }, vars = { instance = "r" },
      object = function() return ParticleManager.instance end },
    { "AnimationEventTrigger", fns = { "AniMsgStr" }, ivars = { aniEvent = "rw" },
      object = function() return add("AnimationEventTrigger") end },
    { "I18N", fns = { "New", "Init", "Reload", "GetStr", "GetString", "getSeparateResString", "getResString" },
      vars = { instance = "r" }, object = function() return I18N.instance end },
    { "LanguageMgr", fns = { "New", "Init", "ChangeLanguageType" }, vars = { instance = "r" },
      ivars = { language = "rw", languageIndex = "r" }, object = function() return LanguageMgr.instance end },
    { "GuideMaskBhv", fns = { "DoGuide" }, ivars = { target = "rw" }, object = function() return add("GuideMaskBhv") end },
    { "AppQuitDefend", fns = { "New", "Init", "DontQuit", "DoQuit" }, object = function() return AppQuitDefend.New() end },
    { "VersionMgr", fns = { "New", "Init", "UpdateResVersion", "DeleteCacheResVersion", "CompareVersion", "VersionCode" },
      vars = { instance = "r" }, ivars = { appVersion = "r", resVersion = "r" },
      object = function() return VersionMgr.instance end },
    { "UIResMgr", fns = { "SetImg" }, vars = { instance = "r" }, ivars = { m_atlas = "rw" },
      object = function() return add("UIResMgr") end },
    { "Hollin.Util", fns = { "New", "Int", "Float", "Long", "Random", "Uid", "GetTime", "Child", "Peer", "md5",
                             "md5file", "ClearChild", "ClearMemory", "AppContentPath", "Log", "LogGreen", "LogYellow",
                             "LogWarning", "LogError", "AddComponent", "GetLuaFunc", "GetFunction", "LoadPrefab",
                             "CallMethod", "ReadFileFromPath", "CheckEnvironment", "ReadXMLConfigFile", "ReadXMLDoc" },
      vars = { DataPath = "r" }, object = function() return Hollin.Util.New() end },
    { "Hollin.AppConst", fns = { "New" },
      vars = { DebugMode = "r", ExampleMode = "r", TimerInterval = "r", GameFrameRate = "r", AppName = "r",
               LuaTempDir = "r", ExtName = "r", AppPrefix = "r", WebUrl = "r", UserId = "rw", SocketPort = "rw",
               SocketAddress = "rw", UseFileList = "rw", LuaFileListName = "rw", LuaSecretKey = "rw",
               FrameworkRoot = "r" },
      object = function() return Hollin.AppConst.New() end },
    { "Hollin.LuaHelper", library = true, fns = { "GetType", "GetNetManager" } },
    { "Hollin.ByteBuffer", fns = { "New", "Close", "WriteByte", "WriteInt", "WriteShort", "WriteLong", "WriteFloat",
                                   "WriteDouble", "WriteString", "WriteBytes", "WriteBuffer", "ReadByte", "ReadInt",
                                   "ReadShort", "ReadLong", "ReadFloat", "ReadDouble", "ReadString", "ReadBytes",
                                   "ReadBuffer", "ToBytes", "Flush" },
      object = function() return Hollin.ByteBuffer.New() end },
    { "Hollin.LuaBehaviour", fns = { "OnInit", "LoadAsset", "RemoveClick", "ClearClick" },
      object = function() return add("LuaBehaviour") end },
    { "Hollin.NetworkManager", fns = { "GetInstance", "SetOnRequestDataFun", "SetOnResponseDataFun", "GetNextSession",
                                       "AddLuaProcessS2C", "AddLuaProcessC2S", "RemoveLuaProcessS2C",
                                       "RemoveLuaProcessC2S", "GetProtoBySession", "OnSendData", "SendData" },
      object = function() return Hollin.NetworkManager.GetInstance() end },
    -- Beyond the fixed list: the named sounds and music.
    { "AudioMgr", fns = { "PlaySound", "PlaySoundEx", "PlayMusic", "StopSound", "PauseSound", "StopAll",
                          "UpdateSoundVolume", "UpdateMusicVolume" },
      vars = { instance = "r" }, ivars = { soundVolumeFactor = "r", musicVolumeFactor = "r" },
      object = function() return AudioMgr.instance end },
}

local function lookup(path)
    local t = _G
    for part in path:gmatch("[^.]+") do
        t = t[part]
        if t == nil then return nil end
    end
    return t
end

local function callable(v)
    if type(v) == "function" then return true end
    local mt = getmetatable(v)
    return type(mt) == "table" and rawget(mt, "__call") ~= nil
end

-- Writing a variable back with the value it has: a writable one reads the same again.
local function check_variables(label, holder, vars)
    for name, mode in pairs(vars) do
        local what = label .. "." .. name
        local ok, value = pcall(function() return holder[name] end)
        expect(ok, what .. " reads: " .. tostring(value))
        if mode == "r" then
            expect_error(function() holder[name] = value end, "read-only", what)
        else
            holder[name] = value
            local again = holder[name]
            if type(value) == "table" then
                expect_eq(#again, #value, what .. " reads back")
            else
                expect_eq(again, value, what .. " reads back")
            end
        end
    end
end

for _, c in ipairs(classes) do
    local name = c[1]
    test(name, function()
        local class = lookup(name)
        expect(type(class) == "table", name .. " is a table")
        local hasNew = false
        for _, fn in ipairs(c.fns) do
            expect(callable(class[fn]), name .. "." .. fn .. " is a function")
            hasNew = hasNew or fn == "New"
        end
        if not hasNew then expect_eq(rawget(class, "New"), nil, name .. " cannot be made from Lua") end
        check_variables(name, class, c.vars or {})
        if c.object then
            local object = c.object()
            expect(object ~= nil, name .. " gives an object")
            check_variables(name, object, c.ivars or {})
            local text = tostring(object)
            expect(not text:match("^userdata: "), name .. " prints as its class, not as " .. text)
            expect(text:find(name:match("[^.]+$"), 1, true), name .. " prints as " .. text)
        end
    end)
end

test("Hollin.Base and Hollin.WrapCSObj", function()
    expect(type(Hollin.Base) == "table")
    expect_eq(rawget(Hollin.Base, "New"), nil)
    expect(callable(Hollin.WrapCSObj), "Hollin.WrapCSObj(obj) makes a wrapper")
    local text = add("Text")
    text.text = "seen through the wrapper"
    expect_eq(Hollin.WrapCSObj(text).text, "seen through the wrapper")
    expect_eq(Hollin.WrapCSObj(text).nothingOfThatName, nil)
end)

-- One call per class, answered as the class's own semantics say (the services' behaviour in depth is
-- tested with the services).
test("every class answers a call", function()
    local go = UnityEngine.GameObject.New("SurfaceCalls")
    local binder = go:AddComponent("PrefabBinder")
    local first = ClientNet.instance:GetNextSession()
    local heard
    local trigger = go:AddComponent("AnimationEventTrigger")
    trigger.aniEvent = function(s) heard = s end
    trigger:AniMsgStr("ani")
    local guide = go:AddComponent("GuideMaskBhv")
    guide.target = go
    local cases = {
        { "Debugger.Log", Debugger.Log("from the surface test"), nil },
        { "UGUITool.SetText on a missing name", UGUITool.SetText(binder, "missing", "x"), nil },
        { "ClientNet.GetNextSession counts up", ClientNet.instance:GetNextSession(), first + 1 },
        { "ResourceManager.GetResourceItem", ResourceManager.instance:GetResourceItem(99), nil },
        { "ResourceManager.Uri2Id", ResourceManager.instance:Uri2Id("nothing/here.png"), -1 },
        { "PrefabBinder.GetObj", binder:GetObj("nothing"), nil },
        { "PrefabObjBinder.GetObj", go:AddComponent("PrefabObjBinder"):GetObj("nothing"), nil },
        { "SpriteManager.GetSprite", SpriteManager.instance:GetSprite("none"), nil },
        { "ParticleManager.ClearCache", ParticleManager.instance:ClearCache(), nil },
        { "AnimationEventTrigger.AniMsgStr", heard, "ani" },
        { "I18N.GetStr without tables", I18N.GetStr(1), "" },
        { "LanguageMgr.languageIndex", LanguageMgr.instance.languageIndex, 0 },
        { "GuideMaskBhv.target", rawequal(guide.target, go), true },
        { "LuaHelper.GetType", Hollin.LuaHelper.GetType("Text").Name, "Text" },
        { "LuaHelper.GetType of a class", rawequal(Hollin.LuaHelper.GetType("Hollin.ByteBuffer"), Hollin.ByteBuffer), true },
        { "LuaHelper.GetType without the prefix", rawequal(Hollin.LuaHelper.GetType("ByteBuffer"), Hollin.ByteBuffer), true },
        { "LuaHelper.GetType of an engine value type", rawequal(Hollin.LuaHelper.GetType("UnityEngine.Vector3"), UnityEngine.Vector3), true },
        { "LuaHelper.GetType of a second name", rawequal(Hollin.LuaHelper.GetType("UnityEngine.MonoBehaviour"), UnityEngine.Behaviour), true },
        { "LuaHelper.GetType of a global service", rawequal(Hollin.LuaHelper.GetType("EventDispatcher"), EventDispatcher), true },
        { "LuaHelper.GetType of a plain table", Hollin.LuaHelper.GetType("string"), nil },
        { "LuaHelper.GetType of nothing", Hollin.LuaHelper.GetType("Nope.Nothing"), nil },
        { "LuaHelper.GetType of an empty name", Hollin.LuaHelper.GetType("UnityEngine."), nil },
        { "LuaBehaviour.ClearClick", go:AddComponent("LuaBehaviour"):ClearClick(), nil },
        { "LuaBehaviour.OnInit(text)", go:GetComponent("LuaBehaviour"):OnInit("hello"), nil },
        { "LuaBehaviour.OnInit(nil, text)", go:GetComponent("LuaBehaviour"):OnInit(nil, "hello"), nil },
        { "NetworkManager.GetProtoBySession", Hollin.NetworkManager.GetProtoBySession(123456), nil },
        { "VersionMgr.VersionCode", type(VersionMgr.VersionCode("1.2.3.4")), "number" },
    }
    for _, c in ipairs(cases) do expect_eq(c[2], c[3], c[1]) end
    expect_error(function() Hollin.LuaHelper.GetType({}) end, "invalid arguments to method: Hollin.LuaHelper.GetType")
    expect_error(function() go:GetComponent("LuaBehaviour"):OnInit({}, "hello") end,
        "invalid arguments to method: Hollin.LuaBehaviour.OnInit")
    expect_error(function() go:AddComponent("UIResMgr"):SetImg(go:AddComponent("Image"), 5, "x") end,
        "atlas index 5 is outside the 0 atlases")
    UnityEngine.Object.Destroy(go)
end)
