#include "sproto/SpPacker.h"

#include <bit>
#include <cstring>
#include <vector>

#include "sproto/SpStreamCache.h"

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
    // The most a group can take: 10 bytes when it is a raw run of its own.
    output->CanWrite(groups * 10 + 2);
    uint8_t* const base = output->Data();
    uint8_t* out = base + output->Position();

    int run = 0;
    const uint8_t* runSrc = nullptr;
    uint8_t* runOut = nullptr;
    for (int g = 0; g < groups; ++g) {
        const uint8_t* in = src + static_cast<size_t>(g) * 8;
        const int z = std::popcount(NonZeroMask(in));
        if (run > 0 && z >= 6) {
            if (++run == 256) {
                out = runOut + WriteFF(runSrc, run, runOut);
                run = 0;
            }
        } else if (z == 8) {
            run = 1;
            runSrc = in;
            runOut = out;
        } else {
            if (run > 0) {
                out = runOut + WriteFF(runSrc, run, runOut);
                run = 0;
            }
            out += PackSeg(in, out);
        }
    }
    if (run > 0) out = runOut + WriteFF(runSrc, run, runOut);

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

bool SpPacker::Unpack(SpStream* input, SpStream* output) {
    if (!input || !output) return false;
    const uint8_t* src = input->Data() + input->Offset();
    const int n = input->Length();
    int i = 0;
    int pos = output->Position();
    uint8_t* base = output->Data();
    int room = output->Capacity();
    // Grows the output so that `need` more bytes fit at pos.
    auto reserve = [&](int need) {
        if (static_cast<int64_t>(pos) + need <= room) return;
        output->Position(pos);
        output->CanWrite(need > (n - i) * 2 ? need : (n - i) * 2);
        base = output->Data();
        room = output->Capacity();
    };
    bool ok = true;
    while (i < n) {
        const uint8_t header = src[i++];
        if (header == 0xFF) {
            if (n - i < 9) {
                ok = false;
                break;
            }
            const int bytes = (src[i] + 1) * 8;
            if (n - i - 1 < bytes) {
                ok = false;
                break;
            }
            reserve(bytes);
            std::memcpy(base + pos, src + i + 1, static_cast<size_t>(bytes));
            pos += bytes;
            i += 1 + bytes;
            continue;
        }
        reserve(8);
        uint8_t* o = base + pos;
        const int count = std::popcount(header);
        if (n - i < count) {
            ok = false;
            break;
        }
        if (n - i >= 8) {
            const uint8_t* in = src + i;
            int k = 0;
            for (int j = 0; j < 8; ++j) {
                const int bit = (header >> j) & 1;
                o[j] = bit ? in[k] : 0;
                k += bit;
            }
        } else {
            int k = 0;
            for (int j = 0; j < 8; ++j)
                o[j] = (header >> j) & 1 ? src[i + k++] : 0;
        }
        i += count;
        pos += 8;
    }
    output->Position(pos);
    output->PositionAdd(0);
    return ok && !output->IsOverflow();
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
