/*
 * Saves the care setting of a memory entry and works out its care state anew at each read. Saving
 * runs from pflege_einstellen through the topic check, the ranges, the form of the reference and
 * the configured tool, and keeps the connection's fingerprint with the row. Reading runs from a
 * row of Pflegeleser through pflege_bewerten, which holds that fingerprint, the checked version
 * and the clock against the present, and then into JSON. erinnerung_pflegestand does this for a
 * whole array of records and adds the counter-claim, which only it can see from the record.
 */
#include "mitarbeiter/kontext/pflege.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/namen.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/erinnerungen.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

constexpr std::int64_t kTagMs = 86'400'000;

// The limit is in characters as core::utf8 counts them, while fachreferenz_pruefen limits mandant
// and konto by size() in bytes.
bool pflichttext(std::string_view t) {
    return !core::utf8::ist_leer(t) && core::utf8::zeichen_zahl(t) <= 200;
}

// Tests only the length and the leading slash. An empty pointer passes here; where one is
// required, kennung_belegt turns it down.
bool zeiger_form(std::string_view z) { return z.size() <= 300 && (z.empty() || z.front() == '/'); }

// Both pointers set and the argument's value is the identifier.
bool kennung_belegt(const app::Fachreferenz& r, std::string_view argument, std::string_view pfad,
                    std::string_view kennung) {
    // Only the argument can be compared at this point. The path is merely required to be set,
    // because the answer it points into exists first in antwort_bewerten.
    return !argument.empty() && !pfad.empty() &&
           wert_passt_zu_kennung(app::json_zeiger_finden(r.argumente, argument), kennung);
}

}  // namespace

namespace {

// The connection still is the one the reference was saved for: switched on, reading, the same
// fingerprint.
bool anbindung_unveraendert(const std::optional<app::Konfiguration>& anbindungen,
                            const app::Fachreferenz& r, std::string_view stand) {
    // Without a loaded configuration nothing can be compared, so the reference counts as changed.
    if (!anbindungen) return false;
    auto t = app::anbindung_werkzeug_finden(
        *anbindungen, app::qualifizierter_werkzeugname(r.anbindung, r.werkzeug));
    if (!t) return false;
    // Tested besides the fingerprint, so a tool that writes never leaves a reference confirmed,
    // whatever was stored.
    if (t->verbindung->art == app::Art::internet || t->werkzeug->wirkung == app::Wirkung::schreiben)
        return false;
    return app::anbindung_stand_berechnen(*t->verbindung) == stand;
}

// The sum is formed in 128 bits because a large stored interval times kTagMs could overflow 64
// bits, which is undefined for signed integers; the result is clamped to the 64-bit range. For
// example, geprueft 1'000 with 30 days gives 1'000 + 2'592'000'000 = 2'592'001'000.
std::int64_t faellig_ab(std::int64_t geprueft, std::int64_t intervall) {
    const __int128 summe =
        static_cast<__int128>(geprueft) + static_cast<__int128>(intervall) * kTagMs;
    constexpr auto oben = std::numeric_limits<std::int64_t>::max();
    constexpr auto unten = std::numeric_limits<std::int64_t>::min();
    if (summe > oben) return oben;
    if (summe < unten) return unten;
    return static_cast<std::int64_t>(summe);
}

}  // namespace

