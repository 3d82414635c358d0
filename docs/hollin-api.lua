---@meta
-- The Lua API of the game's scripts, for the Lua language server. Generated from the bindings with
-- `hollin api --format luals --out docs/hollin-api.lua` (do not edit by hand).

DG = {}

DG.Tweening = {}

Hollin = {}

System = {}

TMPro = {}

UnityEngine = {}

UnityEngine.EventSystems = {}

UnityEngine.Events = {}

UnityEngine.UI = {}

---@class AnimationEventTrigger : UnityEngine.Behaviour
---@field aniEvent function
AnimationEventTrigger = {}

---@param arg1 string
function AnimationEventTrigger:AniMsgStr(arg1) end

---@class AppQuitDefend
AppQuitDefend = {}

function AppQuitDefend.DoQuit() end

---@return boolean
function AppQuitDefend.DontQuit() end

function AppQuitDefend.Init() end

---@return AppQuitDefend
function AppQuitDefend.New() end

---Plays the game's sounds and music by audio table name.
---@class AudioMgr
---@field musicVolumeFactor number read-only
---@field soundVolumeFactor number read-only
---@field instance AudioMgr? read-only
AudioMgr = {}

---@param audioName string
function AudioMgr:PauseSound(audioName) end

---@param audioName string
---@param loop boolean
---@param fadeIn boolean
---@param pauseOther boolean
function AudioMgr:PlayMusic(audioName, loop, fadeIn, pauseOther) end

---@param audioName string
function AudioMgr:PlaySound(audioName) end

---@param audioName string
---@param loop boolean
---@param fadeIn boolean
function AudioMgr:PlaySoundEx(audioName, loop, fadeIn) end

function AudioMgr:StopAll() end

---@param audioName string
function AudioMgr:StopSound(audioName) end

---@param factor number
function AudioMgr:UpdateMusicVolume(factor) end

---@param factor number
function AudioMgr:UpdateSoundVolume(factor) end

---@class BasePanel : UnityEngine.Behaviour
BasePanel = {}

function BasePanel:Hide() end

---@param arg1 table
function BasePanel:LuaBind(arg1) end

function BasePanel:Show() end

---@class Cache
Cache = {}

---@param arg1 string
---@param arg2 string
---@return string
function Cache.Get(arg1, arg2) end

---@param arg1 string
function Cache.JsonClear(arg1) end

---@param arg1 string
---@param arg2 string
---@param arg3 string
---@return string
function Cache.JsonGet(arg1, arg2, arg3) end

---@param arg1 string
---@param arg2 string
---@param arg3 string
function Cache.JsonSet(arg1, arg2, arg3) end

---@return Cache
function Cache.New() end

---@param arg1 string
---@param arg2 string
function Cache.Set(arg1, arg2) end

---The connection to the game server.
---@class ClientNet : UnityEngine.Behaviour
---@field enableCrypt boolean
---@field isConnect boolean read-only
---@field resendTarget string
---@field instance ClientNet? read-only
ClientNet = {}

---Calls listener(state, text) on every change of the connection's state.
---@param listener function
function ClientNet:AddNetStateListener(listener) end

function ClientNet:ClearMsgQueue() end

function ClientNet:Close() end

---Starts connecting to the server; the state reaches the listeners.
---@param ip string
---@param port integer
---@param isReconnect boolean
---@return boolean
function ClientNet:Connect(ip, port, isReconnect) end

function ClientNet:Disconnect() end

---@return integer
function ClientNet:GetNextSession() end

function ClientNet:Init() end

---@param isUseNewSession boolean
function ClientNet:Resend(isUseNewSession) end

---Sends bytes the script encoded (a string or a Hollin.ByteBuffer).
---@param proto string
---@param data string
---@param length integer
---@param session integer
---@param tag integer
---@overload fun(self: ClientNet, proto: string, data: Hollin.ByteBuffer?, length: integer, session: integer, tag: integer)
function ClientNet:Send(proto, data, length, session, tag) end

---@return boolean
function ClientNet:checkIfHasCachePacks() end

---@class DG.Tweening.DOTween
DG.Tweening.DOTween = {}

---@param arg1 UnityEngine.Object?
---@return integer
---@overload fun(arg1: UnityEngine.Object?, arg2: boolean): integer
function DG.Tweening.DOTween.Kill(arg1) end

---@return integer
function DG.Tweening.DOTween.KillAll() end

---@return integer
function DG.Tweening.DOTween.PlayingCount() end

---@return DG.Tweening.Sequence?
function DG.Tweening.DOTween.Sequence() end

---@param arg1 function
---@param arg2 function
---@param arg3 number
---@param arg4 number
---@return DG.Tweening.Tweener?
function DG.Tweening.DOTween.To(arg1, arg2, arg3, arg4) end

---@class DG.Tweening.Ease
---@field InBack number constant 22
---@field InBounce number constant 28
---@field InCirc number constant 19
---@field InCubic number constant 7
---@field InElastic number constant 25
---@field InExpo number constant 16
---@field InOutBack number constant 24
---@field InOutBounce number constant 30
---@field InOutCirc number constant 21
---@field InOutCubic number constant 9
---@field InOutElastic number constant 27
---@field InOutExpo number constant 18
---@field InOutQuad number constant 6
---@field InOutQuart number constant 12
---@field InOutQuint number constant 15
---@field InOutSine number constant 3
---@field InQuad number constant 4
---@field InQuart number constant 10
---@field InQuint number constant 13
---@field InSine number constant 1
---@field Linear number constant 0
---@field OutBack number constant 23
---@field OutBounce number constant 29
---@field OutCirc number constant 20
---@field OutCubic number constant 8
---@field OutElastic number constant 26
---@field OutExpo number constant 17
---@field OutQuad number constant 5
---@field OutQuart number constant 11
---@field OutQuint number constant 14
---@field OutSine number constant 2
DG.Tweening.Ease = {}

---@class DG.Tweening.LoopType
---@field Incremental number constant 2
---@field Restart number constant 0
---@field Yoyo number constant 1
DG.Tweening.LoopType = {}

---@class DG.Tweening.Sequence : DG.Tweening.Tween
DG.Tweening.Sequence = {}

---@param arg1 DG.Tweening.Tween?
---@return DG.Tweening.Sequence?
function DG.Tweening.Sequence:Append(arg1) end

---@param arg1 function
---@return DG.Tweening.Sequence?
function DG.Tweening.Sequence:AppendCallback(arg1) end

---@param arg1 number
---@return DG.Tweening.Sequence?
function DG.Tweening.Sequence:AppendInterval(arg1) end

