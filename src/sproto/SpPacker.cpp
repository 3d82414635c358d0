#include "sproto/SpPacker.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sproto/SpStreamCache.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

uint8_t SpPacker::NonZeroMask(const uint8_t* group) {
    uint64_t w;
    std::memcpy(&w, group, 8);
    // The high bit of each byte of t is set when that byte of w is not zero.
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    uint64_t t = (((w & low7) + low7) | w) & ~low7;
    // Gather the eight high bits into one byte (bit i from byte i).
    return static_cast<uint8_t>(((t >> 7) * 0x0102040810204080ULL) >> 56);
}

int SpPacker::PackSeg(const uint8_t* group, uint8_t* out) {
    const uint8_t header = NonZeroMask(group);
    out[0] = header;
    uint8_t* o = out + 1;
    for (int i = 0; i < 8; ++i) {
        *o = group[i];
        o += group[i] != 0;
    }
    return static_cast<int>(o - out);
}

int SpPacker::WriteFF(const uint8_t* src, int groups, uint8_t* out) {
    out[0] = 0xFF;
    out[1] = static_cast<uint8_t>(groups - 1);
    std::memcpy(out + 2, src, static_cast<size_t>(groups) * 8);
    return 2 + groups * 8;
}

namespace {

// The group loop of Pack: normal segments, and raw runs that are written once their length is known.
template <class Mask, class Seg>
inline uint8_t* PackLoop(const uint8_t* src, int groups, uint8_t* out, Mask mask, Seg seg) {
    int run = 0;
    const uint8_t* runSrc = nullptr;
    uint8_t* runOut = nullptr;
    for (int g = 0; g < groups; ++g) {
        const uint8_t* in = src + static_cast<size_t>(g) * 8;
        const unsigned m = mask(in);
        const int z = std::popcount(m);
        if (run > 0 && z >= 6) {
            if (++run == 256) {
                out = runOut + SpPacker::WriteFF(runSrc, run, runOut);
                run = 0;
            }
        } else if (z == 8) {
            run = 1;
            runSrc = in;
            runOut = out;
        } else {
            if (run > 0) {
                out = runOut + SpPacker::WriteFF(runSrc, run, runOut);
                run = 0;
            }
            out += seg(in, m, z, out);
        }
    }
    if (run > 0) out = runOut + SpPacker::WriteFF(runSrc, run, runOut);
    return out;
}

uint8_t* PackGroupsPortable(const uint8_t* src, int groups, uint8_t* out) {
    return PackLoop(
        src, groups, out, [](const uint8_t* in) -> unsigned { return SpPacker::NonZeroMask(in); },
        [](const uint8_t* in, unsigned, int, uint8_t* o) { return SpPacker::PackSeg(in, o); });
}

#if defined(__x86_64__)
// Shuffle tables: for a header byte, which input lane feeds each output lane (0x80: a zero).
struct ShuffleTables {
    alignas(16) uint8_t compress[256][16];
    alignas(16) uint8_t expand[256][16];
    ShuffleTables() {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int j = 0; j < 16; ++j)
                compress[m][j] = expand[m][j] = 0x80;
            for (int j = 0; j < 8; ++j) {
                if (m & (1 << j)) {
                    compress[m][k] = static_cast<uint8_t>(j);
                    expand[m][j] = static_cast<uint8_t>(k);
                    ++k;
                }
            }
        }
    }
};
const ShuffleTables& Tables() {
    static const ShuffleTables t;
    return t;
}

// The same loop as PackLoop, spelled out: helpers called from here must carry the same target.
__attribute__((target("ssse3,popcnt"))) uint8_t* PackGroupsSsse3(const uint8_t* src, int groups,
                                                                 uint8_t* out) {
    const ShuffleTables& t = Tables();
    const __m128i zero = _mm_setzero_si128();
    int run = 0;
    const uint8_t* runSrc = nullptr;
    uint8_t* runOut = nullptr;
    for (int g = 0; g < groups; ++g) {
        const uint8_t* in = src + static_cast<size_t>(g) * 8;
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        const unsigned m = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFu;
        const int z = __builtin_popcount(m);
        if (run > 0 && z >= 6) {
            if (++run == 256) {
                out = runOut + SpPacker::WriteFF(runSrc, run, runOut);
                run = 0;
            }
        } else if (z == 8) {
            run = 1;
            runSrc = in;
            runOut = out;
        } else {
            if (run > 0) {
                out = runOut + SpPacker::WriteFF(runSrc, run, runOut);
                run = 0;
            }
            out[0] = static_cast<uint8_t>(m);
            const __m128i packed =
                _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(t.compress[m])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 1), packed);
            out += z + 1;
        }
    }
    if (run > 0) out = runOut + SpPacker::WriteFF(runSrc, run, runOut);
    return out;
}

// HOLLIN_PORTABLE_PACKER=1 forces the portable code, to check it (and to rule the SIMD code out
// when looking into a fault) on machines that have SSSE3.
bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt") &&
                            !std::getenv("HOLLIN_PORTABLE_PACKER");
    return has;
}
#endif

int ExpandPortable(const uint8_t* in, uint8_t header, uint8_t* o) {
    int k = 0;
    for (int j = 0; j < 8; ++j) {
        const int bit = (header >> j) & 1;
        o[j] = bit ? in[k] : 0;
        k += bit;
    }
    return k;
}

}  // namespace

uint8_t* SpPacker::PackGroups(const uint8_t* src, int groups, uint8_t* out) {
#if defined(__x86_64__)
    if (HasSsse3()) return PackGroupsSsse3(src, groups, out);
#endif
    return PackGroupsPortable(src, groups, out);
}

