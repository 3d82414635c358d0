#include "hotupdate/DeltaPatch.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Hollin {

namespace {

struct FreeCCtx {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeDCtx {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// The window both sides use: large enough to reach from the end of the new file back to the start of
// the old one.
int WindowLog(std::uint64_t fromSize, std::uint64_t toSize) {
    const std::uint64_t span = std::max<std::uint64_t>(fromSize + toSize, 1);
    // From zstd's smallest window up to its largest on 64-bit machines.
    int log = 10;
    while (log < 31 && (1ull << log) < span)
        ++log;
    return log;
}

void Check(std::size_t code, const char* what) {
    if (ZSTD_isError(code)) throw DeltaPatchError(std::string(what) + ": " + ZSTD_getErrorName(code));
}

}  // namespace

std::vector<std::uint8_t> MakeDeltaPatch(std::span<const std::uint8_t> from, std::span<const std::uint8_t> to,
                                         int level) {
    if (from.size() > kMaxDeltaFileBytes || to.size() > kMaxDeltaFileBytes)
        throw DeltaPatchError("a file over " + std::to_string(kMaxDeltaFileBytes >> 20) +
                              " MiB is not patched");
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> cctx(ZSTD_createCCtx());
    if (!cctx) throw DeltaPatchError("zstd cannot make a compression context");
    ZSTD_CCtx* c = cctx.get();
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, std::clamp(level, 1, ZSTD_maxCLevel())),
          "level");
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, WindowLog(from.size(), to.size())), "window");
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1), "long matching");
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1), "content size");
    Check(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1), "checksum");
    Check(ZSTD_CCtx_refPrefix(c, from.data(), from.size()), "prefix");
    std::vector<std::uint8_t> out(ZSTD_compressBound(to.size()));
    const std::size_t written = ZSTD_compress2(c, out.data(), out.size(), to.data(), to.size());
    Check(written, "compress");
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> ApplyDeltaPatch(std::span<const std::uint8_t> from,
                                          std::span<const std::uint8_t> patch, std::uint64_t size) {
    if (size > kMaxDeltaFileBytes) throw DeltaPatchError("the patched file would be over the limit");
    const unsigned long long stated = ZSTD_getFrameContentSize(patch.data(), patch.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR) throw DeltaPatchError("the patch is not a zstd frame");
    if (stated == ZSTD_CONTENTSIZE_UNKNOWN) throw DeltaPatchError("the patch does not state its size");
    if (stated != size)
        throw DeltaPatchError("the patch makes " + std::to_string(stated) + " bytes, not the " +
                              std::to_string(size) + " listed");
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> dctx(ZSTD_createDCtx());
    if (!dctx) throw DeltaPatchError("zstd cannot make a decompression context");
    ZSTD_DCtx* d = dctx.get();
    // The window a patch may ask for is the one its two files need, no more: a frame claiming a larger
    // one is refused before any of it is allocated.
    Check(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, WindowLog(from.size(), size)), "window");
    Check(ZSTD_DCtx_refPrefix(d, from.data(), from.size()), "prefix");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    ZSTD_inBuffer in{patch.data(), patch.size(), 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    // Once the listed size is written, one spare byte of room: a frame that makes more is seen, not cut.
    std::uint8_t spare = 0;
    bool onSpare = false;
    for (;;) {
        const std::size_t inBefore = in.pos;
        const std::size_t outBefore = o.pos;
        const std::size_t left = ZSTD_decompressStream(d, &o, &in);
        Check(left, "the patch does not apply");
        if (onSpare && o.pos > 0) throw DeltaPatchError("the patch makes more than the listed size");
        if (left == 0) break;
        if (in.pos == inBefore && o.pos == outBefore) {
            if (!onSpare && o.pos == o.size) {
                o = ZSTD_outBuffer{&spare, 1, 0};
                onSpare = true;
                continue;
            }
            throw DeltaPatchError("the patch is cut short");
        }
    }
    if (!onSpare && o.pos != o.size) throw DeltaPatchError("the patch makes fewer bytes than listed");
    if (in.pos != in.size) throw DeltaPatchError("the patch has bytes after its frame");
    return out;
}

}  // namespace Hollin
