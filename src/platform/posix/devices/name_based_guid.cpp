/*
 * Makes a GUID from a namespace GUID and a name by hashing both with SHA-1 and packing the first
 * 16 digest bytes into the fields, and turns GUIDs into bytes. Two byte orders are in play:
 * hashing and comparison take the fields high byte first, while GuidBytes gives the first three
 * low byte first. Nothing is kept between calls.
 */
#include "platform/posix/devices/name_based_guid.h"

#include "platform/posix/devices/sha1.h"

#include <algorithm>

namespace posix {
namespace {

// The GUID's fields in network order, as the name-based scheme hashes and produces them.
std::array<std::uint8_t, 16> NetworkOrder(const GUID& g) {
    // Shifts, unlike a memory copy, give the same bytes on any host: Data1 0x00112233 becomes 00
    // 11 22 33.
    return {static_cast<std::uint8_t>(g.Data1 >> 24),
            static_cast<std::uint8_t>(g.Data1 >> 16),
            static_cast<std::uint8_t>(g.Data1 >> 8),
            static_cast<std::uint8_t>(g.Data1),
            static_cast<std::uint8_t>(g.Data2 >> 8),
            static_cast<std::uint8_t>(g.Data2),
            static_cast<std::uint8_t>(g.Data3 >> 8),
            static_cast<std::uint8_t>(g.Data3),
            g.Data4[0],
            g.Data4[1],
            g.Data4[2],
            g.Data4[3],
            g.Data4[4],
            g.Data4[5],
            g.Data4[6],
            g.Data4[7]};
}

}  // namespace

GUID NameBasedGuid(const GUID& nameSpace, const std::string_view* name, std::size_t count) {
    const std::array<std::uint8_t, 16> ns = NetworkOrder(nameSpace);
    // The namespace, then the name's pieces, hashed as one string without being joined.
    std::string_view pieces[kMaxNamePieces + 1];
    pieces[0] = std::string_view(reinterpret_cast<const char*>(ns.data()), ns.size());
    // Slot 0 holds the namespace, so piece i lands at i + 1; this bound and the min below must
    // agree, or Sha1 would be given unfilled slots.
    for (std::size_t i = 0; i < count && i < kMaxNamePieces; ++i) pieces[i + 1] = name[i];
    std::array<std::uint8_t, 20> d = Sha1(pieces, std::min(count, kMaxNamePieces) + 1);
    // The masks keep the remaining digest bits: 0xA7 becomes 0x57 here, and 0xC4 becomes 0x84 in
    // d[8].
    d[6] = static_cast<std::uint8_t>((d[6] & 0x0Fu) | 0x50u);  // version 5
    d[8] = static_cast<std::uint8_t>((d[8] & 0x3Fu) | 0x80u);  // RFC 4122 variant

    GUID g{};
    g.Data1 = static_cast<std::uint32_t>(d[0]) << 24 | static_cast<std::uint32_t>(d[1]) << 16 |
              static_cast<std::uint32_t>(d[2]) << 8 | d[3];
    g.Data2 = static_cast<std::uint16_t>(d[4] << 8 | d[5]);
    g.Data3 = static_cast<std::uint16_t>(d[6] << 8 | d[7]);
    // Bytes 8 to 15 complete the GUID; the digest's last four go unused.
    for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = d[8 + i];
    return g;
}

std::array<std::uint8_t, 16> GuidBytes(const GUID& g) {
    return {static_cast<std::uint8_t>(g.Data1),
            static_cast<std::uint8_t>(g.Data1 >> 8),
            static_cast<std::uint8_t>(g.Data1 >> 16),
            static_cast<std::uint8_t>(g.Data1 >> 24),
            static_cast<std::uint8_t>(g.Data2),
            static_cast<std::uint8_t>(g.Data2 >> 8),
            static_cast<std::uint8_t>(g.Data3),
            static_cast<std::uint8_t>(g.Data3 >> 8),
            g.Data4[0],
            g.Data4[1],
            g.Data4[2],
            g.Data4[3],
            g.Data4[4],
            g.Data4[5],
            g.Data4[6],
            g.Data4[7]};
}

bool SameGuid(const GUID& a, const GUID& b) { return NetworkOrder(a) == NetworkOrder(b); }

}  // namespace posix
