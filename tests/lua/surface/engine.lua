-- The engine classes the scripts use: scene objects and transforms, interface controls and their
-- events, time, tweens, and the stand-ins of what this engine does not have.
local V3 = UnityEngine.Vector3

test("scene objects, transforms and components", function()
    local root = UnityEngine.GameObject.New("SurfaceRoot")
    local child = UnityEngine.GameObject.New("SurfaceChild")
    child.transform:SetParent(root.transform)
    child.transform.localPosition = V3.New(1, 2, 3)
    expect_eq(root.transform.childCount, 1)
    expect(rawequal(root.transform:GetChild(0), child.transform))
    expect(rawequal(root.transform:Find("SurfaceChild"), child.transform))
    expect_eq(child.transform.localPosition, V3.New(1, 2, 3))
    expect(rawequal(UnityEngine.GameObject.Find("SurfaceRoot"), root))
    root:SetActive(false)
    expect_eq(child.activeSelf, true)
    expect_eq(child.activeInHierarchy, false)
    expect_eq(UnityEngine.GameObject.Find("SurfaceRoot"), nil, "an inactive object is not found")
    root:SetActive(true)
    local text = child:AddComponent("Text")
    expect(rawequal(child:GetComponent("Text"), text))
    expect_eq(child:GetComponent("Button"), nil)
    expect_eq(tostring(text), "SurfaceChild (UnityEngine.UI.Text)")
    UnityEngine.Object.Destroy(root)
    expect_eq(root.name, "SurfaceRoot", "destruction waits for the end of the frame")
    wait_frames(1)
    expect_eq(root, nil)
    expect_eq(child, nil, "children go with their parent")
    expect_error(function() return child.name end, "has been destroyed")
end)

test("interface controls: values and events", function()
    local go = UnityEngine.GameObject.New("SurfaceControls")
    go.transform:SetParent(GlobalObjs.s_windowPanel)
    local heard = {}
    local function listen(control, what)
        control.onValueChanged:AddListener(function(v) heard[#heard + 1] = what .. "=" .. tostring(v) end)
    end
    local toggle = UnityEngine.GameObject.New("T"):AddComponent("Toggle")
    local slider = UnityEngine.GameObject.New("S"):AddComponent("Slider")
    local input = UnityEngine.GameObject.New("I"):AddComponent("InputField")
    local button = UnityEngine.GameObject.New("B"):AddComponent("Button")
    listen(toggle, "toggle")
    listen(slider, "slider")
    listen(input, "input")
    local clicks = 0
    button.onClick:AddListener(function() clicks = clicks + 1 end)
    toggle.isOn = not toggle.isOn
    slider.minValue, slider.maxValue = 0, 10
    slider.value = 20
    expect_eq(slider.value, 10, "a slider keeps to its range")
    input.text = "typed"
    button:Press()
    toggle:SetIsOnWithoutNotify(not toggle.isOn)
    expect_eq(clicks, 1)
    expect_eq(table.concat(heard, " "), "toggle=" .. tostring(not toggle.isOn) .. " slider=10 input=typed")
    local image = go:AddComponent("Image")
    image.fillAmount = 0.25
    expect_near(image.fillAmount, 0.25)
    image.color = UnityEngine.Color.New(1, 0, 0, 1)
    expect_eq(image.color.r, 1)
    button.interactable = false
    expect_eq(button:IsInteractable(), false)
end)

test("time goes on by the frame", function()
    local T = UnityEngine.Time
    local frame, time = T.frameCount, T.time
    expect_near(T.deltaTime, 1 / 30, 1e-4)
    wait_frames(2)
    expect_eq(T.frameCount, frame + 2)
    expect_near(T.time, time + 2 / 30, 1e-3)
    for _, name in ipairs({ "deltaTime", "time", "frameCount", "unscaledTime", "realtimeSinceStartup" }) do
        expect_error(function() T[name] = 1 end, "read-only", name)
    end
end)

test("tweens animate over frames and call back when complete", function()
    local value, done = 0, false
    local tween = DG.Tweening.DOTween.To(function() return value end, function(v) value = v end, 10, 0.2)
    tween:OnComplete(function() done = true end)
    expect(tween:IsPlaying())
    wait_frames(3)
    expect(value > 0 and value < 10, "half-way: " .. value)
    wait_until(function() return done end, 30)
    expect_eq(value, 10)
    local calls = 0
    local s = DG.Tweening.DOTween.Sequence()
    s:AppendInterval(0.05)
    s:AppendCallback(function() calls = calls + 1 end)
    wait_seconds(0.2)
    expect_eq(calls, 1)
end)

test("what this engine does not have raises when used", function()
    local cases = {
        { function() return UnityEngine.Physics.Raycast end, "Physics is not supported by this engine" },
        { function() UnityEngine.Animator.speed = 1 end, "Animator is not supported by this engine" },
        { function() UnityEngine.Light() end, "Light is not supported by this engine" },
        { function() return UnityEngine.MeshRenderer.enabled end, "MeshRenderer is not supported by this engine" },
        { function() return UnityEngine.SkinnedMeshRenderer.bones end, "SkinnedMeshRenderer is not supported" },
        { function() return require("UnityEngine.BoxCollider").size end, "BoxCollider is not supported by this engine" },
        { function() require("Rigidbody"):AddForce() end, "Rigidbody is not supported by this engine" },
        { function() return require("UnityEngine.Animation").clip end, "Animation is not supported by this engine" },
    }
    for _, c in ipairs(cases) do expect_error(c[1], c[2]) end
    expect_eq(tostring(UnityEngine.Light), "UnityEngine.Light (not supported)")
    local rt = require("UnityEngine.RenderTexture")
    expect(rawequal(rt, UnityEngine.RenderTexture), "a required class joins UnityEngine")
end)
