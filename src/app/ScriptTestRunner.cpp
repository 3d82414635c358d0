/*
 * Runs Lua test files inside the live application, frame by frame, and ends with a count of passes
 * and failures. Update waits for the start-up, Begin puts the test functions into the game's Lua
 * state, and Advance then takes one file at a time: RunFile collects its cases, and StartCase and
 * Resume run each as a coroutine that may wait across frames. m_co is set only while a case is in
 * progress, and m_done stops all work once the summary is out. Configure belongs before the first
 * Update, because it supplies the files and limits and starts the start-up clock.
 */
#include "app/ScriptTestRunner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/StartUp.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/lua/LuaInterrupt.h"
#include "engine/lua/LuaState.h"
#include "luahost/LuaManager.h"

namespace {

namespace fs = std::filesystem;

// registry[&kRunnerKey] = the runner reading a file (test() declares its cases into it)
char kRunnerKey;
// A case yields this token (with "frames" or "seconds" and an amount) to let time pass.
char kWaitToken;

// The expectations and waits, in Lua: their errors point at the line of the case that failed.
constexpr const char* kApi = R"==(
local token = ...

local function show(v, limit)
    limit = limit or 60
    local t = type(v)
    if t == "string" then
        if #v > limit then return string.format("%q", v:sub(1, limit)) .. "... (" .. #v .. " bytes)" end
        return string.format("%q", v)
    elseif t == "number" then
        if v ~= v then return "nan" end
        if v == math.huge then return "inf" end
        if v == -math.huge then return "-inf" end
        if v == math.floor(v) and math.abs(v) < 2 ^ 53 then return string.format("%d", v) end
        return string.format("%.17g", v)
    end
    local ok, text = pcall(tostring, v)
    return ok and tostring(text) or t
end

local function prefix(message)
    if message == nil then return "" end
    return tostring(message) .. ": "
end

-- Equal as == says, NaN equal to NaN, and an engine object that says it equals nil (it was destroyed)
-- equal to nil: == alone never asks a userdata about nil.
local function same(a, b)
    if rawequal(a, b) or a == b then return true end
    if a ~= a and b ~= b then return true end
    local object = (a == nil) and b or ((b == nil) and a or nil)
    if type(object) == "userdata" then
        local mt = getmetatable(object)
        local eq = type(mt) == "table" and rawget(mt, "__eq")
        if eq then
            local ok, equal = pcall(eq, object, nil)
            return ok and equal == true
        end
    end
    return false
end

function expect(value, message)
    if not value then error(prefix(message) .. "expected a true value, got " .. show(value), 2) end
    return value
end

function expect_eq(actual, expected, message)
    if not same(actual, expected) then
        error(prefix(message) .. "expected " .. show(expected) .. ", got " .. show(actual), 2)
    end
    return actual
end

function expect_ne(actual, unexpected, message)
    if same(actual, unexpected) then error(prefix(message) .. "expected anything but " .. show(unexpected), 2) end
    return actual
end

function expect_near(actual, expected, tolerance, message)
    tolerance = tolerance or 1e-6
    if type(actual) ~= "number" or type(expected) ~= "number" or not (math.abs(actual - expected) <= tolerance) then
        error(prefix(message) .. "expected " .. show(expected) .. " within " .. show(tolerance) .. ", got " ..
              show(actual), 2)
    end
    return actual
end

function expect_error(fn, expected, message)
    if type(fn) ~= "function" then error("expect_error(fn, text): fn must be a function", 2) end
    local ok, err = pcall(fn)
    local wanted = expected ~= nil and (" containing " .. show(expected, 200)) or ""
    if ok then error(prefix(message) .. "expected an error" .. wanted .. ", but none was raised", 2) end
    local text = type(err) == "string" and err or show(err)
    if expected ~= nil and not string.find(text, tostring(expected), 1, true) then
        error(prefix(message) .. "expected an error" .. wanted .. ", got " .. show(text, 200), 2)
    end
    return text
end

local function wait(kind, amount, name)
    if type(amount) ~= "number" or not (amount >= 0) or amount == math.huge then
        error(name .. ": the amount must be a number of at least 0", 3)
    end
    if coroutine.running() == nil then error(name .. " waits only inside a case", 3) end
    coroutine.yield(token, kind, amount)
end

function wait_frames(n)
    if n == nil then n = 1 end
    if type(n) == "number" and n ~= math.floor(n) then error("wait_frames(n): n must be a whole number", 2) end
    wait("frames", n, "wait_frames")
end

function wait_seconds(s)
    wait("seconds", s, "wait_seconds")
end

function wait_until(predicate, frames, message)
    if type(predicate) ~= "function" then error("wait_until(fn, frames): fn must be a function", 2) end
    frames = frames or 300
    for i = 0, frames do
        if predicate() then return end
        if i < frames then wait("frames", 1, "wait_until") end
    end
    error(prefix(message) .. "still not true after " .. frames .. " frames", 2)
end
)==";

