-- The package's settings as the scripts read them: the runner is started with
-- --setting GameServer=127.0.0.1 --setting GamePort=7000 --setting Ranked=true --setting PelionClientToken=...
-- --setting ShopApiKey=... (see the suite's command line).

test("GameSettings reads the command line's settings as their types", function()
    local s = Hollin.GameSettings
    expect_eq(s.Get("GameServer"), "127.0.0.1")
    expect_eq(s.Get("GamePort"), 7000)
    expect_eq(type(s.Get("GamePort")), "number")
    expect_eq(s.Get("Ranked"), true)
    expect(s.Has("GamePort"))
    expect_eq(s.Get("NoSuchSetting"), nil)
    expect(not s.Has("NoSuchSetting"))
    expect_eq(s.Get("GameServer.Host"), nil, "a dotted name through a string reaches nothing")
end)

test("GameSettings hides the keys", function()
    local s = Hollin.GameSettings
    for _, name in ipairs({ "PelionClientToken", "ShopApiKey" }) do
        expect_eq(s.Get(name), nil, name)
        expect(not s.Has(name), name)
    end
    local names = s.Names()
    local listed = table.concat(names, ",")
    expect(listed:find("GamePort", 1, true), listed)
    expect(not listed:find("Key", 1, true) and not listed:find("Token", 1, true), listed)
    for i = 2, #names do expect(names[i - 1] < names[i], "sorted: " .. listed) end
end)

test("GameSettings is read-only and checks its arguments", function()
    local s = Hollin.GameSettings
    expect_eq(s.Set, nil)
    expect_error(function() s.Get() end, "invalid arguments to method: Hollin.GameSettings.Get")
    expect_error(function() s.Get(7000) end, "invalid arguments to method: Hollin.GameSettings.Get")
    expect_error(function() s.Has({}) end, "invalid arguments to method: Hollin.GameSettings.Has")
    expect_error(function() s.Names(1) end, "invalid arguments to method: Hollin.GameSettings.Names")
    expect_eq(s.Get("GamePort"), 7000, "nothing changed")
end)
