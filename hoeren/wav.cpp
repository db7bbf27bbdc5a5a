/*
 * Walks the file's chunks once, noting the format and the samples' bytes, and judges them only
 * afterwards. The order of the chunks therefore does not matter, and a file with several faults is
 * reported by the first check that fails: rate, channels, bits, then data.
 */
#include "hoeren/wav.hpp"

#include <fmt/format.h>

#include <cstring>
#include <optional>

namespace kelvo::hoeren {

namespace {

std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

DiktatFehler unbrauchbar(std::string text) {
    return {DiktatFehler::Art::AufnahmeUnbrauchbar, std::move(text)};
}

}  // namespace

std::expected<std::vector<float>, DiktatFehler> wav_lesen(std::span<const std::uint8_t> b) {
    const std::size_t L = b.size();
    // The length is tested first, since the comparisons read up to byte 11.
    if (L <= 11 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::unexpected(unbrauchbar("das ist keine WAV-Datei"));

    std::uint32_t rate = 0;
    std::uint16_t kanaele = 0, bits = 0;
    std::optional<std::span<const std::uint8_t>> daten;
    if (L >= 20) {
        std::size_t pos = 12;
        // The subtraction cannot wrap: pos starts at 12 with at least 20 bytes present and moves
        // on only while it stays below L.
        while (L - pos >= 8) {
            const std::uint8_t* kopf = b.data() + pos;
            const std::uint32_t groesse = u32(kopf + 4);
            const std::size_t anfang = pos + 8;
            // A size beyond the file takes what is there.
            const std::size_t ende = groesse > L - anfang ? L : anfang + groesse;
            const auto inhalt = b.subspan(anfang, ende - anfang);
            if (std::memcmp(kopf, "data", 4) == 0) {
                // A later "data" chunk replaces an earlier one.
                daten = inhalt;
            } else if (std::memcmp(kopf, "fmt ", 4) == 0 && inhalt.size() >= 16) {
                // These offsets reach byte 15, hence the 16 bytes asked for above. A shorter chunk
                // is passed over and leaves the rate at 0, which is then refused.
                kanaele = u16(inhalt.data() + 2);
                rate = u32(inhalt.data() + 4);
                bits = u16(inhalt.data() + 14);
            }
            // Odd chunks carry one pad byte; past the end the walk stops.
            const std::size_t weiter = ende + (groesse % 2);
            if (weiter >= L) break;
            pos = weiter;
        }
    }

    if (rate != kAbtastrate)
        return std::unexpected(
            unbrauchbar(fmt::format("sie hat {} Hz statt {} Hz", rate, kAbtastrate)));
    if (kanaele != 1)
        return std::unexpected(unbrauchbar(fmt::format("sie hat {} Kanäle statt einem", kanaele)));
    if (bits != 16)
        return std::unexpected(unbrauchbar(fmt::format("sie hat {} Bit statt 16", bits)));
    if (!daten || daten->empty())
        return std::unexpected(DiktatFehler{DiktatFehler::Art::AufnahmeLeer, {}});

    // Halving drops an odd last byte, so a single byte gives an empty result and not AufnahmeLeer.
    std::vector<float> proben(daten->size() / 2);
    // The cast to a signed type restores the sign: 0x8000 becomes -32768 and so -1.0, while the
    // largest value, 32767, stays just below 1.
    for (std::size_t i = 0; i < proben.size(); ++i)
        proben[i] =
            static_cast<float>(static_cast<std::int16_t>(u16(daten->data() + 2 * i))) / 32768.0f;
    return proben;
}

}  // namespace kelvo::hoeren
