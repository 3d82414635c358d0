-- The game's script tests: hollin --test-scripts tests --package PKG (after hollin-pack game).
-- Each test(name, fn) runs in the game's Lua state with the package's bundles, tables and texts.
require("Game/Texts")
require("Game/Proto")
require("Game/StartPanel")
require("Game/Network")

test("the texts follow the language", function()
    Texts.SetLanguage(Texts.languages.english)
    expect_eq(Texts.Get(Texts.title), "My game")
    Texts.SetLanguage(Texts.languages.chinese)
    expect_eq(Texts.Get(Texts.title), "我的游戏")
end)

test("an answer fills the label's text", function()
    Texts.SetLanguage(Texts.languages.english)
    expect_eq(Network.AnswerText({ error_code = 0, msg = "hi" }), "The server says: hi")
end)

test("a sayhello request decodes as the server reads it", function()
    local bytes = Proto.rpc:request("sayhello", { what = "ping" }, 7)
    local kind, name, session, request = Proto.rpc:dispatch(bytes)
    expect_eq(name, "sayhello")
    expect_eq(session, 7)
    expect_eq(request.what, "ping")
end)

test("the panel shows its layout with the title", function()
    Texts.SetLanguage(Texts.languages.english)
    StartPanel.Show()
    wait_frames(1)
    expect(StartPanel.binder, "the layout did not load")
    expect_eq(StartPanel.binder:GetObj("title").text, "My game")
end)

test("a shown panel follows a change of language", function()
    StartPanel.Show()
    wait_frames(1)
    Texts.SetLanguage(Texts.languages.chinese)
    expect_eq(StartPanel.binder:GetObj("title").text, "我的游戏")
    Texts.SetLanguage(Texts.languages.english)
    expect_eq(StartPanel.binder:GetObj("title").text, "My game")
end)

test("the button's sound is in the audio table", function()
    local names = {}
    for _, row in pairs(Hollin.Util.ReadXMLConfigFile("audioConfig")) do names[row.name] = true end
    expect(names[StartPanel.clickSound], "no audioConfig row named " .. StartPanel.clickSound)
end)

test("a click on the button reaches the panel", function()
    StartPanel.Show()
    wait_frames(1)
    local clicked = 0
    local onClick = StartPanel.OnClick
    StartPanel.OnClick = function() clicked = clicked + 1 end
    StartPanel.binder:GetObj("button").onClick:Invoke()
    StartPanel.OnClick = onClick
    expect_eq(clicked, 1)
end)