---@param arg1 number
---@param arg2 DG.Tweening.Tween?
---@return DG.Tweening.Sequence?
function DG.Tweening.Sequence:Insert(arg1, arg2) end

---@param arg1 DG.Tweening.Tween?
---@return DG.Tweening.Sequence?
function DG.Tweening.Sequence:Join(arg1) end

---@param arg1 number
---@return DG.Tweening.Sequence?
function DG.Tweening.Sequence:PrependInterval(arg1) end

---@class DG.Tweening.Tween : UnityEngine.Object
DG.Tweening.Tween = {}

function DG.Tweening.Tween:Complete() end

---@return number
function DG.Tweening.Tween:Duration() end

---@return number
function DG.Tweening.Tween:Elapsed() end

---@return boolean
function DG.Tweening.Tween:IsActive() end

---@return boolean
function DG.Tweening.Tween:IsComplete() end

---@return boolean
function DG.Tweening.Tween:IsPlaying() end

---@overload fun(self: DG.Tweening.Tween, arg1: boolean)
function DG.Tweening.Tween:Kill() end

---@param arg1 function
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:OnComplete(arg1) end

---@param arg1 function
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:OnKill(arg1) end

---@param arg1 function
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:OnStart(arg1) end

function DG.Tweening.Tween:Pause() end

function DG.Tweening.Tween:Play() end

function DG.Tweening.Tween:Restart() end

---@param arg1 boolean
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:SetAutoKill(arg1) end

---@param arg1 number
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:SetDelay(arg1) end

---@param arg1 integer
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:SetEase(arg1) end

---@param arg1 integer
---@return DG.Tweening.Tween?
---@overload fun(self: DG.Tweening.Tween, arg1: integer, arg2: integer): DG.Tweening.Tween?
function DG.Tweening.Tween:SetLoops(arg1) end

---@param arg1 UnityEngine.Object?
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:SetTarget(arg1) end

---@param arg1 boolean
---@return DG.Tweening.Tween?
function DG.Tweening.Tween:SetUpdate(arg1) end

---@class DG.Tweening.TweenCallback
---@overload fun(arg1: any): function
DG.Tweening.TweenCallback = {}

---@param arg1 any
---@return function
---@overload fun(): function
function DG.Tweening.TweenCallback.New(arg1) end

---@class DG.Tweening.TweenCallback_float
---@overload fun(arg1: any): function
DG.Tweening.TweenCallback_float = {}

---@param arg1 any
---@return function
---@overload fun(): function
function DG.Tweening.TweenCallback_float.New(arg1) end

---@class DG.Tweening.Tweener : DG.Tweening.Tween
DG.Tweening.Tweener = {}

---@class Debugger
---@field logger function
---@field threadStack boolean
---@field useLog boolean
Debugger = {}

---@param text any
---@overload fun(format: string, ...: any)
function Debugger.Log(text) end

---@param text any
---@overload fun(format: string, ...: any)
function Debugger.LogError(text) end

---@param text any
---@overload fun(format: string, ...: any)
function Debugger.LogException(text) end

---@param text any
---@overload fun(format: string, ...: any)
function Debugger.LogWarning(text) end

---Calls a function after a delay in seconds, optionally under a tag that can cancel it.
---@class DelayCallMgr : UnityEngine.Behaviour
---@field instance DelayCallMgr? read-only
DelayCallMgr = {}

---@param delay number
---@param fn function
---@overload fun(self: DelayCallMgr, tag: string, delay: number, fn: function)
function DelayCallMgr:Call(delay, fn) end

---@param tag string
function DelayCallMgr:Cancel(tag) end

function DelayCallMgr:Clear() end

---Named events: handlers registered for a name hear every dispatch of it.
---@class EventDispatcher
---@field instance EventDispatcher? read-only
EventDispatcher = {}

---@param arg1 string
function EventDispatcher:ClearEvents(arg1) end

---Calls the event's handlers with the values that follow its name.
---@param evt string
---@param ... any
function EventDispatcher:DispatchEvent(evt, ...) end

---@param evt string
---@param handler MyEventHandler
---@overload fun(self: EventDispatcher, evt: string, handler: function)
function EventDispatcher:Regist(evt, handler) end

---@param evt string
---@param handler MyEventHandler
---@overload fun(self: EventDispatcher, evt: string, handler: function)
function EventDispatcher:UnRegist(evt, handler) end

---@return EventDispatcher
function EventDispatcher.New() end

---@class GlobalObjs
---@field s_bgPanel UnityEngine.Transform?
---@field s_canvas UnityEngine.Canvas?
---@field s_gamePanel UnityEngine.Transform?
---@field s_topPanel UnityEngine.Transform?
---@field s_windowPanel UnityEngine.Transform?
GlobalObjs = {}

---@return GlobalObjs
function GlobalObjs.New() end

---@class GuideMaskBhv : UnityEngine.Behaviour
---@field target UnityEngine.GameObject?
GuideMaskBhv = {}

---@param arg1 UnityEngine.GameObject?
function GuideMaskBhv:DoGuide(arg1) end

---@class Hollin.AppConst
---@field AppName string read-only
---@field AppPrefix string read-only
---@field DebugMode boolean read-only
---@field ExampleMode boolean read-only
---@field ExtName string read-only
---@field FrameworkRoot string read-only
---@field LuaFileListName string
---@field LuaSecretKey string
---@field LuaTempDir string read-only
---@field SocketAddress string
---@field SocketPort integer
---@field UseFileList boolean
---@field UserId string
---@field WebUrl string read-only
---@field GameFrameRate number constant 30
---@field TimerInterval number constant 1
Hollin.AppConst = {}

---@return Hollin.AppConst
function Hollin.AppConst.New() end

---@class Hollin.Base : UnityEngine.Behaviour
Hollin.Base = {}

---@class Hollin.ByteBuffer
Hollin.ByteBuffer = {}

function Hollin.ByteBuffer:Close() end

function Hollin.ByteBuffer:Flush() end

---@return string
function Hollin.ByteBuffer:ReadBuffer() end

---@return integer
function Hollin.ByteBuffer:ReadByte() end

---@return string
function Hollin.ByteBuffer:ReadBytes() end

---@return number
function Hollin.ByteBuffer:ReadDouble() end

---@return number
function Hollin.ByteBuffer:ReadFloat() end

---@return integer
function Hollin.ByteBuffer:ReadInt() end

---@return integer
function Hollin.ByteBuffer:ReadLong() end

