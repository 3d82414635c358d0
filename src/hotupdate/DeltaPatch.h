#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Errors.h"

namespace Hollin {

// A delta patch turns one version of a file into the next: one zstd frame of the new file compressed
// with the old file as its prefix, so that every stretch the two share is a back reference into the
// old one (what `zstd --patch-from` writes). The frame states the new file's size.
class DeltaPatchError : public Engine::Error {
public:
    explicit DeltaPatchError(const std::string& message) : Engine::Error("delta", message) {}
};

// Files up to this size are patched; the window that covers old and new together stays within what
// zstd addresses.
inline constexpr std::uint64_t kMaxDeltaFileBytes = 1ull << 30;

// The patch that turns `from` into `to`. level: zstd's compression level (1 to 19).
std::vector<std::uint8_t> MakeDeltaPatch(std::span<const std::uint8_t> from, std::span<const std::uint8_t> to,
                                         int level = 9);

// `from` with the patch applied. The result must be exactly `size` bytes: a patch that states or
// decodes to another size, a frame that is cut short, corrupt or followed by more bytes, or one made
// against another old file is refused with DeltaPatchError, and no more than `size` bytes (plus zstd's
// own work memory) are ever allocated for it, whatever the patch claims.
std::vector<std::uint8_t> ApplyDeltaPatch(std::span<const std::uint8_t> from,
                                          std::span<const std::uint8_t> patch, std::uint64_t size);

}  // namespace Hollin