// The first matching state wins: counter-claim, expired, no reference, confirmed and not yet due,
// and otherwise to be checked. An expired entry therefore stays "abgelaufen" even if its source
// was confirmed a moment ago.
Pflegebewertung pflege_bewerten(Pflegezeile p, std::int64_t aktuell, bool gegenbehauptung,
                                std::int64_t jetzt,
                                const std::optional<app::Konfiguration>& anbindungen) {
    // A reference text that does not parse leaves this null, and the entry is then judged like one
    // without a reference.
    std::shared_ptr<const app::Fachreferenz> referenz;
    if (p.referenz)
        if (auto r = app::fachreferenz_aus_text(*p.referenz))
            referenz = std::make_shared<const app::Fachreferenz>(std::move(*r));
    bool verbunden = false;
    if (referenz) {
        verbunden = anbindung_unveraendert(anbindungen, *referenz, p.stand);
        // Replaces the hint of the last check in this copy of the row only; nothing is written
        // back.
        if (!verbunden) p.hinweis = kAnbindungGeaendert;
    }
    // The limit itself is already outside: with gueltig_bis equal to jetzt the entry has expired.
    const bool abgelaufen = p.gueltig_bis && *p.gueltig_bis <= jetzt;
    // A confirmation holds only for the version it was made for. If version 2 was checked and
    // aktuell is 3, the entry needs a new check. The test of p.geprueft also guards the
    // dereference in the next statement.
    const bool bestaetigt =
        referenz && p.status == "bestaetigt" && p.version == aktuell && p.geprueft && verbunden;
    const bool faellig = bestaetigt && jetzt >= faellig_ab(*p.geprueft, p.intervall);
    std::string_view zustand;
    // Starts as true so that a state asks for a new check unless its branch clears the flag.
    bool erneut = true;
    if (gegenbehauptung)
        zustand = "gegenbehauptung";
    else if (abgelaufen)
        zustand = "abgelaufen";
    else if (!referenz) {
        // With no reference there is no source to ask, so no new check is requested although
        // nothing was ever confirmed.
        zustand = "aus_chat";
        erneut = false;
    } else if (bestaetigt && !faellig) {
        zustand = "feld_bestaetigt";
        erneut = false;
    } else
        zustand = "pruefen";
    // zustand may be a view because it points to string literals, which outlive every result.
    return {std::move(p), std::move(referenz), zustand, erneut};
}

json pflege_als_json(const Pflegebewertung& b) {
    Objektbau o;
    pflege_schreiben(o, b);
    return o.fertig();
}

namespace {

Pflegestand pflegestand_berechnen(Pflegezeile p, std::int64_t aktuell, bool gegenbehauptung,
                                  std::int64_t jetzt,
                                  const std::optional<app::Konfiguration>& anbindungen) {
    const auto b = pflege_bewerten(std::move(p), aktuell, gegenbehauptung, jetzt, anbindungen);
    return {pflege_als_json(b), b.erneut_pruefen};
}

// An entry without a saved row is judged from a default Pflegezeile and is no error. The
// counter-claim is passed as false; erinnerung_pflegestand sets it afterwards on the single
// record.
Ergebnis<json> pflegestand_aus(Pflegeleser& a, std::int64_t erinnerung, std::int64_t aktuell,
                               std::int64_t jetzt,
                               const std::optional<app::Konfiguration>& anbindungen) {
    auto zeile = a.lesen(erinnerung);
    if (!zeile) return std::unexpected(zeile.error());
    return pflegestand_berechnen(zeile->value_or(Pflegezeile{}), aktuell, false, jetzt, anbindungen)
        .json;
}

}  // namespace

bool wert_passt_zu_kennung(const json* wert, std::string_view kennung) {
    if (!wert) return false;
    if (wert->is_string()) return wert->get_ref<const std::string&>() == kennung;
    // The number 4711 matches "4711", but 4711.0 is written as "4711.0" and does not.
    if (wert->is_number()) return wert->dump() == kennung;
    return false;
}

