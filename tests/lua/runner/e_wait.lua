test("waits for ever", function()
    wait_until(function() return false end, 100000)
end)

test("runs after the one that timed out", function()
    wait_frames()
end)
