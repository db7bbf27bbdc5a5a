#include "app/werkzeugruf/werkzeugtabelle.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "app/werkzeuge/dateien.hpp"
#include "app/werkzeuge/mail_lesen.hpp"
#include "app/werkzeuge/mail_schreiben.hpp"
#include "app/werkzeuge/pim_lesen.hpp"
#include "app/werkzeuge/pim_schreiben.hpp"
#include "app/werkzeuge/planung.hpp"
#include "app/werkzeuge/quarantaene.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

constexpr std::array<std::string_view, 13> recht_namen = {
    "quarantaene-lesen", "quarantaene-schreiben", "mail-lesen",     "mail-schreiben",
    "kalender-lesen",    "kalender-schreiben",    "kontakte-lesen", "kontakte-schreiben",
    "aufgaben-lesen",    "aufgaben-schreiben",    "notizen-lesen",  "notizen-schreiben",
    "dateien-lesen",
};

constexpr std::array<std::string_view, 13> recht_beschreibungen = {
    "Die Quarantäne des freigegebenen Postfachs lesen.",
    "Quarantäne-Nachrichten als Spam melden oder deren Absender blockieren.",
    "Deine Nachrichten lesen — Betreff, Text, Absender, Anhänge und Ordner.",
    "Nachrichten verfassen, senden, verschieben und löschen. Senden geht nach aussen.",
    "Deine Termine lesen, mit Zeit, Ort und Teilnehmenden.",
    "Termine anlegen, ändern und absagen. Einladungen gehen an die Teilnehmenden.",
    "Dein Adressbuch lesen — Namen, Adressen, Rufnummern.",
    "Kontakte anlegen, ändern und löschen.",
    "Deine Aufgaben lesen, mit Fälligkeit und Stand.",
    "Aufgaben anlegen, ändern, abhaken und löschen.",
    "Deine Notizen lesen.",
    "Notizen anlegen, ändern und löschen.",
    "Ordner und Dokumente auf diesem Rechner lesen — nur lesen, nichts ändern.",
};

}  // namespace

std::string_view recht_beschreibung(Werkzeugrecht r) {
    return recht_beschreibungen[static_cast<std::size_t>(r)];
}

std::string_view recht_name(Werkzeugrecht r) { return recht_namen[static_cast<std::size_t>(r)]; }

std::optional<Werkzeugrecht> recht_aus_name(std::string_view name) {
    auto it = std::find(recht_namen.begin(), recht_namen.end(), name);
    if (it == recht_namen.end()) return std::nullopt;
    return static_cast<Werkzeugrecht>(it - recht_namen.begin());
}

Mailschreiben mailschreibart(std::string_view name) {
    const auto* w = kern_werkzeugdefinition_finden(name);
    return w ? w->mailschreiben : Mailschreiben::Keine;
}

std::vector<const KernWerkzeug*> werkzeuge_mit_rechten(std::span<const Werkzeugrecht> rechte) {
    std::vector<const KernWerkzeug*> out;
    for (const auto& w : KERN_WERKZEUGE) {
        if (std::find(rechte.begin(), rechte.end(), w.recht) != rechte.end()) out.push_back(&w);
    }
    return out;
}

namespace {

[[noreturn]] void rang_doppelt_oder_leer() { std::abort(); }

// The families' cards in their rows; a row left empty or filled twice stops the build.
template <std::size_t... N>
constexpr std::array<Werkzeugkarte, kern_werkzeug_zahl> nach_rang(
    const std::array<Werkzeugkarte, N>&... familien) {
    std::array<Werkzeugkarte, kern_werkzeug_zahl> zeilen{};
    std::array<bool, kern_werkzeug_zahl> belegt{};
    const auto einsetzen = [&](const auto& familie) {
        for (const auto& k : familie) {
            if (belegt.at(k.rang)) rang_doppelt_oder_leer();
            belegt.at(k.rang) = true;
            zeilen.at(k.rang) = k;
        }
    };
    (einsetzen(familien), ...);
    for (bool b : belegt)
        if (!b) rang_doppelt_oder_leer();
    return zeilen;
}

}  // namespace

// Schemas: "type" first, then "properties" in the listed order, "required", then
// "additionalProperties"; within a property the type, its constraints, "description",
// "default".
constexpr std::array<KernWerkzeug, kern_werkzeug_zahl> KERN_WERKZEUGE =
    nach_rang(PLANUNG_KARTEN, MAIL_LESEN_KARTEN, MAIL_SCHREIBEN_KARTEN, PIM_LESEN_KARTEN,
              PIM_SCHREIBEN_KARTEN, QUARANTAENE_KARTEN, DATEIEN_KARTEN);

namespace {

// Every outside call looks its card up several times on its way; a walk over all rows touched a
// cache line per row. The names share their family's prefix, not their end: its last eight bytes
// with the length, mixed, pick the slot of a table at most half full, probed linearly.
constexpr std::uint64_t namensende(std::string_view name) {
    const auto n = std::min<std::size_t>(name.size(), 8);
    const char* p = name.data() + name.size() - n;
    std::uint64_t w = 0;
    // One load at run time; bytes one by one where the table is built, to the same value.
    if (std::endian::native == std::endian::little && !std::is_constant_evaluated() && n == 8) {
        std::memcpy(&w, p, 8);
        return w;
    }
    for (std::size_t i = 0; i < n; ++i)
        w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return w;
}

constexpr std::size_t namenswert(std::string_view name) {
    return static_cast<std::size_t>(((namensende(name) ^ name.size()) * 0x9E37'79B9'7F4A'7C15ULL) >>
                                    56);
}

constexpr std::size_t kFaecher = 256;  // the mix keeps its top eight bits
constexpr std::uint8_t kLeer = 0xFF;
static_assert(kern_werkzeug_zahl < kLeer && 2 * kern_werkzeug_zahl <= kFaecher);

// A name given twice finds its first row, as a walk in row order would.
constexpr std::array<std::uint8_t, kFaecher> FAECHER = [] {
    std::array<std::uint8_t, kFaecher> f{};
    f.fill(kLeer);
    for (std::size_t i = 0; i < KERN_WERKZEUGE.size(); ++i) {
        auto j = namenswert(KERN_WERKZEUGE[i].name) % kFaecher;
        while (f[j] != kLeer) j = (j + 1) % kFaecher;
        f[j] = static_cast<std::uint8_t>(i);
    }
    return f;
}();

}  // namespace

const KernWerkzeug* kern_werkzeugdefinition_finden(std::string_view name) {
    for (auto j = namenswert(name) % kFaecher; FAECHER[j] != kLeer; j = (j + 1) % kFaecher) {
        const auto& w = KERN_WERKZEUGE[FAECHER[j]];
        if (w.name == name) return &w;
    }
    return nullptr;
}

}  // namespace kelvo::app::werkzeugruf
