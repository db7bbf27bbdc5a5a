/*
 * Resolves one reference into a topic's memory: an entry answers with its statements, a message or
 * stored object with one page of its text. References to removed evidence are refused first, then
 * the count of references is checked, and only then is content loaded. Pages are counted in UTF-8
 * characters, not bytes, and each one names the start of the next. The tool variant runs the same
 * read and passes its result on to be recorded for the job.
 */
#include "mitarbeiter/kontext/lesen.hpp"

#include <limits>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/belege.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

// A negative start, or one that is no integer, reads from the first character.
struct Lesebeginn {
    std::uint64_t start = 0;
    static constexpr auto json_fields() {
        // The same argument object also carries the reference, which this record does not name.
        return core::json::record("Lesebeginn", core::json::field("start", &Lesebeginn::start))
            .lenient();
    }
};

std::uint64_t lesebeginn(const json& argumente) {
    return core::json::from_value<Lesebeginn>(argumente).value_or(Lesebeginn{}).start;
}

// The text of a reference or `kBelegNichtLesbar` without one.
Ergebnis<std::string> lesbar(Ergebnis<std::optional<std::string>> t) {
    // Two layers: a failed read keeps its own error, a read that found nothing gets the fixed
    // text.
    if (!t) return std::unexpected(t.error());
    if (!*t) return kontext::ohne_art(std::string(kBelegNichtLesbar));
    return std::move(**t);
}

}  // namespace

json leseseite(std::string_view text, std::uint64_t start, json nachricht, json objekt) {
    const std::uint64_t gesamt = core::utf8::zeichen_zahl(text);
    std::size_t pos = 0;
    // Characters differ in byte length, so the start is reached by stepping through them. The walk
    // stops at the end of the text, so a start beyond it gives an empty page.
    for (std::uint64_t i = 0; i < start && pos < text.size(); ++i)
        (void)core::utf8::naechstes(text, pos);
    const auto rest = text.substr(pos);
    const auto seite = core::utf8::zeichen_anfang(rest, kLeseseite);
    // Saturating: a huge `start` must not wrap round into a page that exists.
    const std::uint64_t weiter = start > std::numeric_limits<std::uint64_t>::max() - kLeseseite
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : start + kLeseseite;
    // `weiterAb` is null on the last page. With 7000 characters, start 3000 gives 6000, and start
    // 6000 gives null because 9000 is not below 7000.
    Objektbau b;
    b.mit("gesamtZeichen", gesamt)
        .mit("nachricht", std::move(nachricht))
        .mit("objekt", std::move(objekt))
        .mit("start", start)
        .mit("text", core::utf8::reparieren(seite))
        .mit("weiterAb", weiter < gesamt ? json(weiter) : json(nullptr));
    return b.fertig();
}

Ergebnis<json> gedaechtnis_lesen(store::Verbindung& v, std::int64_t gespraech,
                                 const json& argumente) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    const auto nachricht = ganzzahl_feld(argumente, "nachricht");
    const auto objekt = ganzzahl_feld(argumente, "objekt");
    const auto erinnerung = ganzzahl_feld(argumente, "erinnerung");
    if (nachricht) {
        auto lebt = nachricht_nach_bereinigung(v, *nachricht);
        // A failed lookup is answered like a removed message, so the text is read only after a
        // check that succeeded.
        if (!lebt || !*lebt) return kontext::ohne_art(std::string(kBelegEntfernt));
    }
    if (objekt) {
        // The sense is the reverse of the message check above: true means removed.
        auto weg = gedaechtnis_entfernt_pruefen(v, "objekt", *objekt);
        if (!weg || *weg) return kontext::ohne_art(std::string(kBelegEntfernt));
    }
    // None, two or three references are refused. Past this line exactly one is set, which is why
    // `*nachricht` further down needs no check of its own.
    if (int(nachricht.has_value()) + int(objekt.has_value()) + int(erinnerung.has_value()) != 1)
        return kontext::ohne_art(std::string(kGenauEinBezug));
    if (erinnerung) {
        auto liste = erinnerungen_des_themas(v, gespraech);
        if (!liste) return std::unexpected(liste.error());
        json aussagen = json::array();
        // One entry can have several statements, so the whole list is searched and each match is
        // kept.
        for (auto& e : *liste)
            if (ganzzahl_feld(e, "erinnerung") == erinnerung) aussagen.push_back(std::move(e));
        // The list holds only this topic's entries, so an id from another topic ends here as well.
        if (aussagen.empty()) return kontext::ohne_art(std::string(kErinnerungNichtLesbar));
        Objektbau b;
        b.mit("aussagen", std::move(aussagen))
            .mit("erinnerung", *erinnerung)
            .mit("hinweis", std::string(kLeseHinweis));
        return b.fertig();
    }
    // Only texts are paged; the statements of an entry are returned whole and ignore `start`.
    const auto start = lesebeginn(argumente);
    if (objekt) {
        auto text = lesbar(objektinhalt_lesen(v, *objekt, gespraech));
        if (!text) return std::unexpected(text.error());
        return leseseite(*text, start, nullptr, *objekt);
    }
    auto text = lesbar(belegnachricht_lesen(v, *nachricht, gespraech));
    if (!text) return std::unexpected(text.error());
    return leseseite(*text, start, *nachricht, nullptr);
}

Ergebnis<json> gedaechtnis_lesen_werkzeug(store::Verbindung& v, std::int64_t gespraech,
                                          std::int64_t arbeit, const json& argumente) {
    auto gelesen = gedaechtnis_lesen(v, gespraech, argumente);
    // A failed read returns here, before anything is recorded for the job.
    if (!gelesen) return gelesen;
    return lesebezuege_erfassen(v, gespraech, arbeit, std::move(*gelesen));
}

}  // namespace kelvo::kontext