---@return integer
function Hollin.ByteBuffer:ReadShort() end

---@return string
function Hollin.ByteBuffer:ReadString() end

---@return string
function Hollin.ByteBuffer:ToBytes() end

---@param arg1 string
function Hollin.ByteBuffer:WriteBuffer(arg1) end

---@param arg1 integer
function Hollin.ByteBuffer:WriteByte(arg1) end

---@param arg1 string
function Hollin.ByteBuffer:WriteBytes(arg1) end

---@param arg1 number
function Hollin.ByteBuffer:WriteDouble(arg1) end

---@param arg1 number
function Hollin.ByteBuffer:WriteFloat(arg1) end

---@param arg1 integer
function Hollin.ByteBuffer:WriteInt(arg1) end

---@param arg1 integer
function Hollin.ByteBuffer:WriteLong(arg1) end

---@param arg1 integer
function Hollin.ByteBuffer:WriteShort(arg1) end

---@param arg1 string
function Hollin.ByteBuffer:WriteString(arg1) end

---@return Hollin.ByteBuffer
---@overload fun(arg1: string?): Hollin.ByteBuffer
function Hollin.ByteBuffer.New() end

---@class Hollin.ComponentType
---@field Name string read-only
Hollin.ComponentType = {}

---@class Hollin.GameSettings
Hollin.GameSettings = {}

---@param arg1 string
---@return any
function Hollin.GameSettings.Get(arg1) end

---@param arg1 string
---@return boolean
function Hollin.GameSettings.Has(arg1) end

---@return string[]
function Hollin.GameSettings.Names() end

---@class Hollin.LuaBehaviour : UnityEngine.Behaviour
Hollin.LuaBehaviour = {}

function Hollin.LuaBehaviour:ClearClick() end

---@param arg1 string
---@return UnityEngine.Prefab
function Hollin.LuaBehaviour:LoadAsset(arg1) end

---@param arg1 string
---@overload fun(self: Hollin.LuaBehaviour, arg1: any, arg2: string)
function Hollin.LuaBehaviour:OnInit(arg1) end

---@param arg1 UnityEngine.GameObject?
function Hollin.LuaBehaviour:RemoveClick(arg1) end

---@class Hollin.LuaHelper
Hollin.LuaHelper = {}

---@return Hollin.NetworkManager?
function Hollin.LuaHelper.GetNetManager() end

---@param name string
---@return any
function Hollin.LuaHelper.GetType(name) end

---The bridge between the connection and the scripts' own encoding of messages.
---@class Hollin.NetworkManager
Hollin.NetworkManager = {}

---@param protocolTag integer
---@param flag integer
function Hollin.NetworkManager.AddLuaProcessC2S(protocolTag, flag) end

---Hands the server's messages of that tag to the scripts (flag 2: the scripts see them first).
---@param protocolTag integer
---@param flag integer
function Hollin.NetworkManager.AddLuaProcessS2C(protocolTag, flag) end

---@return Hollin.NetworkManager?
function Hollin.NetworkManager.GetInstance() end

---@return integer
function Hollin.NetworkManager.GetNextSession() end

---@param session integer
---@return string?
function Hollin.NetworkManager.GetProtoBySession(session) end

---@param session integer
---@param protoName string
function Hollin.NetworkManager.OnSendData(session, protoName) end

---@param protocolTag integer
function Hollin.NetworkManager.RemoveLuaProcessC2S(protocolTag) end

---@param protocolTag integer
function Hollin.NetworkManager.RemoveLuaProcessS2C(protocolTag) end

---Sends a message the script encoded (a string or a Hollin.ByteBuffer).
---@param proto string
---@param session integer
---@param tag integer
---@param data string
---@overload fun(proto: string, session: integer, tag: integer, data: Hollin.ByteBuffer?)
function Hollin.NetworkManager.SendData(proto, session, tag, data) end

---The script's function for requests of the protocols it handles itself.
---@param func function
function Hollin.NetworkManager.SetOnRequestDataFun(func) end

---The script's function for answers of the protocols it handles itself.
---@param func function
function Hollin.NetworkManager.SetOnResponseDataFun(func) end

---@class Hollin.Util
---@field DataPath string read-only
Hollin.Util = {}

---@param arg1 UnityEngine.GameObject?
---@param arg2 string
---@param arg3 string
---@return UnityEngine.Component?
function Hollin.Util.AddComponent(arg1, arg2, arg3) end

---@return string
function Hollin.Util.AppContentPath() end

---@param module string
---@param func string
---@param args table
---@return table?
function Hollin.Util.CallMethod(module, func, args) end

---@return boolean
function Hollin.Util.CheckEnvironment() end

---@param arg1 UnityEngine.GameObject?
---@param arg2 string
---@return UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Transform?, arg2: string): UnityEngine.GameObject?
function Hollin.Util.Child(arg1, arg2) end

---@param arg1 UnityEngine.Transform?
function Hollin.Util.ClearChild(arg1) end

function Hollin.Util.ClearMemory() end

---@param arg1 number
---@return number
---@overload fun(arg1: string): number
function Hollin.Util.Float(arg1) end

---@param arg1 string
---@param arg2 string
---@param arg3 boolean
---@return function?
function Hollin.Util.GetFunction(arg1, arg2, arg3) end

---@param arg1 string
---@param arg2 string
---@return function?
function Hollin.Util.GetLuaFunc(arg1, arg2) end

---@return integer
function Hollin.Util.GetTime() end

---@param arg1 number
---@return integer
---@overload fun(arg1: string): integer
function Hollin.Util.Int(arg1) end

---@param arg1 string
---@return UnityEngine.Prefab
function Hollin.Util.LoadPrefab(arg1) end

---@param arg1 string
function Hollin.Util.Log(arg1) end

---@param arg1 string
function Hollin.Util.LogError(arg1) end

---@param arg1 string
function Hollin.Util.LogGreen(arg1) end

---@param arg1 string
function Hollin.Util.LogWarning(arg1) end

---@param arg1 string
function Hollin.Util.LogYellow(arg1) end

---@param arg1 number
---@return integer
---@overload fun(arg1: string): integer
function Hollin.Util.Long(arg1) end

---@return Hollin.Util
function Hollin.Util.New() end

---@param arg1 UnityEngine.GameObject?
---@param arg2 string
---@return UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Transform?, arg2: string): UnityEngine.GameObject?
function Hollin.Util.Peer(arg1, arg2) end

---@param arg1 number
---@param arg2 number
---@return number
function Hollin.Util.Random(arg1, arg2) end

