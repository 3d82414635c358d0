#pragma once

#include <cstdint>
#include <memory>

#include "sproto/SpStream.h"

// The zero-packing of encoded messages. Each group of 8 bytes becomes a header byte (bit i set when
// byte i is not zero) followed by its non-zero bytes; runs of groups without zeros (or with at most
// two, once a run is open) are copied raw after 0xFF and a count byte (groups - 1, up to 256 groups).
class SpPacker {
public:
    // Packs the input's content (window start to tail, padded with zeros to a multiple of 8) and
    // appends the result at the output's position.
    static bool Pack(SpStream* input, SpStream* output);
    static std::shared_ptr<SpStream> Pack(SpStream* input);
    // Unpacks the input's content at the output's position; false when the input ends inside a segment.
    static bool Unpack(SpStream* input, SpStream* output);
    // Into a stream from SpStreamCache, positioned after the content; nullptr when the input is truncated.
    static std::shared_ptr<SpStream> Unpack(SpStream* input);

    // Writes the normal segment of one group at out and answers its size (header + non-zero bytes).
    static int PackSeg(const uint8_t* group, uint8_t* out);
    // Writes a raw run of groups (1..256) read from src at out; answers the bytes written.
    static int WriteFF(const uint8_t* src, int groups, uint8_t* out);

    // Packs whole groups at out (room for 10 bytes a group and 16 more); answers the end of the output.
    static uint8_t* PackGroups(const uint8_t* src, int groups, uint8_t* out);

    // Bit i set when byte i of the group is not zero.
    static uint8_t NonZeroMask(const uint8_t* group);
};
