/*
 * Builds a complete ZIP container in one pass over the entries: each adds its local header and
 * data to the output and, in parallel, its record to a separate central directory, which is
 * appended at the end with the closing record. Sizes, checksum and method are written twice and
 * have to agree in both places. Nothing checks for 16- or 32-bit overflow, so entry counts, name
 * lengths and sizes must fit their fields.
 */
#pragma once

// Packages for the tests, built in memory: stored or deflated entries, and
// the faults a hostile sender plants (a wrong checksum).

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::dokument::testdaten {

// The defaults give a deflated entry with a correct checksum, so a case names the flags only when
// it needs something else.
struct Eintrag {
    std::string name;
    std::string daten;
    bool packen = true;
    bool crc_falsch = false;
};

namespace detail {
// Writes the low byte first, as ZIP requires; 0x04034b50 therefore appears as 50 4B 03 04.
inline void u16(std::vector<std::uint8_t>& o, std::uint32_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void u32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    u16(o, v & 0xFFFF);
    u16(o, v >> 16);
}
inline std::string roh_deflate(std::string_view d) {
    z_stream s{};
    // Negative window bits make zlib emit raw deflate data without its own header and trailer,
    // which is the form a ZIP entry holds.
    deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so a single call with Z_FINISH completes the
    // stream; afterwards the string is cut to the bytes written.
    std::string out(deflateBound(&s, static_cast<uLong>(d.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
    s.avail_in = static_cast<uInt>(d.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}
}  // namespace detail

inline std::vector<std::uint8_t> zip_bauen(const std::vector<Eintrag>& eintraege) {
    using detail::u16;
    using detail::u32;
    std::vector<std::uint8_t> o;
    std::vector<std::uint8_t> verzeichnis;
    for (const auto& e : eintraege) {
        // The checksum covers the unpacked data, whether or not the entry is deflated.
        auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.daten.data()), static_cast<uInt>(e.daten.size())));
        // Flipping one bit is enough for a mismatch, and the wrong value goes into both headers,
        // so they still agree with each other.
        if (e.crc_falsch) crc ^= 1;
        const auto gepackt = e.packen ? detail::roh_deflate(e.daten) : e.daten;
        const auto methode = e.packen ? 8u : 0u;
        // Taken before the local header is written, because the directory record must point at the
        // start of that header.
        const auto versatz = static_cast<std::uint32_t>(o.size());
        u32(o, 0x04034b50);
        u16(o, 20), u16(o, 0), u16(o, methode), u16(o, 0), u16(o, 0x21);
        u32(o, crc), u32(o, static_cast<std::uint32_t>(gepackt.size()));
        u32(o, static_cast<std::uint32_t>(e.daten.size()));
        u16(o, static_cast<std::uint32_t>(e.name.size())), u16(o, 0);
        o.insert(o.end(), e.name.begin(), e.name.end());
        o.insert(o.end(), gepackt.begin(), gepackt.end());
        auto& v = verzeichnis;
        u32(v, 0x02014b50);
        u16(v, 20), u16(v, 20), u16(v, 0), u16(v, methode), u16(v, 0), u16(v, 0x21);
        u32(v, crc), u32(v, static_cast<std::uint32_t>(gepackt.size()));
        u32(v, static_cast<std::uint32_t>(e.daten.size()));
        u16(v, static_cast<std::uint32_t>(e.name.size())), u16(v, 0), u16(v, 0), u16(v, 0),
            u16(v, 0);
        u32(v, 0), u32(v, versatz);
        v.insert(v.end(), e.name.begin(), e.name.end());
    }
    // The directory starts where the last entry ends; the closing record stores this offset
    // together with the directory's size.
    const auto anfang = static_cast<std::uint32_t>(o.size());
    o.insert(o.end(), verzeichnis.begin(), verzeichnis.end());
    u32(o, 0x06054b50);
    u16(o, 0), u16(o, 0);
    u16(o, static_cast<std::uint32_t>(eintraege.size())),
        u16(o, static_cast<std::uint32_t>(eintraege.size()));
    u32(o, static_cast<std::uint32_t>(verzeichnis.size())), u32(o, anfang), u16(o, 0);
    return o;
}

// A Word package around the body XML of word/document.xml.
inline std::vector<std::uint8_t> docx_bauen(std::string_view koerper,
                                            std::vector<Eintrag> weitere = {}) {
    std::vector<Eintrag> e{
        {"[Content_Types].xml", "<Types/>"},
        {"word/document.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                     "2006/main\"><w:body>") +
             std::string(koerper) + "</w:body></w:document>"}};
    // Extra entries follow the two fixed ones; a repeated name is not replaced but written a
    // second time.
    for (auto& w : weitere) e.push_back(std::move(w));
    return zip_bauen(e);
}

}  // namespace kelvo::dokument::testdaten
