-- What the scripts do once the game has started, frame by frame after Main.Start: read a table,
-- celebrate the server's answer with a sound and an effect, switch the language, and guide the
-- player to a button with the tutorial mask.
Tour = { frames = 0, steps = {} }
local languageNames = { [0] = "simplified Chinese", "traditional Chinese", "English" }
local kGuideMask = 1003 -- BaseRes/GuideMask.prefab
local kSparkle = 3001   -- BaseRes/Sparkle.prefab

function Tour.Start()
    Tour.ReadTables()
    -- Scripts arrive by download: the shell compiles Lua source only, never a compiled chunk.
    local chunk, refused = load("\27LJ\2")
    Demo.Log("a compiled chunk handed to load: %s", chunk and "loaded" or refused)
    Frame.AddUpdate(function()
        Tour.frames = Tour.frames + 1
        local step = Tour.steps[Tour.frames]
        if step then step() end
    end)
end

-- The audio table as the scripts read it: one subtable of attribute texts per row, under "1", "2"...
function Tour.ReadTables()
    local rows = Hollin.Util.ReadXMLConfigFile("audioConfig")
    if not rows then
        Demo.Log("the audio table did not load")
        return
    end
    local names = {}
    for i = 1, 100 do
        local row = rows[tostring(i)]
        if not row then break end
        names[#names + 1] = string.format("%s (clip %s)", row.name, row.id)
    end
    Demo.Log("table audioConfig read by the scripts: %d rows: %s", #names, table.concat(names, ", "))
end

function Tour.OnAnswer(answer)
    AudioMgr.instance:PlaySound("Greet")
    local effect = ParticleManager.instance:PlayParticle(kSparkle, 2.0, true)
    Demo.Log("the scripts played sound \"Greet\" and effect %d%s", kSparkle,
             effect and (" as \"" .. effect.name .. "\"") or " (not found)")
    DemoPanel.SetTitle("服务器回答 Server: " .. answer.msg)
end

function Tour.SwitchLanguage(index)
    LanguageMgr.instance:ChangeLanguageType(index)
    Demo.Log("language switched by the scripts to %d (%s): text 1 is now \"%s\"", index, languageNames[index],
             I18N.instance:GetString(1))
    -- A table text with composite placeholders, filled from the scripts' numbers.
    Demo.Log("text 4 formatted: \"%s\"", I18N.GetStr(4, { 1234567, 42.25, 7, 255 }))
end

-- One step of a tutorial: the mask darkens the screen but a closing circle around the target.
function Tour.Guide(target)
    if not target then
        Demo.Log("guide step: no target")
        return
    end
    local mask = ResourceManager.instance:InstantiateGameObject(kGuideMask)
    if not mask then
        Demo.Log("guide step: the mask (resource %d) did not load", kGuideMask)
        return
    end
    mask.transform:SetParent(GlobalObjs.s_topPanel, false)
    mask:GetComponent("GuideMaskBhv"):DoGuide(target)
    Tour.guideMask = mask
    Demo.Log("guide step on \"%s\" through the mask on %s", target.name, GlobalObjs.s_topPanel.gameObject.name)
end

-- The player tapped the guided control: the step is done and the mask goes.
function Tour.EndGuide()
    if not Tour.guideMask then return end
    UnityEngine.Object.Destroy(Tour.guideMask)
    Tour.guideMask = nil
    Demo.Log("guide step done")
end

Tour.steps[40] = function() Tour.SwitchLanguage(1) end
Tour.steps[60] = function() Tour.Guide(DemoPanel.closeButton) end

Demo.Loaded("Game/Tour.lua")