// One line per failure: newlines and tabs of a message become spaces, and a huge message is cut.
std::string OneLine(std::string text) {
    // Taken before the cut, so the suffix tells the original size. The suffix comes on top of the
    // limit, so the result can be a little longer than kMaxMessageBytes.
    const std::size_t length = text.size();
    if (length > ScriptTestRunner::kMaxMessageBytes) {
        text.resize(ScriptTestRunner::kMaxMessageBytes);
        text += fmt::format("... ({0} bytes)", length);
    }
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

// The error value on top of L as text (an error need not be a string).
std::string ErrorText(lua_State* L) {
    if (lua_gettop(L) == 0) return "(no error value)";
    // Numbers are accepted too because Lua converts them to text; for other types lua_tolstring
    // would give null. The size is passed along so that text with zero bytes inside is kept whole.
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        std::size_t size = 0;
        const char* s = lua_tolstring(L, -1, &size);
        return std::string(s, size);
    }
    return std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
}

// Gives null except while RunFile executes a file's top level, since the registry entry is set
// just before that call and cleared just after. The address of kRunnerKey is the key, so no string
// key of a script can collide with it.
ScriptTestRunner* ReadingRunner(lua_State* L) {
    lua_pushlightuserdata(L, &kRunnerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* runner = static_cast<ScriptTestRunner*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return runner;
}

}  // namespace

// A free function cannot reach the runner's case list; this one is the runner's own.
struct ScriptTestRunnerApi {
    static int Test(lua_State* L) {
        ScriptTestRunner* runner = ReadingRunner(L);
        if (runner == nullptr)
            return luaL_error(L, "test(name, fn) declares a case while its file is read, not later");
        // Both checks come before anything is stored, as luaL_error does not return: a bad call
        // adds no case. The type is compared strictly, so a number is refused as a name.
        if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TFUNCTION)
            return luaL_error(L, "test(name, fn) needs a name and a function");
        std::size_t size = 0;
        const char* name = lua_tolstring(L, 1, &size);
        lua_pushvalue(L, 2);
        // The reference keeps the function from being collected until the case list is cleared,
        // even though the file's chunk has finished by then. luaL_ref pops the copy pushed above.
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        runner->m_cases.push_back({std::string(name, size), ref});
        return 0;
    }
};

