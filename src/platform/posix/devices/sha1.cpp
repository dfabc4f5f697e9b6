/*
 * Computes a SHA-1 digest over a list of pieces as if they were one string. Sha1 gathers bytes
 * into a 64-byte block and hands each full one to Compress, which mixes it into the five running
 * words; padding takes the same path, so the last block is compressed like the others. All state
 * is local to the call.
 */
#include "platform/posix/devices/sha1.h"

namespace posix {
namespace {

// n must lie between 1 and 31: at 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t Rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32u - n)); }

void Compress(std::array<std::uint32_t, 5>& h, const unsigned char* block) {
    std::uint32_t w[80];
    for (unsigned t = 0; t < 16; ++t) {
        w[t] = static_cast<std::uint32_t>(block[4 * t]) << 24 | static_cast<std::uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * t + 2]) << 8 | static_cast<std::uint32_t>(block[4 * t + 3]);
    }
    for (unsigned t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (unsigned t = 0; t < 80; ++t) {
        std::uint32_t f;
        std::uint32_t k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // Needs all five old values, so it comes before the shift down from e to b; the sum wraps
        // modulo 2^32, as SHA-1 requires.
        const std::uint32_t next = Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

std::array<std::uint8_t, 20> Sha1(const std::string_view* pieces, std::size_t count) {
    std::array<std::uint32_t, 5> h = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    unsigned char block[64];
    std::size_t filled = 0;
    std::uint64_t total = 0;
    const auto add = [&](const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            block[filled++] = data[i];
            if (filled == sizeof block) {
                Compress(h, block);
                filled = 0;
            }
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        add(reinterpret_cast<const unsigned char*>(pieces[i].data()), pieces[i].size());
        // Counted here and not in add, so the padding stays out of the length.
        total += pieces[i].size();
    }
    // The 0x80 marker, zeros up to the last 8 bytes of a block, and the length in bits.
    const unsigned char marker = 0x80;
    const unsigned char zero = 0;
    // A 3-byte message has 4 bytes filled after the marker and takes 52 zeros; a 60-byte one has
    // 61, so three zeros complete that block and 56 more start another.
    add(&marker, 1);
    while (filled != 56) add(&zero, 1);
    const std::uint64_t bits = total * 8u;
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((bits >> shift) & 0xFFu);
        // The eighth length byte fills the block, which runs the final Compress.
        add(&byte, 1);
    }

    std::array<std::uint8_t, 20> digest{};
    for (std::size_t i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace posix