---@param arg1 string
---@return string?
function Hollin.Util.ReadFileFromPath(arg1) end

---@param fileName string
---@return table?
function Hollin.Util.ReadXMLConfigFile(fileName) end

---@param text string
---@return table?
function Hollin.Util.ReadXMLDoc(text) end

---@param arg1 string
---@return string
function Hollin.Util.Uid(arg1) end

---@param arg1 string
---@return string
function Hollin.Util.md5(arg1) end

---@param arg1 string
---@return string
function Hollin.Util.md5file(arg1) end

---The localised texts of the current language, by key.
---@class I18N
---@field instance I18N? read-only
I18N = {}

---@param key integer
---@return string
function I18N:GetString(key) end

function I18N:Init() end

function I18N:Reload() end

---@param arg1 integer
---@param arg2 any[]
---@return string
---@overload fun(self: I18N, arg1: boolean[], arg2: string[]): string
function I18N:getResString(arg1, arg2) end

---@param arg1 integer
---@param arg2 integer
---@param arg3 string
---@param arg4 string
---@param arg5 boolean
---@return string
function I18N:getSeparateResString(arg1, arg2, arg3, arg4, arg5) end

---The text of the key; with args, its {0}, {1:N2}... filled from the array.
---@param key integer
---@return string
---@overload fun(key: integer, args: any[]): string
function I18N.GetStr(key) end

---@return I18N
function I18N.New() end

---The player's language: stored in the preferences, announced when it changes.
---@class LanguageMgr
---@field language integer
---@field languageIndex integer read-only
---@field instance LanguageMgr? read-only
LanguageMgr = {}

---@param index integer
function LanguageMgr:ChangeLanguageType(index) end

function LanguageMgr:Init() end

---@return LanguageMgr
function LanguageMgr.New() end

---@class MyEventHandler
---@overload fun(arg1: function): MyEventHandler
MyEventHandler = {}

---@param arg1 function
---@return MyEventHandler
function MyEventHandler.New(arg1) end

---Shows and hides the game's panels, made from layouts by resource id.
---@class PanelMgr
---@field instance PanelMgr? read-only
PanelMgr = {}

---Calls func when the object's button is clicked.
---@param obj UnityEngine.GameObject?
---@param func function
function PanelMgr:AddClick(obj, func) end

---@param slider UnityEngine.UI.Slider?
---@param func function
function PanelMgr:AddSliderMove(slider, func) end

---@param panelId integer
---@return BasePanel?
function PanelMgr:GetPanelById(panelId) end

function PanelMgr:HideAllPanels() end

---@param panelId integer
function PanelMgr:HidePanel(panelId) end

function PanelMgr:Init() end

function PanelMgr:PlayVibrate() end

---@param obj UnityEngine.GameObject?
---@param isGray boolean
function PanelMgr:SetGray(obj, isGray) end

---Shows the panel of that layout id under parent (nil: its layer), driven by the Lua table.
---@param panelId integer
---@param luaObj table
---@param parent UnityEngine.Transform?
---@return BasePanel?
function PanelMgr:ShowPanel(panelId, luaObj, parent) end

---@param time number
---@param Vfunc function
---@param Cfunc function
function PanelMgr:Tween(time, Vfunc, Cfunc) end

---@param obj UnityEngine.GameObject?
---@param str string
function PanelMgr:setTMPText(obj, str) end

---@return PanelMgr?
function PanelMgr.New() end

---Plays particle effects made from layouts by resource id.
---@class ParticleManager
---@field instance ParticleManager? read-only
ParticleManager = {}

function ParticleManager:ClearCache() end

---Plays the effect for duration seconds and answers its object; cache keeps it for the next play.
---@param resId integer
---@param duration number
---@param cache boolean
---@return UnityEngine.GameObject?
function ParticleManager:PlayParticle(resId, duration, cache) end

---@return ParticleManager?
function ParticleManager.New() end

---The named objects of a layout, bound once: a script reaches them by name.
---@class PrefabBinder : UnityEngine.Behaviour
---@field items PrefabBinderItem[]
PrefabBinder = {}

---The object bound under that name, or nil.
---@param name string
---@return UnityEngine.Object?
function PrefabBinder:GetObj(name) end

---@param name string
---@param cb function
---@return UnityEngine.UI.Button?
function PrefabBinder:SetBtnClick(name, cb) end

---@param name string
---@param text string
---@return UnityEngine.UI.Text?
function PrefabBinder:SetText(name, text) end

---@param name string
---@param cb function
---@return UnityEngine.UI.Toggle?
function PrefabBinder:SetToggle(name, cb) end

---@class PrefabBinderItem
---@field name string
---@field obj UnityEngine.Object?
PrefabBinderItem = {}

---@param name string
---@param obj UnityEngine.Object?
---@return PrefabBinderItem
function PrefabBinderItem.New(name, obj) end

---@class PrefabObjBinder : UnityEngine.Behaviour
---@field items PrefabObjBinderItem[]
PrefabObjBinder = {}

---@param arg1 string
---@return UnityEngine.Object?
function PrefabObjBinder:GetObj(arg1) end

---@param arg1 string
---@param arg2 function
---@return UnityEngine.UI.Button?
function PrefabObjBinder:SetBtnClick(arg1, arg2) end

---@param arg1 string
---@param arg2 string
---@return UnityEngine.UI.Text?
function PrefabObjBinder:SetText(arg1, arg2) end

---@param arg1 string
---@param arg2 function
---@return UnityEngine.UI.Toggle?
function PrefabObjBinder:SetToggle(arg1, arg2) end

---@class PrefabObjBinderItem
---@field name string
---@field obj UnityEngine.Object?
PrefabObjBinderItem = {}

---@param arg1 string
---@param arg2 UnityEngine.Object?
---@return PrefabObjBinderItem
function PrefabObjBinderItem.New(arg1, arg2) end

---@class ResourceConfigItem
---@field desc string read-only
---@field editorPath string read-only
---@field id integer read-only
---@field name string read-only
ResourceConfigItem = {}

---@class ResourceManager
---@field instance ResourceManager? read-only
ResourceManager = {}

---@param arg1 integer
---@overload fun(self: ResourceManager, arg1: string)
---@overload fun(self: ResourceManager, arg1: integer, arg2: boolean)
---@overload fun(self: ResourceManager, arg1: string, arg2: boolean)
function ResourceManager:FreeResource(arg1) end

---@param arg1 integer
---@return ResourceConfigItem?
---@overload fun(self: ResourceManager, arg1: string): ResourceConfigItem?
function ResourceManager:GetResourceItem(arg1) end