// Returns paths relative to dir with forward slashes, so dir/ui/a.lua becomes "ui/a.lua". Throws
// when the folder is missing or cannot be read, rather than returning a partial list.
std::vector<std::string> ScriptTestRunner::FindTestFiles(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw std::runtime_error("no such test folder: " + dir.string());
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
    if (ec) throw std::runtime_error("cannot read the test folder " + dir.string() + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw std::runtime_error("cannot read the test folder " + dir.string() + ": " + ec.message());
        std::error_code typeError;
        // An entry whose type cannot be read counts as not regular and is skipped. The extension
        // must match exactly, so "a.LUA" is not taken.
        if (!it->is_regular_file(typeError) || it->path().extension() != ".lua") continue;
        files.push_back(it->path().lexically_relative(dir).generic_string());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // its own check; the error is caught here.
    if (ec) throw std::runtime_error("cannot read the test folder " + dir.string() + ": " + ec.message());
    // Directory order is unspecified; sorting makes the run order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

void ScriptTestRunner::Configure(Options options) {
    m_options = std::move(options);
    // startSeconds is measured from this call, not from the first Update.
    m_startedAt = std::chrono::steady_clock::now();
}

std::string ScriptTestRunner::Shown(const std::string& file) const {
    // Joined the same way as the path RunFile opens, so the name in a report leads to the file
    // that was read.
    return (m_options.root / file).generic_string();
}

void ScriptTestRunner::Emit(const std::string& line) {
    if (output) {
        output(line);
        return;
    }
    // The newline goes out in the same call as the text, and the flush gets the line out even if
    // the process ends abruptly afterwards.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Expects file already passed through Shown. An empty name means the failure belongs to the file
// or the start-up rather than to a case.
void ScriptTestRunner::Fail(const std::string& file, const std::string& name, const std::string& message) {
    ++m_failed;
    Emit(name.empty() ? fmt::format("{0}: {1}", file, OneLine(message))
                      : fmt::format("{0}: {1}: {2}", file, OneLine(name), OneLine(message)));
}

void ScriptTestRunner::Finish() {
    if (m_done) return;
    m_done = true;
    Emit(fmt::format("{0} passed, {1} failed", m_passed, m_failed));
}

// Ends the whole run early with a failure. A case in progress is closed through EndCase, so its
// deadline and coroutine are released; otherwise the failure goes to the current file, or to
// "(start-up)" when none was read. A failed start-up thus ends with "0 passed, 1 failed".
void ScriptTestRunner::Abort(const std::string& reason) {
    if (m_done) return;
    if (m_co) {
        EndCase(false, reason);
    } else {
        Fail(m_file.empty() ? "(start-up)" : Shown(m_file), "", reason);
    }
    Finish();
}

// Prints what Abort would report but changes no counter and touches no Lua state, so it can speak
// while a script is still stuck. The failure is added only in the printed total: with 4 passed and
// 1 failed so far it prints "4 passed, 2 failed".
void ScriptTestRunner::LastWords(const std::string& reason) {
    if (m_done) return;
    const std::string file = m_file.empty() ? "(start-up)" : Shown(m_file);
    Emit(m_co ? fmt::format("{0}: {1}: {2}", file, OneLine(m_caseName), OneLine(reason))
              : fmt::format("{0}: {1}", file, OneLine(reason)));
    Emit(fmt::format("{0} passed, {1} failed", m_passed, m_failed + 1));
}

void ScriptTestRunner::Update() {
    if (m_done) return;
    if (!m_began) {
        const StartUp::State state = StartUp::state();
        if (state == StartUp::State::Running) {
            // Set before Begin so that the functions are installed once; if Begin fails, it has
            // called Abort and m_done ends later updates.
            m_began = true;
            if (!Begin()) return;
        } else if (!StartUp::failedEntry().empty()) {
            Abort(fmt::format("{0} raised an error: {1} (see the log)", StartUp::failedEntry(),
                              StartUp::entryError()));
            return;
        } else if (state == StartUp::State::BeforeUpdate || StartUp::updateGaveUp()) {
            // The start-up stops where it fails; nothing after that point will ever run.
            Abort("the start-up stopped before Main.Start (see the log)");
            return;
        } else {
            // Real time is used here, so the limit does not depend on how fast frames or game time
            // advance.
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_startedAt).count();
            if (waited > m_options.startSeconds)
                Abort(fmt::format("the start-up did not reach Main.Start within {0} seconds (see the log)",
                                  m_options.startSeconds));
            return;
        }
    }
    Advance();
}

bool ScriptTestRunner::Begin() {
    Hollin::LuaManager* manager = Hollin::LuaManager::IfMade();
    Engine::Lua::LuaState* state = manager ? manager->GetState() : nullptr;
    if (!state) {
        Abort("the start-up made no Lua state");
        return false;
    }
    m_L = state->L();
    // The hook runs before the test functions are defined, so a global it sets under one of their
    // names, such as "test" or "expect", is overwritten.
    if (onBegin) {
        try {
            onBegin(*state);
        } catch (const std::exception& e) {
            Abort(e.what());
            return false;
        }
    }
    lua_pushcfunction(m_L, &ScriptTestRunnerApi::Test);
    lua_setglobal(m_L, "test");
    // The leading "=" makes Lua use the rest as the chunk's name unchanged in error messages.
    if (luaL_loadbuffer(m_L, kApi, std::char_traits<char>::length(kApi), "=ScriptTestRunner") != 0) {
        Abort("the test functions do not load: " + ErrorText(m_L));
        lua_pop(m_L, 1);
        return false;
    }
    // Becomes the chunk's "..." argument, its local token. Resume compares yields with this same
    // address to tell the waits from a script's own yield.
    lua_pushlightuserdata(m_L, &kWaitToken);
    if (lua_pcall(m_L, 1, 0, 0) != 0) {
        Abort("the test functions do not load: " + ErrorText(m_L));
        lua_pop(m_L, 1);
        return false;
    }
    return true;
}

// Loads one file and runs its top level, which only declares cases; Advance starts them later. It
// relies on Advance having emptied m_cases first. Every failure path leaves the list empty, so the
// run simply goes on to the next file.
void ScriptTestRunner::RunFile(const std::string& file) {
    m_file = file;
    const std::string shown = Shown(file);
    const fs::path path = m_options.root / file;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        Fail(shown, "", "cannot read the file: " + ec.message());
        return;
    }
    // Checked from the file's size, before any of its content is brought into memory.
    if (size > kMaxFileBytes) {
        Fail(
            shown, "",
            fmt::format("the file has {0} bytes, more than a test file may have ({1})", size, kMaxFileBytes));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened ends here. An empty one passes, runs as an empty chunk and
    // declares no cases.
    if (!in.good() && !in.eof()) {
        Fail(shown, "", "cannot read the file");
        return;
    }
    // The "@" marks the name as a file name, so Lua's errors begin with the path and line.
    const std::string chunk = "@" + shown;
    if (luaL_loadbuffer(m_L, code.data(), code.size(), chunk.c_str()) != 0) {
        Fail(shown, "", "does not compile: " + ErrorText(m_L));
        lua_pop(m_L, 1);
        return;
    }
    lua_pushlightuserdata(m_L, &kRunnerKey);
    lua_pushlightuserdata(m_L, this);
    lua_rawset(m_L, LUA_REGISTRYINDEX);
    const int status = lua_pcall(m_L, 0, 0, 0);
    // Cleared whether or not the file failed. A case that later calls test then gets an error
    // instead of growing m_cases while Advance is walking through it.
    lua_pushlightuserdata(m_L, &kRunnerKey);
    lua_pushnil(m_L);
    lua_rawset(m_L, LUA_REGISTRYINDEX);
    if (status != 0) {
        // A file that stops half-way is one failure; the cases it declared before do not run.
        Fail(shown, "", ErrorText(m_L));
        lua_pop(m_L, 1);
        for (Case& c : m_cases)
            luaL_unref(m_L, LUA_REGISTRYINDEX, c.function);
        m_cases.clear();
    }
    m_nextCase = 0;
}

// Does as much as one frame allows: cases that finish without waiting follow each other in the
// same call, and only an unfinished wait or the end of the run leaves the loop. All files share
// one Lua state, so globals set by one are still there for the next.
void ScriptTestRunner::Advance() {
    while (!m_done) {
        if (m_co) {
            const int frame = Engine::Time::frameCount();
            if (std::chrono::steady_clock::now() >= m_caseDeadline) {
                // Stopped in a frame of its own (an interrupted callback), or waiting past its time.
                EndCase(false, fmt::format("the case ran longer than {0} s", m_options.caseSeconds));
                continue;
            }
            // Both conditions must be met, and the unused one is 0 and so already is.
            // wait_frames(3) called in frame 10 sets 13: frames 11 and 12 return here, frame 13
            // resumes the case.
            if (frame < m_waitUntilFrame || Engine::Time::timeAsDouble() < m_waitUntilTime) {
                // Counted from the start of the case, not of this wait, so many short waits add up
                // to the same limit.
                if (frame - m_caseStartFrame > m_options.caseFrames)
                    EndCase(false, fmt::format("still waiting after {0} frames", m_options.caseFrames));
                else
                    return;
                continue;
            }
            lua_settop(m_co, 0);
            Resume(0);
            continue;
        }
        if (m_nextCase < m_cases.size()) {
            StartCase();
            continue;
        }
        // The functions are released only after the last case has ended, and before the next file
        // fills the list again.
        for (Case& c : m_cases)
            luaL_unref(m_L, LUA_REGISTRYINDEX, c.function);
        m_cases.clear();
        m_nextCase = 0;
        if (m_nextFile < m_options.files.size()) {
            RunFile(m_options.files[m_nextFile++]);
            continue;
        }
        Finish();
    }
}

void ScriptTestRunner::StartCase() {
    Case& c = m_cases[m_nextCase++];
    m_caseName = c.name;
    m_co = lua_newthread(m_L);
    // A coroutine held only by a C++ pointer could be collected while it waits; the registry
    // reference prevents that until DropCase.
    m_coRef = luaL_ref(m_L, LUA_REGISTRYINDEX);
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, c.function);
    // A coroutine starts from the function on its own stack, so the function is moved there from
    // the main one.
    lua_xmove(m_L, m_co, 1);
    m_caseStartFrame = Engine::Time::frameCount();
    m_waitUntilFrame = 0;
    m_waitUntilTime = 0;
    m_caseDeadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(m_options.caseSeconds));
    // Whatever Lua runs meanwhile runs for this case: past the deadline it is interrupted.
    if (Engine::Player* player = Engine::Player::current())
        player->SetDeadline(m_caseDeadline,
                            fmt::format("the case ran longer than {0} s", m_options.caseSeconds));
    // The first part of the case runs at once, in this frame; a case without waits is finished
    // when this returns.
    Resume(0);
}

