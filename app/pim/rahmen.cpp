/*
 * Settles which account and provider a PIM operation works with, and makes and recognises the ids
 * of items kept only on this computer. The account functions fall back from the given account to
 * the core's main one, and for local writes to the one the store remembers. Ids join a prefix, the
 * time and a mixed per-thread counter; the recogniser checks that same shape, so the two must
 * change together.
 */
#include "app/pim/rahmen.hpp"

#include <array>
#include <random>

#include "app/laufzeit/kontowahl.hpp"
#include "platform/zufall.hpp"

namespace kelvo::app {

AppResult<std::string> pim_konto(Kern& kern, std::optional<std::string_view> konto) {
    auto k = konto_oder_standard(konto, kern.hauptkonto);
    if (!k.empty()) return k;
    // While the remembered main account's provider could not be opened, the
    // views still read its items; a write must land under the same account.
    auto gemerkt = hauptkonto_oder_leer(kern.haupt.speicher);
    // A failed read is reported as itself; only a successful but empty answer means that no
    // mailbox is set up.
    if (!gemerkt) return std::unexpected(std::move(gemerkt.error()));
    if (gemerkt->empty())
        return std::unexpected(AppError::ungueltig(
            "Es ist kein Postfach eingerichtet — ohne eines lässt sich hier nichts ablegen."));
    return std::move(*gemerkt);
}

// The provider is looked up first, so an unknown account ends in that error and never in a
// `Zugang` without a provider.
AppResult<Zugang> zugang_fuer(Kern& kern, std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    return Zugang{konto_oder_standard(konto, kern.hauptkonto), *anbieter};
}

// A failed lookup and a missing capability both give null, so the caller cannot tell them apart
// and the reason is dropped.
core::Backend* anbieter_wenn_faehig(Kern& kern, std::optional<std::string_view> konto,
                                    bool core::Faehigkeiten::*faehigkeit) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter || !((*anbieter)->capabilities().*faehigkeit)) return nullptr;
    return *anbieter;
}

bool beim_anbieter_unbekannt(const core::BackendError& fehler) {
    return fehler.kind == core::BackendError::Kind::NotFound;
}

namespace {

std::uint64_t mischen(std::uint64_t x) {
    // splitmix64's finaliser: a bijection, so distinct inputs give distinct ids.
    x += 0x9e3779b97f4a7c15ULL;
    // Xor with a right shift and multiplication by an odd number can both be undone modulo 2^64,
    // which is what keeps the mapping one to one.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

struct Schluessel {
    std::uint64_t k0 = 0, k1 = 0;
    Schluessel() {
        std::array<std::uint8_t, 16> b{};
        if (!platform::zufall_fuellen(b)) {
            std::random_device r;
            for (auto& x : b) x = static_cast<std::uint8_t>(r());
        }
        // Bytes 0 to 7 fill `k0` and 8 to 15 fill `k1`, the first byte ending up highest.
        for (int i = 0; i < 8; ++i) {
            k0 = (k0 << 8) | b[i];
            k1 = (k1 << 8) | b[8 + i];
        }
    }
};

bool ist_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Empty text is refused, which is why "a-1" and "a1-" do not count as local ids.
bool nur_hex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!ist_hex(c)) return false;
    }
    return true;
}

// The loop runs at least once, so 0 gives "0". Padding only lengthens: 0x1a with 8 gives
// "0000001a", and longer values are not cut.
std::string hex(std::uint64_t wert, std::size_t mindestens) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus;
    do {
        aus.insert(aus.begin(), ziffern[wert & 0xf]);
        wert >>= 4;
    } while (wert != 0);
    if (aus.size() < mindestens) aus.insert(0, mindestens - aus.size(), '0');
    return aus;
}

}  // namespace

std::string lokale_kennung_bilden(std::string_view praefix, std::uint64_t zeit) {
    // Each thread draws its key once; the first word moves on with every id,
    // so two ids of one millisecond never meet.
    thread_local Schluessel schluessel;
    // Within one thread and for equal `zeit`, only `k0` changes; the xors and the mixing keep
    // different inputs apart, so the results differ.
    const auto zufall = mischen((schluessel.k0++) ^ mischen(zeit)) ^ schluessel.k1;
    return std::string(praefix) + hex(zeit, 1) + "-" + hex(zufall, 8);
}

bool ist_lokale_kennung(std::string_view praefix, std::string_view id) {
    if (!id.starts_with(praefix)) return false;
    const auto rest = id.substr(praefix.size());
    const auto strich = rest.find('-');
    if (strich == std::string_view::npos) return false;
    // The split is at the first dash, so a second one lands in the right part and fails the hex
    // test. Upper-case digits pass, although `hex` writes lower case.
    return nur_hex(rest.substr(0, strich)) && nur_hex(rest.substr(strich + 1));
}

}  // namespace kelvo::app
