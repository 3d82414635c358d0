// Packed envelopes: Dispatch gives a result or none, or raises the envelope error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Debug.h"
#include "sproto/SpRpc.h"

namespace {
// One SpRpc, built from these two schemas on the first call, serves every input. Each input's
// bytes are dispatched as a packed envelope, and a request that decodes is answered at once, so
// decoding and response encoding both run on arbitrary data.
const char* kS2C = R"(.package {
    type 0 : integer
    session 1 : integer
}
push 2 {
    request {
        text 0 : string
        list 1 : *integer
    }
}
)";
const char* kC2S = R"(sayhello 1 {
    request {
        what 0 : string
    }
    response {
        error_code 0 : integer
        msg 1 : string
    }
}
)";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    static std::shared_ptr<SpRpc> rpc = [] {
        auto r = SpRpc::Create(kS2C, "package");
        r->Attach(kC2S);
        return r;
    }();
    // Outstanding sessions 1..4 so that responses find a protocol.
    for (int s = 1; s <= 4; ++s)
        rpc->AddSession(s, nullptr, 1);
    SpStream in(std::vector<uint8_t>(data, data + size), 0, static_cast<int>(size), static_cast<int>(size));
    try {
        auto result = rpc->Dispatch(&in);
        // The request's own decoded argument doubles as the response body, although sayhello's
        // request declares what and its response declares error_code and msg. Dispatch may also
        // give no result, hence the null test.
        if (result && result->Op == SpRpcOp::Request) rpc->Response(result->Session, result->Arg.get());
    } catch (const SpRpcError&) {
    } catch (const SpStreamError&) {
    }
    return 0;
}
