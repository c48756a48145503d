/*
 * Computes SHA-1 digests in a streaming way and uses them to fingerprint the start of a file. A
 * context must go through Sha1Init, any number of Sha1Update calls and then Sha1Final; input is
 * gathered into 64-byte blocks, and each full block is mixed into the five state words. Sha1Final
 * pads through the same update path and clears the state, so a context needs Sha1Init again before
 * its next message.
 */
#include "foundation/Sha1.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// bits must be 1 to 31, since shifting a 32-bit value by 32 is undefined; the callers use 1, 5 and
// 30.
inline std::uint32_t Rotl(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

void Sha1Init(Sha1Context& context)
{
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    context.state[4] = 0xC3D2E1F0u;
    context.bitCount = 0;
    std::memset(context.buffer, 0, sizeof context.buffer);
    context.digest.fill(0);
}

void Sha1Transform(std::uint32_t state[5], const std::uint8_t block[64])
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        // Words are read big-endian. The casts come before the shifts because a byte would
        // otherwise be promoted to signed int, which a shift by 24 can overflow.
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    }
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            // Chooses bit by bit: c where b has a 1, d where b has a 0.
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            // Majority: a result bit is 1 when at least two of b, c and d have it set.
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    // The working values are added to the old state, not stored over it, which chains each block
    // to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1Update(std::size_t count, Sha1Context& context, const void* bytes)
{
    // Returning early also keeps a null pointer with count 0, as from an empty string_view, away
    // from memcpy.
    if (count == 0)
        return;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // The fill level of the buffer is not stored but derived from the bit count, so it must be
    // taken before the count is raised.
    std::size_t used = std::size_t((context.bitCount >> 3) & 63);
    context.bitCount += std::uint64_t(count) << 3;

    if (used != 0) {
        // With 60 bytes waiting and 10 arriving, room is 4: those complete the block, and the
        // other 6 start the next one. A count equal to room is processed at once, so the buffer is
        // never left full.
        const std::size_t room = 64 - used;
        if (count < room) {
            std::memcpy(context.buffer + used, in, count);
            return;
        }
        std::memcpy(context.buffer + used, in, room);
        Sha1Transform(context.state, context.buffer);
        in += room;
        count -= room;
    }
    while (count >= 64) {
        Sha1Transform(context.state, in);
        in += 64;
        count -= 64;
    }
    if (count != 0)
        std::memcpy(context.buffer, in, count);
}

void Sha1Final(Sha1Context& context)
{
    // Saved first because the padding below goes through Sha1Update, which raises
    // context.bitCount.
    const std::uint64_t bitCount = context.bitCount;
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = std::uint8_t(bitCount >> (56 - 8 * i));

    static const std::uint8_t padding[64] = {0x80};
    const std::size_t used = std::size_t((bitCount >> 3) & 63);
    // Leaves exactly 8 bytes of a block for the length: 3 used bytes take 53 of padding, while 60
    // take 60 and spill into a second block. The largest case, 56 used, needs 64, the size of the
    // padding array.
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    Sha1Update(padLength, context, padding);
    Sha1Update(8, context, lengthBytes);

    for (int i = 0; i < 20; ++i)
        context.digest[i] = std::uint8_t(context.state[i / 4] >> (24 - 8 * (i % 4)));

    std::memset(context.state, 0, sizeof context.state);
    std::memset(context.buffer, 0, sizeof context.buffer);
    context.bitCount = 0;
}

Sha1Digest Sha1Of(std::string_view bytes)
{
    Sha1Context context;
    Sha1Init(context);
    Sha1Update(bytes.size(), context, bytes.data());
    Sha1Final(context);
    return context.digest;
}

std::string Sha1ToHex(const Sha1Digest& digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(40);
    for (std::uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

bool GetFileFingerprint(std::int64_t maxBytes, int& byteCount, Sha1Digest& digest,
                        const std::string& path, bool keepTrailingNul)
{
    // Set before the first return so that every failure path leaves the same results.
    byteCount = -1;
    digest.fill(0);
    if (maxBytes <= 0)
        return false;

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    std::uint8_t buffer[kMaxFingerprintBytes];
    const std::size_t wanted = std::size_t(maxBytes < kMaxFingerprintBytes ? maxBytes : kMaxFingerprintBytes);
    std::size_t have = 0;
    bool failed = false;
    // A single read may return fewer bytes than asked (pipes, network file
    // systems); keep reading until the bytes are there or the file ends.
    while (have < wanted) {
        const ssize_t got = ::read(fd, buffer + have, wanted - have);
        if (got > 0) {
            have += std::size_t(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed)
        return false;

    if (!keepTrailingNul) {
        // A file whose bytes read are all NUL ends at 0 here; that still succeeds, with the digest
        // of the empty message.
        while (have > 0 && buffer[have - 1] == 0)
            --have;
    }

    Sha1Context context;
    Sha1Init(context);
    Sha1Update(have, context, buffer);
    Sha1Final(context);
    digest = context.digest;
    byteCount = int(have);
    return true;
}
