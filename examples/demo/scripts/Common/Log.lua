-- Every line the demo writes starts with "demo:", so it is easy to find in the log.
Demo = { loaded = {} }

function Demo.Log(fmt, ...)
    print("demo: " .. string.format(fmt, ...))
end

function Demo.Loaded(name)
    Demo.loaded[#Demo.loaded + 1] = name
    Demo.Log("loaded %s in frame %d", name, UnityEngine.Time.frameCount)
end

Demo.Loaded("Common/Log.lua")
