-- Cases that pass: waiting frames and game time, an expected error.
test("frames pass while a case waits", function()
    local before = UnityEngine.Time.frameCount
    wait_frames(3)
    expect_eq(UnityEngine.Time.frameCount, before + 3)
    local t = UnityEngine.Time.time
    wait_seconds(0.5)
    expect(UnityEngine.Time.time >= t + 0.5 - 1e-4, "half a second of game time")
end)

test("an expected error is matched by its text", function()
    local text = expect_error(function() error("boom here") end, "boom")
    expect(text:find("a_pass.lua:12: boom here", 1, true), text)
    expect_eq(0 / 0, 0 / 0)
    expect_near(0.1 + 0.2, 0.3)
end)