// Runs the case until it ends, fails or yields. The first two go through EndCase, which clears
// m_co; a yield sets the frame or time Advance waits for.
void ScriptTestRunner::Resume(int nargs) {
    int status = 0;
    // Names the coroutine to the interrupter for the length of the resume; both ways out take it
    // back, so no ended coroutine stays registered.
    Engine::Lua::LuaInterrupt::instance().SetRunning(m_co);
    try {
        status = lua_resume(m_co, nargs);
    } catch (const std::exception& e) {
        Engine::Lua::LuaInterrupt::instance().SetRunning(nullptr);
        EndCase(false, std::string("a native error escaped the case: ") + e.what());
        return;
    }
    Engine::Lua::LuaInterrupt::instance().SetRunning(nullptr);
    if (status == 0) {
        EndCase(true, {});
        return;
    }
    if (status != LUA_YIELD) {
        // The message is copied out of the coroutine's stack before EndCase lets go of the
        // coroutine.
        EndCase(false, ErrorText(m_co));
        return;
    }
    // A yield of the case's own (not through the waits) lets one frame pass.
    m_waitUntilFrame = Engine::Time::frameCount() + 1;
    m_waitUntilTime = 0;
    // The waits yield three values: token, kind and amount. Anything else keeps the one-frame wait
    // set above.
    if (lua_gettop(m_co) >= 3 && lua_touserdata(m_co, 1) == &kWaitToken) {
        const std::string kind = lua_tostring(m_co, 2) ? lua_tostring(m_co, 2) : "";
        const double amount = lua_tonumber(m_co, 3);
        if (kind == "frames") {
            const double until = Engine::Time::frameCount() + amount;
            // Converting a double beyond the int range is undefined, so huge waits are capped
            // below it. An amount of 0 gives the current frame, and Advance resumes the case
            // without leaving this update.
            m_waitUntilFrame = until > 2e9 ? 2000000000 : static_cast<int>(until);
        } else {
            m_waitUntilFrame = 0;
            m_waitUntilTime = Engine::Time::timeAsDouble() + amount;
        }
    }
    // Drops the yielded values, so they are not handed back to the case as results of its yield.
    lua_settop(m_co, 0);
}

