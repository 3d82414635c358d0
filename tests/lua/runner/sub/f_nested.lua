-- Files in folders run too, after the files before them in path order.
test("a nested file runs", function()
    expect(true)
end)

test("test() is refused inside a case", function()
    expect_error(function() test("late", function() end) end, "declares a case while its file is read")
end)