function ResourceManager:Init() end

---@param arg1 integer
---@return UnityEngine.GameObject?
function ResourceManager:InstantiateGameObject(arg1) end

---@param arg1 string
---@return integer
function ResourceManager:Uri2Id(arg1) end

---@return ResourceManager?
function ResourceManager.New() end

---@class SpriteManager
---@field instance SpriteManager? read-only
SpriteManager = {}

---@param arg1 string
---@return UnityEngine.Sprite
function SpriteManager:GetSprite(arg1) end

function SpriteManager:Init() end

---@param arg1 UnityEngine.UI.Image?
---@param arg2 string
---@overload fun(self: SpriteManager, arg1: UnityEngine.UI.Button?, arg2: string)
---@overload fun(self: SpriteManager, arg1: UnityEngine.UI.RawImage?, arg2: string)
function SpriteManager:SetSprite(arg1, arg2) end

---@return SpriteManager
function SpriteManager.New() end

---@class System.Action
---@overload fun(arg1: any): function
System.Action = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action.New(arg1) end

---@class System.Action_TMPro_TMP_TextInfo
---@overload fun(arg1: any): function
System.Action_TMPro_TMP_TextInfo = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_TMPro_TMP_TextInfo.New(arg1) end

---@class System.Action_UnityEngine_AsyncOperation
---@overload fun(arg1: any): function
System.Action_UnityEngine_AsyncOperation = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_UnityEngine_AsyncOperation.New(arg1) end

---@class System.Action_UnityEngine_GameObject
---@overload fun(arg1: any): function
System.Action_UnityEngine_GameObject = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_UnityEngine_GameObject.New(arg1) end

---@class System.Action_bool
---@overload fun(arg1: any): function
System.Action_bool = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_bool.New(arg1) end

---@class System.Action_float
---@overload fun(arg1: any): function
System.Action_float = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_float.New(arg1) end

---@class System.Action_int
---@overload fun(arg1: any): function
System.Action_int = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_int.New(arg1) end

---@class System.Action_string
---@overload fun(arg1: any): function
System.Action_string = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_string.New(arg1) end

---@class System.Action_string_SpObject
---@overload fun(arg1: any): function
System.Action_string_SpObject = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Action_string_SpObject.New(arg1) end

---@class System.Comparison_int
---@overload fun(arg1: any): function
System.Comparison_int = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Comparison_int.New(arg1) end

---@class System.Func_bool
---@overload fun(arg1: any): function
System.Func_bool = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Func_bool.New(arg1) end

---@class System.Predicate_int
---@overload fun(arg1: any): function
System.Predicate_int = {}

---@param arg1 any
---@return function
---@overload fun(): function
function System.Predicate_int.New(arg1) end

---@class TMPro.TextMeshProUGUI : UnityEngine.UI.Text
TMPro.TextMeshProUGUI = {}

---@class UGUITool
UGUITool = {}

---@return UGUITool
function UGUITool.New() end

---@param arg1 PrefabBinder?
---@param arg2 string
---@param arg3 function
---@return UnityEngine.UI.Button?
function UGUITool.SetButton(arg1, arg2, arg3) end

---@param arg1 PrefabBinder?
---@param arg2 string
---@param arg3 function
---@return UnityEngine.UI.Dropdown?
function UGUITool.SetDropDown(arg1, arg2, arg3) end

---@param arg1 PrefabBinder?
---@param arg2 string
---@param arg3 function
---@return UnityEngine.UI.InputField?
function UGUITool.SetInputField(arg1, arg2, arg3) end

---@param arg1 PrefabBinder?
---@param arg2 string
---@param arg3 function
---@return UnityEngine.UI.Slider?
function UGUITool.SetSlider(arg1, arg2, arg3) end

---@param arg1 PrefabBinder?
---@param arg2 string
---@param arg3 string
---@return UnityEngine.UI.Text?
function UGUITool.SetText(arg1, arg2, arg3) end

---@param arg1 PrefabBinder?
---@param arg2 string
---@param arg3 function
---@return UnityEngine.UI.Toggle?
function UGUITool.SetToggle(arg1, arg2, arg3) end

---@class UIResMgr : UnityEngine.Behaviour
---@field m_atlas userdata[]
---@field instance UIResMgr? read-only
UIResMgr = {}

---@param arg1 UnityEngine.UI.Image?
---@param arg2 integer
---@param arg3 string
function UIResMgr:SetImg(arg1, arg2, arg3) end

---@class UnityEngine.Application
---@field dataPath string read-only
---@field isEditor boolean read-only
---@field isMobilePlatform boolean read-only
---@field persistentDataPath string read-only
---@field platform integer read-only
---@field runInBackground boolean
---@field streamingAssetsPath string read-only
---@field targetFrameRate integer
UnityEngine.Application = {}

---@param arg1 string
function UnityEngine.Application.OpenURL(arg1) end

---@return boolean
---@overload fun(arg1: integer): boolean
function UnityEngine.Application.Quit() end

---@class UnityEngine.AudioBehaviour : UnityEngine.Behaviour
UnityEngine.AudioBehaviour = {}

---@class UnityEngine.AudioClip
---@field channels integer read-only
---@field frequency integer read-only
---@field length number read-only
---@field name string read-only
---@field samples integer read-only
UnityEngine.AudioClip = {}

---@param arg1 integer
---@param arg2 integer
---@return number[]?
function UnityEngine.AudioClip:GetData(arg1, arg2) end

---@param arg1 number[]
---@param arg2 integer
---@return boolean
function UnityEngine.AudioClip:SetData(arg1, arg2) end

---@param arg1 string
---@param arg2 integer
---@param arg3 integer
---@param arg4 integer
---@param arg5 boolean
---@return UnityEngine.AudioClip
---@overload fun(arg1: string, arg2: integer, arg3: integer, arg4: integer, arg5: boolean, arg6: function): UnityEngine.AudioClip
---@overload fun(arg1: string, arg2: integer, arg3: integer, arg4: integer, arg5: boolean, arg6: function, arg7: function): UnityEngine.AudioClip
function UnityEngine.AudioClip.Create(arg1, arg2, arg3, arg4, arg5) end

---@class UnityEngine.AudioSource : UnityEngine.AudioBehaviour
---@field clip UnityEngine.AudioClip
---@field isPlaying boolean read-only
---@field loop boolean
---@field time number
---@field volume number
UnityEngine.AudioSource = {}

function UnityEngine.AudioSource:Pause() end

