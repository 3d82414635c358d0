// The committed Lua API reference is what `hollin api` writes from the bindings of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line where the two texts differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(x, la));
        const bool hb = static_cast<bool>(std::getline(y, lb));
        if (!ha && !hb) return "";
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(line) + ": committed \"" + (ha ? la : "<end>") +
                   "\", generated \"" + (hb ? lb : "<end>") + "\"";
    }
}

TEST(ApiDocs, TheCommittedReferenceIsWhatHollinApiWrites) {
    const std::filesystem::path docs = std::filesystem::path(HOLLIN_FIXTURES) / ".." / ".." / "docs";
    Testing::TempDir dir;
    struct Form {
        const char* format;
        const char* file;
    };
    for (const Form f : {Form{"markdown", "api.md"}, Form{"luals", "hollin-api.lua"}}) {
        const std::filesystem::path out = dir.path() / f.file;
        Testing::ProgramResult r =
            Testing::RunProgram(HOLLIN_PLAYER, {"api", "--format", f.format, "--out", out});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        const std::string committed = ReadFile(docs / f.file);
        const std::string generated = ReadFile(out);
        EXPECT_FALSE(generated.empty());
        EXPECT_TRUE(committed == generated) << "docs/" << f.file << " is not what the bindings give ("
                                            << FirstDifference(committed, generated)
                                            << "); regenerate it with\n  build/bin/hollin api --format "
                                            << f.format << " --out docs/" << f.file;
    }
    // The language server learns the operators of the value types and the call form of the delegates.
    const std::string luals = ReadFile(dir.path() / "hollin-api.lua");
    EXPECT_NE(
        luals.find(
            "---@class UnityEngine.Vector3\n---@operator add(UnityEngine.Vector3): UnityEngine.Vector3\n"
            "---@operator sub(UnityEngine.Vector3): UnityEngine.Vector3\n"),
        std::string::npos);
    EXPECT_NE(luals.find("---@class MyEventHandler\n---@overload fun(arg1: function): MyEventHandler\n"),
              std::string::npos);
    // The modules require hands out are listed with their fields, read from the shell's own state.
    const std::string markdown = ReadFile(dir.path() / "api.md");
    EXPECT_NE(markdown.find("- `sproto.game` — "), std::string::npos);
    EXPECT_NE(markdown.find(": `devserver`, `load()`\n"), std::string::npos);
    EXPECT_EQ(markdown.find("- `string` — "), std::string::npos)
        << "the standard libraries are not modules here";
    // Without --out the reference goes to the standard output, and only the reference.
    Testing::ProgramResult r = Testing::RunProgram(HOLLIN_PLAYER, {"api", "--format", "markdown"});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.output == ReadFile(dir.path() / "api.md"));
}

TEST(ApiDocs, BadArgumentsAreUsageErrors) {
    for (const auto& args :
         {std::vector<std::string>{"api", "--format", "html"}, std::vector<std::string>{"api", "--bogus"},
          std::vector<std::string>{"api", "--out", "/nonexistent/dir/api.md"}}) {
        Testing::ProgramResult r = Testing::RunProgram(HOLLIN_PLAYER, args);
        EXPECT_NE(r.status, 0) << args.back();
        EXPECT_NE(r.output.find("hollin api: "), std::string::npos) << r.output;
    }
}

}  // namespace
