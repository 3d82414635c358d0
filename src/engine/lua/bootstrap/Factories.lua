-- Lookups of bound classes, made once per state by the binding layer. Methods are found in a plain
-- table first, so a method call costs one table read; constants are plain values too; properties go
-- through their accessors.
local error, rawset, tostring = error, rawset, tostring
local F = {}

function F.index(methods, getters)
    return function(self, k)
        local m = methods[k]
        if m ~= nil then return m end
        local g = getters[k]
        if g ~= nil then return g(self) end
        return nil
    end
end

function F.newindex(setters, getters, name)
    return function(self, k, v)
        local s = setters[k]
        if s ~= nil then
            s(self, v)
            return
        end
        if getters[k] ~= nil then
            error("property " .. tostring(k) .. " of " .. name .. " is read-only", 2)
        end
        error("field or property " .. tostring(k) .. " does not exist in " .. name, 2)
    end
end

function F.classindex(getters, base, constants)
    return function(_, k)
        local c = constants[k]
        if c ~= nil then return c end
        local g = getters[k]
        if g ~= nil then return g() end
        if base then return base[k] end
        return nil
    end
end

function F.classnewindex(setters, getters, name, constants)
    return function(t, k, v)
        local s = setters[k]
        if s ~= nil then
            s(v)
            return
        end
        if getters[k] ~= nil or constants[k] ~= nil then
            error("property " .. tostring(k) .. " of " .. name .. " is read-only", 2)
        end
        rawset(t, k, v)
    end
end

return F
