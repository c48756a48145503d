#pragma once

// SHA-1 (FIPS 180-1) and the fingerprints of the first bytes of log files.
// A log that was renamed, grew or was touched is recognised by the digest of
// its first bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Sha1Digest = std::array<std::uint8_t, 20>;

struct Sha1Context {
    std::uint32_t state[5];
    std::uint64_t bitCount;      // message length so far, in bits
    std::uint8_t buffer[64];     // the block being filled
    Sha1Digest digest;           // written by Sha1Final
};

// Sets the standard's initial state and an empty message.
void Sha1Init(Sha1Context& context);
// The compression function over one 64-byte block.
void Sha1Transform(std::uint32_t state[5], const std::uint8_t block[64]);
// Adds count bytes to the message.
void Sha1Update(std::size_t count, Sha1Context& context, const void* bytes);
// Pads the message, writes the digest (the big-endian form of the state) into
// context.digest and clears everything else of the context.
void Sha1Final(Sha1Context& context);

// The digest of a whole message in one call.
Sha1Digest Sha1Of(std::string_view bytes);
// Lower-case hexadecimal form of a digest (40 characters).
std::string Sha1ToHex(const Sha1Digest& digest);

// Largest number of bytes a fingerprint covers.
constexpr std::int64_t kMaxFingerprintBytes = 2048;

// Reads the first min(maxBytes, 2048) bytes of the file (fewer when the file
// is shorter) and gives their count and SHA-1 digest. Unless keepTrailingNul
// is set, NUL bytes at the end of what was read do not count (a plain log that
// is preallocated with zeros keeps its fingerprint as it fills). False when
// maxBytes <= 0, the file cannot be opened or a read fails; byteCount is then
// -1 and the digest all zeros.
bool GetFileFingerprint(std::int64_t maxBytes, int& byteCount, Sha1Digest& digest,
                        const std::string& path, bool keepTrailingNul);