// The groups are tested in this order and the first failure decides the message. The identifiers
// come last because their lookup relies on argumente being an object and on well-formed pointers.
Ergebnis<void> fachreferenz_pruefen(const app::Fachreferenz& r) {
    const bool inhalt = pflichttext(r.anbindung) && pflichttext(r.werkzeug) &&
                        pflichttext(r.objekttyp) && pflichttext(r.kennung) &&
                        r.mandant.size() <= 200 && r.konto.size() <= 200 &&
                        r.argumente.is_object() && r.argumente.dump().size() <= 8000 &&
                        (r.erwarteterWert.is_boolean() || r.erwarteterWert.is_number() ||
                         r.erwarteterWert.is_string()) &&
                        r.erwarteterWert.dump().size() <= 2000;
    if (!inhalt) return kontext::ohne_art(std::string(kReferenzInhalt));
    // wertPfad is tested for its form only; whether the field exists shows when an answer is
    // rated.
    for (const std::string* z : {&r.kennungArgument, &r.mandantArgument, &r.kontoArgument,
                                 &r.kennungPfad, &r.mandantPfad, &r.kontoPfad, &r.wertPfad})
        if (!zeiger_form(*z)) return kontext::ohne_art(std::string(kReferenzPfade));
    // Tenant and account are optional, but once named they need both pointers like the object
    // itself. With kennung "4711", kennungArgument "/id" and the arguments {"id": 4711}, the
    // object's part passes if kennungPfad is set too.
    const bool kennungen =
        kennung_belegt(r, r.kennungArgument, r.kennungPfad, r.kennung) &&
        (r.mandant.empty() || kennung_belegt(r, r.mandantArgument, r.mandantPfad, r.mandant)) &&
        (r.konto.empty() || kennung_belegt(r, r.kontoArgument, r.kontoPfad, r.konto));
    if (!kennungen) return kontext::ohne_art(std::string(kReferenzKennungen));
    return {};
}

Ergebnis<std::int64_t> erinnerung_im_gespraechsbereich(store::Verbindung& v, std::int64_t gespraech,
                                                       std::int64_t erinnerung) {
    // Only the failure matters here; the value found is not used.
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto weg = gedaechtnis_entfernt_pruefen(v, "erinnerung", erinnerung);
    if (!weg) return std::unexpected(weg.error());
    // Asked before the topic lookup, so a removed entry gets its own message and not the one for a
    // foreign entry.
    if (*weg) return kontext::ohne_art(std::string(kErinnerungBereinigt));
    auto aktuell = aktuelle_version_im_thema(v, gespraech, erinnerung);
    if (!aktuell) return std::unexpected(aktuell.error());
    if (!*aktuell) return kontext::ohne_art(std::string(kErinnerungFremd));
    return **aktuell;
}

Ergebnis<void> pflege_einstellen(store::Verbindung& v, std::int64_t gespraech,
                                 std::int64_t erinnerung, const PflegeEinstellung& e,
                                 const std::filesystem::path& datenordner) {
    auto zugeordnet = erinnerung_im_gespraechsbereich(v, gespraech, erinnerung);
    if (!zugeordnet) return std::unexpected(zugeordnet.error());
    // Both ends are inclusive. A date in the past is accepted and makes the entry read as expired
    // at once.
    if (e.intervallTage < 1 || e.intervallTage > 3650 ||
        (e.gueltigBis && (*e.gueltigBis < 0 || *e.gueltigBis > kGueltigBisGrenze)))
        return kontext::ohne_art(std::string(kPflegeBereichUngueltig));
    std::optional<std::string> referenz;
    std::string stand;
    if (e.referenz) {
        const auto& r = *e.referenz;
        if (auto p = fachreferenz_pruefen(r); !p) return p;
        auto k = app::anbindungen_laden(datenordner);
        if (!k) return kontext::ohne_art(std::move(k.error()));
        // Switched-off connections and tools count here: the care state warns about them.
        const auto vb = std::ranges::find(k->verbindungen, r.anbindung, &app::Verbindung::kennung);
        if (vb == k->verbindungen.end()) return kontext::ohne_art(std::string(kAnbindungFehlt));
        const auto w = std::ranges::find(vb->werkzeuge, r.werkzeug, &app::Werkzeug::kennung);
        if (w == vb->werkzeuge.end()) return kontext::ohne_art(std::string(kLesewerkzeugFehlt));
        if (vb->art == app::Art::internet || w->wirkung == app::Wirkung::schreiben)
            return kontext::ohne_art(std::string(kNurLesend));
        // Arguments that do not fit the tool's schema are refused on saving, not first when the
        // source is asked.
        if (auto p = app::werkzeugruf::werkzeugargumente_pruefen(w->schema, r.argumente); !p)
            return kontext::ohne_art(std::move(p.error()));
        // Taken from the same loaded configuration in which the tool was found, so the fingerprint
        // describes exactly the connection that was tested.
        stand = app::anbindung_stand_berechnen(*vb);
        referenz = app::fachreferenz_als_json(r).dump();
    }
    // Without a reference the fingerprint stays empty. The last member ties the setting to the
    // entry's present version; gedaechtnis_pruefen refuses to check once the entry has moved past
    // it.
    return pflege_speichern(v, erinnerung,
                            {e.wichtig, e.gueltigBis, static_cast<std::int64_t>(e.intervallTage),
                             std::move(referenz), std::move(stand), *zugeordnet});
}

