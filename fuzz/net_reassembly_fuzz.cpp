// Received bytes in arbitrary chunks: the frame reader hands over exactly the frames a plain reading
// of the byte sequence finds, stops at a frame too large for its buffer, and every frame then goes
// through the envelope without reading outside it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/Debug.h"
#include "net/FrameReader.h"
#include "net/NetError.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpRpc.h"

namespace {

struct Expected {
    std::vector<std::vector<uint8_t>> frames;
    bool oversized = false;
};

Expected Read(const std::vector<uint8_t>& wire) {
    Expected e;
    std::size_t at = 0;
    while (wire.size() - at >= 2) {
        const std::size_t length = wire[at] * 256u + wire[at + 1];
        if (length + 2 > FrameReader::kBufferSize) {
            e.oversized = true;
            break;
        }
        if (wire.size() - at < 2 + length) break;
        e.frames.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at + 2),
                              wire.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    const std::shared_ptr<SpRpc> rpc = [] {
        auto r = SpRpc::Create(s2c::sproto, "package");
        r->Attach(c2s::sproto);
        return r;
    }();
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> chunks;
    const int count = in.ConsumeIntegralInRange<int>(1, 16);
    for (int i = 0; i < count; ++i)
        chunks.push_back(in.ConsumeIntegralInRange<std::size_t>(1, 9000));
    // Some passes write straight into the free tail, as a receive does, instead of feeding a copy.
    const bool direct = in.ConsumeBool();
    const std::vector<uint8_t> wire = in.ConsumeRemainingBytes<uint8_t>();

    std::vector<std::shared_ptr<SpStream>> frames;
    FrameReader reader([&frames](std::shared_ptr<SpStream> s) { frames.push_back(std::move(s)); });
    std::size_t at = 0, next = 0;
    bool failed = false;
    while (at < wire.size() && !failed) {
        const std::size_t want = std::min(chunks[next++ % chunks.size()], wire.size() - at);
        // The buffer can always take the rest of a frame that fits it.
        if (reader.room() == 0) std::abort();
        std::size_t taken = std::min(want, reader.room());
        try {
            if (direct) {
                std::copy_n(wire.data() + at, taken, reader.tail());
                reader.Commit(taken);
            } else {
                taken = reader.Feed(wire.data() + at, want);
            }
        } catch (const NetError&) {
            failed = true;
        }
        if (!failed && reader.buffered() >= FrameReader::kBufferSize) std::abort();
        at += taken;
    }

    const Expected expected = Read(wire);
    if (failed != expected.oversized || frames.size() != expected.frames.size()) std::abort();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const SpStream& s = *frames[i];
        if (s.Position() != 0 || static_cast<std::size_t>(s.Length()) != expected.frames[i].size())
            std::abort();
        if (!std::equal(expected.frames[i].begin(), expected.frames[i].end(), s.Data())) std::abort();
        try {
            rpc->Dispatch(frames[i].get());
        } catch (const std::exception&) {
            // Undecodable bodies are the connection's to log and drop.
        }
    }
    return 0;
}