// The one way a started case is counted. It must run while m_file and m_caseName still describe
// that case, which is why Advance moves on only afterwards.
void ScriptTestRunner::EndCase(bool ok, const std::string& message) {
    // First: once the deadline is gone the watchdog no longer speaks for this case.
    if (Engine::Player* player = Engine::Player::current()) player->ClearDeadline();
    if (ok) {
        ++m_passed;
    } else {
        Fail(Shown(m_file), m_caseName, message);
    }
    DropCase();
}

void ScriptTestRunner::DropCase() {
    // Gives up the hold on the coroutine, leaving it to Lua's collector. The reset reference and
    // pointer make a second call harmless.
    if (m_L && m_coRef != LUA_NOREF) luaL_unref(m_L, LUA_REGISTRYINDEX, m_coRef);
    m_coRef = LUA_NOREF;
    m_co = nullptr;
}

void ScriptTestRunner::OnDestroy() {
    // The state may be gone already (the program closes it first); then its references went with it.
    Hollin::LuaManager* manager = Hollin::LuaManager::IfMade();
    Engine::Lua::LuaState* state = manager ? manager->GetState() : nullptr;
    // References are valid only in the state that issued them, so a different lua_State is left
    // untouched.
    if (!m_L || !state || state->L() != m_L) return;
    DropCase();
    for (Case& c : m_cases)
        luaL_unref(m_L, LUA_REGISTRYINDEX, c.function);
    m_cases.clear();
}
