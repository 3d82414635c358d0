/*
 * Checks that failures from different parts of the project share one base class. A table holds an
 * action that must fail for each part, and a single loop runs them, catches Engine::Error and
 * compares the concrete type, the component and the full text.
 */
#include "engine/core/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/CompositeFormat.h"
#include "engine/core/Player.h"
#include "engine/fs/Files.h"
#include "engine/http/Http.h"
#include "hotupdate/UpdateInfo.h"
#include "luahost/ByteBuffer.h"
#include "net/RSADERParser.h"
#include "platform/AccountSdk.h"
#include "sproto/SpErrors.h"
#include "sproto/SpStream.h"

namespace {

// Tells whether the caught error is a T; the pointer form of dynamic_cast answers null on a
// mismatch, where the reference form would throw.
template <class T>
bool Is(const Engine::Error& e) {
    return dynamic_cast<const T*>(&e) != nullptr;
}

// Each part's own failure, raised by the part itself: one catch of the project's base takes it, with
// the part named and the text the part wrote.
TEST(ProjectErrors, OneCatchTakesEveryPartsErrorWithItsTextUnchanged) {
    struct Case {
        // The type check is kept as a pointer to one instance of Is, so rows with different error
        // types fit one table.
        const char* what;
        std::function<void()> raise;
        bool (*is)(const Engine::Error&);
        const char* component;
        std::string text;
    };
    // The inputs are ones that must fail: ReadInt on an empty buffer wants 4 bytes and has 0. The
    // platform row throws its error itself, so it covers the type and text but no SDK call.
    const std::vector<Case> cases = {
        {"start-up",
         [] {
             std::vector<std::string> args{"--data"};
             Engine::PlayerOptions::FromArgs(args);
         },
         Is<Engine::StartupError>, "startup", "--data needs a folder"},
        {"files", [] { Engine::Files::ReadFile("/nonexistent-hollin/a.txt"); }, Is<Engine::Files::FileError>,
         "fs", "cannot open /nonexistent-hollin/a.txt: No such file or directory"},
        {"http", [] { Engine::CheckHttpUrl("ftp://example.com/a"); }, Is<Engine::HttpUrlError>, "http",
         "unsupported address \"ftp://example.com/a\": only http and https are fetched"},
        {"sproto", [] { SpStream(-1); }, Is<SpStreamError>, "sproto",
         "SpStream:Error: negative capacity: -1"},
        {"net", [] { RSADERParser::ParsePublicKey(std::vector<uint8_t>{}); }, Is<DERError>, "net",
         "DER: data ends inside an element"},
        {"config", [] { Composite::Format("{0", {}); }, Is<Composite::FormatError>, "config",
         "Input string was not in a correct format."},
        {"hotupdate", [] { ParseUpdateList("{}"); }, Is<UpdateListError>, "hotupdate",
         "the update list is not an array"},
        {"luahost", [] { Hollin::ByteBuffer(std::vector<std::uint8_t>{}).ReadInt(); },
         Is<Hollin::ByteBufferError>, "luahost",
         "ByteBuffer: read past the end of the data (4 bytes wanted, 0 left)"},
        {"platform", [] { throw AccountSdkError(7, "denied"); }, Is<AccountSdkError>, "platform",
         "account error 7: denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            // Reached only when the action returns; an exception outside Engine::Error passes this
            // catch and fails the test too.
            ADD_FAILURE() << "nothing raised";
        } catch (const Engine::Error& e) {
            EXPECT_TRUE(c.is(e));
            EXPECT_EQ(e.component(), c.component);
            EXPECT_EQ(e.what(), c.text);
        }
    }
}

}  // namespace