function UnityEngine.AudioSource:Play() end

function UnityEngine.AudioSource:Stop() end

function UnityEngine.AudioSource:UnPause() end

---@class UnityEngine.Behaviour : UnityEngine.Component
---@field enabled boolean
---@field isActiveAndEnabled boolean read-only
UnityEngine.Behaviour = {}

UnityEngine.EventSystems.UIBehaviour = UnityEngine.Behaviour

UnityEngine.MonoBehaviour = UnityEngine.Behaviour

---@class UnityEngine.Camera : UnityEngine.Behaviour
---@field clearFlags integer
---@field depth number
---@field allCameras UnityEngine.Camera?[] read-only
UnityEngine.Camera = {}

---@class UnityEngine.CameraClearFlags
---@field Depth number constant 1
---@field Nothing number constant 2
---@field SolidColor number constant 0
UnityEngine.CameraClearFlags = {}

---@class UnityEngine.Canvas : UnityEngine.Behaviour
---@field isRootCanvas boolean read-only
---@field scaleFactor number read-only
---@field sortingOrder integer
UnityEngine.Canvas = {}

---@class UnityEngine.Color
---@field a number
---@field b number
---@field g number
---@field r number
UnityEngine.Color = {}

---@return UnityEngine.Color
---@overload fun(arg1: number, arg2: number, arg3: number): UnityEngine.Color
---@overload fun(arg1: number, arg2: number, arg3: number, arg4: number): UnityEngine.Color
function UnityEngine.Color.New() end

---@class UnityEngine.Component : UnityEngine.Object
---@field gameObject UnityEngine.GameObject? read-only
---@field transform UnityEngine.Transform? read-only
UnityEngine.Component = {}

---@class UnityEngine.Events.UnityAction
---@overload fun(arg1: any): function
UnityEngine.Events.UnityAction = {}

---@param arg1 any
---@return function
---@overload fun(): function
function UnityEngine.Events.UnityAction.New(arg1) end

---@class UnityEngine.Events.UnityAction_float
---@overload fun(arg1: any): function
UnityEngine.Events.UnityAction_float = {}

---@param arg1 any
---@return function
---@overload fun(): function
function UnityEngine.Events.UnityAction_float.New(arg1) end

---@class UnityEngine.Events.UnityAction_string
---@overload fun(arg1: any): function
UnityEngine.Events.UnityAction_string = {}

---@param arg1 any
---@return function
---@overload fun(): function
function UnityEngine.Events.UnityAction_string.New(arg1) end

---@class UnityEngine.Events.UnityEvent
UnityEngine.Events.UnityEvent = {}

---@param arg1 function
function UnityEngine.Events.UnityEvent:AddListener(arg1) end

function UnityEngine.Events.UnityEvent:Invoke() end

function UnityEngine.Events.UnityEvent:RemoveAllListeners() end

---@param arg1 function
function UnityEngine.Events.UnityEvent:RemoveListener(arg1) end

---@class UnityEngine.Events.UnityEventBase
UnityEngine.Events.UnityEventBase = {}

---@class UnityEngine.Events.UnityEvent_bool
UnityEngine.Events.UnityEvent_bool = {}

---@param arg1 function
function UnityEngine.Events.UnityEvent_bool:AddListener(arg1) end

---@param arg1 boolean
function UnityEngine.Events.UnityEvent_bool:Invoke(arg1) end

function UnityEngine.Events.UnityEvent_bool:RemoveAllListeners() end

---@param arg1 function
function UnityEngine.Events.UnityEvent_bool:RemoveListener(arg1) end

---@class UnityEngine.Events.UnityEvent_float
UnityEngine.Events.UnityEvent_float = {}

---@param arg1 function
function UnityEngine.Events.UnityEvent_float:AddListener(arg1) end

---@param arg1 number
function UnityEngine.Events.UnityEvent_float:Invoke(arg1) end

function UnityEngine.Events.UnityEvent_float:RemoveAllListeners() end

---@param arg1 function
function UnityEngine.Events.UnityEvent_float:RemoveListener(arg1) end

---@class UnityEngine.Events.UnityEvent_int
UnityEngine.Events.UnityEvent_int = {}

---@param arg1 function
function UnityEngine.Events.UnityEvent_int:AddListener(arg1) end

---@param arg1 integer
function UnityEngine.Events.UnityEvent_int:Invoke(arg1) end

function UnityEngine.Events.UnityEvent_int:RemoveAllListeners() end

---@param arg1 function
function UnityEngine.Events.UnityEvent_int:RemoveListener(arg1) end

---@class UnityEngine.Events.UnityEvent_string
UnityEngine.Events.UnityEvent_string = {}

---@param arg1 function
function UnityEngine.Events.UnityEvent_string:AddListener(arg1) end

---@param arg1 string
function UnityEngine.Events.UnityEvent_string:Invoke(arg1) end

function UnityEngine.Events.UnityEvent_string:RemoveAllListeners() end

---@param arg1 function
function UnityEngine.Events.UnityEvent_string:RemoveListener(arg1) end

---An object of the scene: a name, active or not, a transform and components.
---@class UnityEngine.GameObject : UnityEngine.Object
---@field activeInHierarchy boolean read-only; Whether the object and all its parents are active.
---@field activeSelf boolean read-only; Whether the object itself is active.
---@field transform UnityEngine.Transform? read-only
UnityEngine.GameObject = {}

---Adds a component of that type name and answers it.
---@param type string
---@return UnityEngine.Component?
function UnityEngine.GameObject:AddComponent(type) end

---The object's first component of that type name, or nil.
---@param type string
---@return UnityEngine.Component?
function UnityEngine.GameObject:GetComponent(type) end

---@param value boolean
function UnityEngine.GameObject:SetActive(value) end

---The active object of that name (or path) in the scene, or nil.
---@param path string
---@return UnityEngine.GameObject?
function UnityEngine.GameObject.Find(path) end

---@param arg1 UnityEngine.Prefab
---@return UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: UnityEngine.Transform): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: nil): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: UnityEngine.Transform, arg3: boolean): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: nil, arg3: boolean): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.GameObject): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.GameObject, arg2: UnityEngine.Transform): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.GameObject, arg2: UnityEngine.Transform, arg3: boolean): UnityEngine.GameObject?
function UnityEngine.GameObject.Instantiate(arg1) end

---A new object in the current scene (named "New Game Object" without a name).
---@return UnityEngine.GameObject?
---@overload fun(name: string): UnityEngine.GameObject?
function UnityEngine.GameObject.New() end

