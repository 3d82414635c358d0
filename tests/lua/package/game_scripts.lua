-- Run against the fixture game's package: the game's scripts are in its bundle, and its Main stays
-- out of the way.
test("require reads the game's modules from its script bundle", function()
    local strings = require("Common.strings")
    expect_eq(strings.Join("a", "b"), "a+b")
    expect(rawequal(require("Common.strings"), strings), "a module loads once")
    expect_error(function() require("Common.nothing") end, "Common/nothing")
end)

test("the game's Main did not run", function()
    expect_eq(Game, nil, "no script of the game's list ran")
    expect_eq(Frames, nil)
end)

test("the package's own version record was read", function()
    expect_eq(VersionMgr.instance.appVersion, "2.3.4.5")
end)
