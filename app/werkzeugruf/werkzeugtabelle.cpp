#include "app/werkzeugruf/werkzeugtabelle.hpp"

#include <algorithm>
#include <cstdlib>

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

const KernWerkzeug* kern_werkzeugdefinition_finden(std::string_view name) {
    // string_view's == compares the length before the bytes.
    for (const auto& w : KERN_WERKZEUGE) {
        if (w.name == name) return &w;
    }
    return nullptr;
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

}  // namespace kelvo::app::werkzeugruf