---@class UnityEngine.Input
---@field inputString string read-only
---@field mousePosition UnityEngine.Vector3 read-only
---@field touchCount integer read-only
UnityEngine.Input = {}

---@param arg1 integer
---@return boolean
function UnityEngine.Input.GetKey(arg1) end

---@param arg1 integer
---@return boolean
function UnityEngine.Input.GetKeyDown(arg1) end

---@param arg1 integer
---@return boolean
function UnityEngine.Input.GetKeyUp(arg1) end

---@param arg1 integer
---@return boolean
function UnityEngine.Input.GetMouseButton(arg1) end

---@param arg1 integer
---@return boolean
function UnityEngine.Input.GetMouseButtonDown(arg1) end

---@param arg1 integer
---@return boolean
function UnityEngine.Input.GetMouseButtonUp(arg1) end

---@class UnityEngine.KeyCode
---@field Backspace number constant 0
---@field Delete number constant 4
---@field DownArrow number constant 8
---@field End number constant 10
---@field Escape number constant 3
---@field F3 number constant 11
---@field Home number constant 9
---@field LeftArrow number constant 5
---@field Return number constant 2
---@field RightArrow number constant 6
---@field Tab number constant 1
---@field UpArrow number constant 7
UnityEngine.KeyCode = {}

---@class UnityEngine.Material
---@field shader UnityEngine.Shader?
UnityEngine.Material = {}

---@param arg1 string
---@return number
function UnityEngine.Material:GetFloat(arg1) end

---@param arg1 string
---@return boolean
function UnityEngine.Material:HasProperty(arg1) end

---@param arg1 string
---@param arg2 number
function UnityEngine.Material:SetFloat(arg1, arg2) end

---@param arg1 UnityEngine.Shader?
---@return UnityEngine.Material
function UnityEngine.Material.New(arg1) end

---@class UnityEngine.Object
---@field name string
UnityEngine.Object = {}

---@return integer
function UnityEngine.Object:GetInstanceID() end

---@param arg1 UnityEngine.Object?
---@overload fun(arg1: UnityEngine.Object?, arg2: number)
function UnityEngine.Object.Destroy(arg1) end

---@param arg1 UnityEngine.Object?
function UnityEngine.Object.DestroyImmediate(arg1) end

---@param arg1 UnityEngine.Prefab
---@return UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: UnityEngine.Transform): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: nil): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: UnityEngine.Transform, arg3: boolean): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.Prefab, arg2: nil, arg3: boolean): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.GameObject): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.GameObject, arg2: UnityEngine.Transform): UnityEngine.GameObject?
---@overload fun(arg1: UnityEngine.GameObject, arg2: UnityEngine.Transform, arg3: boolean): UnityEngine.GameObject?
function UnityEngine.Object.Instantiate(arg1) end

---@class UnityEngine.ParticleSystem : UnityEngine.Behaviour
---@field duration number
---@field isPlaying boolean read-only
---@field loop boolean
UnityEngine.ParticleSystem = {}

function UnityEngine.ParticleSystem:Clear() end

function UnityEngine.ParticleSystem:Play() end

function UnityEngine.ParticleSystem:Stop() end

---@class UnityEngine.PlayerPrefs
UnityEngine.PlayerPrefs = {}

function UnityEngine.PlayerPrefs.DeleteAll() end

---@param arg1 string
function UnityEngine.PlayerPrefs.DeleteKey(arg1) end

---@param arg1 string
---@return number
---@overload fun(arg1: string, arg2: number): number
function UnityEngine.PlayerPrefs.GetFloat(arg1) end

---@param arg1 string
---@return integer
---@overload fun(arg1: string, arg2: integer): integer
function UnityEngine.PlayerPrefs.GetInt(arg1) end

---@param arg1 string
---@return string
---@overload fun(arg1: string, arg2: string): string
function UnityEngine.PlayerPrefs.GetString(arg1) end

---@param arg1 string
---@return boolean
function UnityEngine.PlayerPrefs.HasKey(arg1) end

function UnityEngine.PlayerPrefs.Save() end

---@param arg1 string
---@param arg2 number
function UnityEngine.PlayerPrefs.SetFloat(arg1, arg2) end

---@param arg1 string
---@param arg2 integer
function UnityEngine.PlayerPrefs.SetInt(arg1, arg2) end

---@param arg1 string
---@param arg2 string
function UnityEngine.PlayerPrefs.SetString(arg1, arg2) end

---@class UnityEngine.Prefab
---@field name string read-only
---@field objectCount integer read-only
UnityEngine.Prefab = {}

---@class UnityEngine.RectTransform : UnityEngine.Transform
---@field anchorMax UnityEngine.Vector2
---@field anchorMin UnityEngine.Vector2
---@field anchoredPosition UnityEngine.Vector2
---@field offsetMax UnityEngine.Vector2
---@field offsetMin UnityEngine.Vector2
---@field pivot UnityEngine.Vector2
---@field sizeDelta UnityEngine.Vector2
UnityEngine.RectTransform = {}

---@param arg1 UnityEngine.Vector2
function UnityEngine.RectTransform:SetSizeWithCurrentAnchors(arg1) end

---@class UnityEngine.RuntimePlatform
---@field Android number constant 1
---@field IPhonePlayer number constant 2
---@field LinuxPlayer number constant 0
---@field OSXPlayer number constant 5
---@field WindowsEditor number constant 4
---@field WindowsPlayer number constant 3
UnityEngine.RuntimePlatform = {}

---@class UnityEngine.Screen
---@field dpi number read-only
---@field height integer read-only
---@field sleepTimeout integer
---@field width integer read-only
UnityEngine.Screen = {}

---@param arg1 integer
---@param arg2 integer
function UnityEngine.Screen.SetResolution(arg1, arg2) end

---@class UnityEngine.Shader
---@field name string read-only
UnityEngine.Shader = {}

---@param arg1 string
---@return UnityEngine.Shader?
function UnityEngine.Shader.Find(arg1) end

---@class UnityEngine.SleepTimeout
---@field NeverSleep number constant -1
---@field SystemSetting number constant -2
UnityEngine.SleepTimeout = {}

---@class UnityEngine.Sprite
---@field name string read-only
UnityEngine.Sprite = {}

---@class UnityEngine.Texture2D
---@field height integer read-only
---@field name string read-only
---@field width integer read-only
UnityEngine.Texture2D = {}

UnityEngine.Texture = UnityEngine.Texture2D

