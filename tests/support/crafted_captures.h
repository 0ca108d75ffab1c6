// Capture files built field by field, for the tests and benchmarks of the capture readers:
// pcap headers and records, pcapng blocks, in either byte order, with every field a reader
// must get right and any a hostile file could get wrong. Header only, so the benchmarks use
// it without the tests' libraries.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace crafted {

using Bytes = std::vector<uint8_t>;

// Little- or big-endian fields, appended.
class Writer {
  public:
    explicit Writer(bool big) : m_big(big) {}
    Writer& U8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    Writer& U16(uint16_t v) {
        return m_big ? U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v))
                     : U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
    }
    Writer& U32(uint32_t v) {
        return m_big ? U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v))
                     : U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
    }
    Writer& U64(uint64_t v) {
        return m_big ? U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v))
                     : U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    }
    Writer& Raw(const Bytes& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    Writer& Pad() {
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }

  private:
    bool m_big;
    Bytes m_bytes;
};

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// `part` appended to `to` in place, or `times` over (bombs of millions of blocks).
inline void Append(Bytes& to, const Bytes& part) { to.insert(to.end(), part.begin(), part.end()); }
inline void Repeat(Bytes& to, const Bytes& part, std::size_t times) {
    to.reserve(to.size() + part.size() * times);
    for (std::size_t i = 0; i < times; ++i) Append(to, part);
}

// pcapng blocks: the body goes between the type and length and the trailing length.
inline Bytes Block(bool big, uint32_t type, const Bytes& body) {
    const auto length = static_cast<uint32_t>(body.size() + 12);
    Writer w(big);
    w.U32(type).U32(length).Raw(body).U32(length);
    return w.bytes();
}
inline Bytes SectionHeader(bool big) {
    Writer w(big);
    w.U32(0x1A2B3C4D).U16(1).U16(0).U64(~uint64_t{0});
    return Block(big, 0x0A0D0D0A, w.bytes());
}
// `resolution` as if_tsresol carries it (9: nanoseconds, 0x80 | 10: 2^-10 s); -1: none, the
// default microseconds.
inline Bytes Interface(bool big, uint16_t linkType, int resolution = -1,
                       int64_t offsetSeconds = 0) {
    Writer w(big);
    w.U16(linkType).U16(0).U32(0);
    if (resolution >= 0) w.U16(9).U16(1).U8(static_cast<uint8_t>(resolution)).Pad();
    if (offsetSeconds != 0) w.U16(14).U16(8).U64(static_cast<uint64_t>(offsetSeconds));
    w.U16(0).U16(0);
    return Block(big, 1, w.bytes());
}
inline Bytes Enhanced(bool big, uint32_t interface, uint64_t ticks, const Bytes& data) {
    Writer w(big);
    w.U32(interface).U32(static_cast<uint32_t>(ticks >> 32)).U32(static_cast<uint32_t>(ticks));
    w.U32(static_cast<uint32_t>(data.size()))
        .U32(static_cast<uint32_t>(data.size()))
        .Raw(data)
        .Pad();
    return Block(big, 6, w.bytes());
}
inline Bytes Simple(bool big, const Bytes& data) {
    Writer w(big);
    w.U32(static_cast<uint32_t>(data.size())).Raw(data).Pad();
    return Block(big, 3, w.bytes());
}

inline Bytes PcapHeader(bool big, bool nano, uint32_t linkType, uint16_t version = 2) {
    Writer w(big);
    w.U32(nano ? 0xA1B23C4D : 0xA1B2C3D4)
        .U16(version)
        .U16(4)
        .U32(0)
        .U32(0)
        .U32(65535)
        .U32(linkType);
    return w.bytes();
}
inline Bytes PcapRecord(bool big, uint32_t seconds, uint32_t fraction, const Bytes& data,
                        uint32_t count = UINT32_MAX) {
    Writer w(big);
    const uint32_t n = count == UINT32_MAX ? static_cast<uint32_t>(data.size()) : count;
    w.U32(seconds).U32(fraction).U32(n).U32(n).Raw(data);
    return w.bytes();
}

// A pcapng of `sections` empty section headers, then one section of ours with `packets`
// packets of `data`, one a millisecond (nanosecond ticks from `firstNs`).
inline Bytes SectionBomb(std::size_t sections, int packets, const Bytes& data, uint64_t firstNs) {
    Bytes file;
    Repeat(file, SectionHeader(false), sections + 1);
    Append(file, Interface(false, 147, 9));
    for (int i = 0; i < packets; ++i)
        Append(file, Enhanced(false, 0, firstNs + uint64_t(i) * 1'000'000, data));
    return file;
}

// A pcapng of one section with `interfaces` interfaces of ours, then one packet of the last.
inline Bytes InterfaceBomb(std::size_t interfaces, const Bytes& data) {
    Bytes file = SectionHeader(false);
    Repeat(file, Interface(false, 147, 9), interfaces);
    Append(file, Enhanced(false, static_cast<uint32_t>(interfaces - 1), 1, data));
    return file;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace crafted