// A load error is dropped on purpose of the return type: with no configuration,
// anbindung_unveraendert reports every reference as changed and reading goes on.
std::optional<app::Konfiguration> anbindungen_des_speichers(store::Verbindung& v) {
    const std::filesystem::path datei = v.dateiname();
    if (datei.empty() || !datei.has_parent_path()) return std::nullopt;
    auto k = app::anbindungen_laden(datei.parent_path());
    if (!k) return std::nullopt;
    return std::move(*k);
}

Ergebnis<json> pflegestand_ermitteln(store::Verbindung& v, std::int64_t erinnerung,
                                     std::int64_t aktuell, std::int64_t jetzt,
                                     const std::optional<app::Konfiguration>& anbindungen) {
    auto a = Pflegeleser::oeffnen(v);
    if (!a) return std::unexpected(a.error());
    return pflegestand_aus(*a, erinnerung, aktuell, jetzt, anbindungen);
}

Ergebnis<void> erinnerung_pflegestand(store::Verbindung& v, json& eintraege) {
    if (!eintraege.is_array() || eintraege.empty()) return {};
    // One clock value and one configuration serve the whole array, so all its entries are judged
    // on the same basis.
    const auto jetzt = core::jetzt_ms();
    const auto anbindungen = anbindungen_des_speichers(v);
    auto a = Pflegeleser::oeffnen(v);
    if (!a) return std::unexpected(a.error());
    // The statements of one entry share its care state; read it once per entry and version.
    std::unordered_map<std::int64_t, std::pair<std::int64_t, json>> gelesen;
    for (auto& e : eintraege) {
        const auto id = erinnerungskennung(e);
        // An error ends the loop at once; records handled before it keep the members already set.
        if (!id) return kontext::ohne_art(std::string(kErinnerungOhneKennung));
        const auto aktuell = ganzzahl_feld(e, "aktuell").value_or(0);
        // The map keeps one version per entry. If the same entry appears with another aktuell, its
        // state is computed again and replaces the kept one.
        if (const auto g = gelesen.find(*id); g != gelesen.end() && g->second.first == aktuell) {
            e["pflege"] = g->second.second;
        } else {
            auto stand = pflegestand_aus(*a, *id, aktuell, jetzt, anbindungen);
            if (!stand) return std::unexpected(stand.error());
            // The copy is stored before the value moves into the record. The counter-claim below
            // changes only the record, so other statements of the same entry still get the plain
            // state.
            gelesen[*id] = {aktuell, *stand};
            e["pflege"] = std::move(*stand);
        }
        const auto version = e.find("version");
        const auto akt = e.find("aktuell");
        // A record without version is never a counter-claim. Version 3 beside aktuell 5 is one,
        // and so is version 3 with no aktuell, because that compares as null.
        if (version != e.end() && *version != (akt != e.end() ? *akt : json(nullptr))) {
            e["pflege"]["zustand"] = "gegenbehauptung";
            e["pflege"]["erneutPruefen"] = true;
        }
        // This warning sits on the record itself and replaces a hinweis already there; the hint of
        // the last check stays inside pflege.
        if (e["pflege"]["erneutPruefen"] == true) e["hinweis"] = kErneutPruefen;
    }
    return {};
}

}  // namespace kelvo::kontext
