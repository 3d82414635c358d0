-- Cases that never end by themselves: each is stopped at the case time limit and fails, and the run
-- goes on.
test("loops for good", function()
    local n = 0
    while true do n = n + 1 end
end)

test("loops in a delayed call it waits for", function()
    DelayCallMgr.instance:Call(0, function()
        while true do end
    end)
    wait_frames(10)
end)

test("runs after the ones that were stopped", function()
    expect(true)
end)