bool SpPacker::Pack(SpStream* input, SpStream* output) {
    if (!input || !output) return false;
    const int n = input->Length();
    if (n < 0) return false;
    const int padded = (n + 7) & ~7;
    std::vector<uint8_t> copy;
    const uint8_t* src = input->Data() + input->Offset();
    if (padded != n) {
        if (static_cast<int64_t>(input->Offset()) + padded <= input->Capacity()) {
            // Room in the window: the zeros become part of the input's content.
            const int position = input->Position();
            input->Position(input->Tail());
            for (int i = n; i < padded; ++i)
                input->Write(static_cast<uint8_t>(0));
            input->Position(position);
            src = input->Data() + input->Offset();
        } else {
            copy.assign(static_cast<size_t>(padded), 0);
            std::memcpy(copy.data(), src, static_cast<size_t>(n));
            src = copy.data();
        }
    }
    const int groups = padded / 8;
    // The most a group can take: 10 bytes when it is a raw run of its own (and the wide stores of
    // the last normal segment may touch 16 bytes past its start).
    output->CanWrite(groups * 10 + 16);
    uint8_t* const base = output->Data();
    uint8_t* out = base + output->Position();

    out = PackGroups(src, groups, out);

    const int end = static_cast<int>(out - base);
    output->Position(end);
    output->PositionAdd(0);
    output->CutTailToPosition();
    return !output->IsOverflow();
}

std::shared_ptr<SpStream> SpPacker::Pack(SpStream* input) {
    if (!input) return nullptr;
    auto out = std::make_shared<SpStream>(SpStream::DEFAULT_SIZE);
    return Pack(input, out.get()) ? out : nullptr;
}

namespace {

// Unpacks segments while the output has room for the largest one (a 256-group run); answers 0 at the
// end of the input, 1 when the output needs room, -1 when the input ends inside a segment.
constexpr int kMaxSegment = 256 * 8;

// Copies the raw run whose 0xFF header is at src[i]; false when the input ends inside it.
inline bool CopyRawRun(const uint8_t* src, int n, int& i, uint8_t* base, int& pos) {
    if (n - i - 1 < 9) return false;
    const int bytes = (src[i + 1] + 1) * 8;
    if (n - i - 2 < bytes) return false;
    std::memcpy(base + pos, src + i + 2, static_cast<size_t>(bytes));
    pos += bytes;
    i += 2 + bytes;
    return true;
}

template <class Expand>
inline int UnpackLoop(const uint8_t* src, int n, int& i, uint8_t* base, int& pos, int room, Expand expand) {
    while (i < n) {
        if (room - pos < kMaxSegment) return 1;
        const uint8_t header = src[i];
        if (header == 0xFF) {
            if (!CopyRawRun(src, n, i, base, pos)) return -1;
            continue;
        }
        ++i;
        uint8_t* o = base + pos;
        if (n - i >= 8) {
            i += expand(src + i, header, o);
        } else {
            const int count = std::popcount(header);
            if (n - i < count) return -1;
            int k = 0;
            for (int j = 0; j < 8; ++j)
                o[j] = (header >> j) & 1 ? src[i + k++] : 0;
            i += count;
        }
        pos += 8;
    }
    return 0;
}

#if defined(__x86_64__)
__attribute__((target("ssse3,popcnt"))) int UnpackSsse3(const uint8_t* src, int n, int& i, uint8_t* base,
                                                        int& pos, int room) {
    const ShuffleTables& t = Tables();
    while (i < n) {
        if (room - pos < kMaxSegment) return 1;
        const uint8_t header = src[i];
        if (header == 0xFF) {
            if (!CopyRawRun(src, n, i, base, pos)) return -1;
            continue;
        }
        ++i;
        uint8_t* o = base + pos;
        if (n - i >= 8) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
            const __m128i r =
                _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(t.expand[header])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), r);
            i += __builtin_popcount(header);
        } else {
            const int count = __builtin_popcount(header);
            if (n - i < count) return -1;
            int k = 0;
            for (int j = 0; j < 8; ++j)
                o[j] = (header >> j) & 1 ? src[i + k++] : 0;
            i += count;
        }
        pos += 8;
    }
    return 0;
}
#endif

}  // namespace

bool SpPacker::Unpack(SpStream* input, SpStream* output) {
    if (!input || !output) return false;
    const uint8_t* src = input->Data() + input->Offset();
    const int n = input->Length();
    int i = 0;
    int pos = output->Position();
    int status = 1;
    while (status == 1) {
        const int room = output->Capacity();
        if (room - pos < kMaxSegment) {
            // Room for the largest segment, and about what the rest of the input will need.
            output->Position(pos);
            const int64_t rest = static_cast<int64_t>(n - i) * 2;
            output->CanWrite(
                static_cast<int>(std::min<int64_t>(std::max<int64_t>(rest, kMaxSegment), INT32_MAX / 2)));
            continue;
        }
#if defined(__x86_64__)
        if (HasSsse3()) {
            status = UnpackSsse3(src, n, i, output->Data(), pos, room);
            continue;
        }
#endif
        status = UnpackLoop(src, n, i, output->Data(), pos, room, ExpandPortable);
    }
    output->Position(pos);
    output->PositionAdd(0);
    return status == 0 && !output->IsOverflow();
}

std::shared_ptr<SpStream> SpPacker::Unpack(SpStream* input) {
    if (!input) return nullptr;
    std::shared_ptr<SpStream> out = SpStreamCache::Get();
    if (!Unpack(input, out.get())) {
        SpStreamCache::Collect(std::move(out));
        return nullptr;
    }
    return out;
}