---@class UnityEngine.Time
---@field deltaTime number read-only
---@field fixedDeltaTime number read-only
---@field frameCount integer read-only
---@field realtimeSinceStartup number read-only
---@field time number read-only
---@field timeScale number
---@field unscaledDeltaTime number read-only
---@field unscaledTime number read-only
UnityEngine.Time = {}

---@class UnityEngine.Transform : UnityEngine.Component
---@field childCount integer read-only
---@field localPosition UnityEngine.Vector3
---@field localScale UnityEngine.Vector3
---@field parent UnityEngine.Transform?
---@field position UnityEngine.Vector3
UnityEngine.Transform = {}

---@param arg1 string
---@return UnityEngine.Transform?
function UnityEngine.Transform:Find(arg1) end

---@param arg1 integer
---@return UnityEngine.Transform?
function UnityEngine.Transform:GetChild(arg1) end

---@return integer
function UnityEngine.Transform:GetSiblingIndex() end

function UnityEngine.Transform:SetAsFirstSibling() end

function UnityEngine.Transform:SetAsLastSibling() end

---@param arg1 UnityEngine.Transform?
---@overload fun(self: UnityEngine.Transform, arg1: UnityEngine.Transform?, arg2: boolean)
function UnityEngine.Transform:SetParent(arg1) end

---@param arg1 integer
function UnityEngine.Transform:SetSiblingIndex(arg1) end

---@class UnityEngine.UI.Button : UnityEngine.UI.Selectable
---@field onClick UnityEngine.Events.UnityEvent read-only
UnityEngine.UI.Button = {}

function UnityEngine.UI.Button:Press() end

---@class UnityEngine.UI.Dropdown : UnityEngine.UI.Selectable
---@field onValueChanged UnityEngine.Events.UnityEvent_int read-only
---@field options string[]
---@field value integer
UnityEngine.UI.Dropdown = {}

---@param arg1 string[]
function UnityEngine.UI.Dropdown:AddOptions(arg1) end

function UnityEngine.UI.Dropdown:ClearOptions() end

function UnityEngine.UI.Dropdown:Hide() end

---@param arg1 integer
function UnityEngine.UI.Dropdown:SetValueWithoutNotify(arg1) end

function UnityEngine.UI.Dropdown:Show() end

---@class UnityEngine.UI.Graphic : UnityEngine.Behaviour
---@field color UnityEngine.Color
---@field material UnityEngine.Material
---@field raycastTarget boolean
---@field rectTransform UnityEngine.RectTransform? read-only
UnityEngine.UI.Graphic = {}

---@class UnityEngine.UI.Image : UnityEngine.UI.MaskableGraphic
---@field fillAmount number
---@field sprite UnityEngine.Sprite
---@field type integer
UnityEngine.UI.Image = {}

---@class UnityEngine.UI.InputField : UnityEngine.UI.Selectable
---@field caretPosition integer
---@field characterLimit integer
---@field isFocused boolean read-only
---@field onEndEdit UnityEngine.Events.UnityEvent_string read-only
---@field onValueChanged UnityEngine.Events.UnityEvent_string read-only
---@field text string
UnityEngine.UI.InputField = {}

function UnityEngine.UI.InputField:ActivateInputField() end

function UnityEngine.UI.InputField:DeactivateInputField() end

---@param arg1 string
function UnityEngine.UI.InputField:SetTextWithoutNotify(arg1) end

---@class UnityEngine.UI.MaskableGraphic : UnityEngine.UI.Graphic
---@field maskable boolean
UnityEngine.UI.MaskableGraphic = {}

---@class UnityEngine.UI.RawImage : UnityEngine.UI.MaskableGraphic
---@field texture UnityEngine.Texture2D
UnityEngine.UI.RawImage = {}

---@class UnityEngine.UI.Selectable : UnityEngine.Behaviour
---@field interactable boolean
---@field targetGraphic UnityEngine.UI.Graphic?
UnityEngine.UI.Selectable = {}

---@return boolean
function UnityEngine.UI.Selectable:IsInteractable() end

---@class UnityEngine.UI.Slider : UnityEngine.UI.Selectable
---@field maxValue number
---@field minValue number
---@field normalizedValue number
---@field onValueChanged UnityEngine.Events.UnityEvent_float read-only
---@field value number
---@field wholeNumbers boolean
UnityEngine.UI.Slider = {}

---@param arg1 number
function UnityEngine.UI.Slider:SetValueWithoutNotify(arg1) end

---@class UnityEngine.UI.Text : UnityEngine.UI.MaskableGraphic
---@field fontSize integer
---@field lineSpacing number
---@field supportRichText boolean
---@field text string
UnityEngine.UI.Text = {}

TMPro.TMP_Text = UnityEngine.UI.Text

---@class UnityEngine.UI.Toggle : UnityEngine.UI.Selectable
---@field isOn boolean
---@field onValueChanged UnityEngine.Events.UnityEvent_bool read-only
UnityEngine.UI.Toggle = {}

---@param arg1 boolean
function UnityEngine.UI.Toggle:SetIsOnWithoutNotify(arg1) end

---@class UnityEngine.Vector2
---@operator add(UnityEngine.Vector2): UnityEngine.Vector2
---@operator sub(UnityEngine.Vector2): UnityEngine.Vector2
---@field x number
---@field y number
UnityEngine.Vector2 = {}

---@return UnityEngine.Vector2
---@overload fun(arg1: number, arg2: number): UnityEngine.Vector2
function UnityEngine.Vector2.New() end

---@class UnityEngine.Vector3
---@operator add(UnityEngine.Vector3): UnityEngine.Vector3
---@operator sub(UnityEngine.Vector3): UnityEngine.Vector3
---@field x number
---@field y number
---@field z number
UnityEngine.Vector3 = {}

---@return UnityEngine.Vector3
---@overload fun(arg1: number, arg2: number): UnityEngine.Vector3
---@overload fun(arg1: number, arg2: number, arg3: number): UnityEngine.Vector3
function UnityEngine.Vector3.New() end

---@class VersionMgr
---@field appVersion string read-only
---@field resVersion string read-only
---@field instance VersionMgr? read-only
VersionMgr = {}

function VersionMgr:DeleteCacheResVersion() end

function VersionMgr:Init() end

---@param arg1 string
function VersionMgr:UpdateResVersion(arg1) end

---@param arg1 string
---@param arg2 string
---@return integer
function VersionMgr.CompareVersion(arg1, arg2) end

---@return VersionMgr?
function VersionMgr.New() end

---@param arg1 string
---@return integer
function VersionMgr.VersionCode(arg1) end
