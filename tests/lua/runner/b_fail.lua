test("compares", function()
    expect_eq(1, 2)
end)

test("raises a table", function()
    error({})
end)

test("runs after the failures", function()
    expect_error(function() expect_error(function() end) end, "but none was raised")
    expect_error(function() expect_error(function() error("other") end, "wanted") end,
        "expected an error containing \"wanted\", got")
end)
