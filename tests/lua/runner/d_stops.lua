test("declared before the file stops", function() end)
local missing = nil
missing.field = 1
