/*
 * Compares the value a memory asserts with the field its source returns and records the outcome.
 * gedaechtnis_pruefen notes the revision and version, asks the Fachquelle with no transaction of
 * its own open, rates the answer and then opens one in which both are read again; if either has
 * moved, the result is dropped. AnbindungsFachquelle loads the configuration afresh on each use,
 * so a change between two steps shows up as a different fingerprint.
 */
#include "mitarbeiter/kontext/quellenpruefung.hpp"

#include <algorithm>
#include <utility>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/aufruf.hpp"
#include "app/anbindungen/namen.hpp"
#include "app/anbindungen/schluessel.hpp"
#include "app/anbindungen/vorbereitung.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/pflege.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

// Stands for every failure while asking, whatever its cause. It is recorded like any other
// outcome, unlike a refusal by bereit.
constexpr Pruefausgang kNichtVerfuegbar{"nicht_verfuegbar", kHinweisNichtVerfuegbar};

// Asks the source while its connection keeps the stored fingerprint before and after.
std::expected<json, std::string> quelle_abfragen(Fachquelle& quelle,
                                                 const app::Fachreferenz& referenz,
                                                 std::string_view stand) {
    // The fingerprint is compared here, again by abrufen on the configuration it loads itself, and
    // once more after the answer.
    auto vorher = quelle.verbindungsstand(referenz);
    if (!vorher) return std::unexpected(std::move(vorher.error()));
    if (*vorher != stand) return std::unexpected(std::string(app::kAnbindungGeaendert));
    auto antwort = quelle.abrufen(referenz, stand);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // An answer counts only if the connection is still the same afterwards; otherwise it is
    // dropped, because it could no longer be tied to the stored reference.
    auto nachher = quelle.verbindungsstand(referenz);
    if (!nachher) return std::unexpected(std::move(nachher.error()));
    if (*nachher != stand) return std::unexpected(std::string(app::kAnbindungGeaendert));
    return antwort;
}

Ergebnis<std::int64_t> revision_lesen(store::Verbindung& v) {
    return gedaechtnis_revision_lesen(v);
}

}  // namespace

std::expected<void, std::string> AnbindungsFachquelle::bereit(const app::Fachreferenz& referenz) {
    // The keyring is needed only for a connection that sends a key, so its absence blocks just
    // those.
    if (bund_) return {};
    // What cannot be read here the check itself finds unavailable.
    auto k = app::anbindungen_laden(datenordner_);
    if (!k) return {};
    auto treffer = app::anbindung_werkzeug_finden(
        *k, app::qualifizierter_werkzeugname(referenz.anbindung, referenz.werkzeug));
    // A tool that is not found passes as well: the later call then fails and is recorded as
    // unavailable.
    if (treffer && !treffer->verbindung->schluesselHeader.empty())
        return std::unexpected(std::string(kAnmeldespeicherFehlt));
    return {};
}

std::expected<std::string, std::string> AnbindungsFachquelle::verbindungsstand(
    const app::Fachreferenz& referenz) {
    return app::referenz_anbindungsstand(datenordner_, referenz);
}

std::expected<json, std::string> AnbindungsFachquelle::abrufen(const app::Fachreferenz& referenz,
                                                               std::string_view stand) {
    auto k = app::anbindungen_laden(datenordner_);
    if (!k) return std::unexpected(std::move(k.error()));
    auto treffer = app::anbindung_werkzeug_finden(
        *k, app::qualifizierter_werkzeugname(referenz.anbindung, referenz.werkzeug));
    if (!treffer) return std::unexpected(std::move(treffer.error()));
    const auto& verbindung = *treffer->verbindung;
    // Compared on the very configuration used for the call, so an edit since the caller's own
    // comparison cannot slip through.
    if (app::anbindung_stand_berechnen(verbindung) != stand)
        return std::unexpected(std::string(app::kAnbindungGeaendert));
    // Repeats the rule from saving at the last point before the call, so a check never triggers a
    // writing tool.
    if (verbindung.art == app::Art::internet ||
        treffer->werkzeug->wirkung == app::Wirkung::schreiben)
        return std::unexpected(
            std::string("Quellenprüfung darf keine schreibende Funktion verwenden."));
    // Stays empty for a connection without a key header; the keyring is then not touched.
    std::optional<std::string> schluessel;
    if (!verbindung.schluesselHeader.empty()) {
        if (!bund_) return std::unexpected(std::string(kAnmeldespeicherFehlt));
        auto s = app::anbindungsschluessel_lesen(*bund_, datenordner_, verbindung.kennung);
        if (!s) return std::unexpected(std::move(s.error()));
        schluessel = std::move(*s);
    }
    // Preparation works on a copy, since the reference is const and its stored arguments must stay
    // as they were saved.
    json argumente = referenz.argumente;
    if (auto r = app::anbindung_argumente_vorbereiten(verbindung, *treffer->werkzeug, argumente);
        !r)
        return std::unexpected(std::move(r.error()));
    auto antwort =
        app::anbindung_werkzeug_rufen(verbindung, *treffer->werkzeug, argumente, schluessel);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // An answer that is no object or has no "inhalt" becomes null. No identifier can be found in
    // null, so antwort_bewerten rates it "falsches_objekt".
    const auto it = antwort->is_object() ? antwort->find("inhalt") : antwort->end();
    return it != antwort->end() ? std::move(*it) : json(nullptr);
}

// Written out because the library's own comparison converts between number kinds and would call 1
// and 1.0 equal. Arrays and objects recurse through this function so that the rule holds at every
// depth.
bool json_gleich(const json& a, const json& b) {
    const auto ganz = [](const json& w) { return w.is_number_integer(); };
    if (a.is_number() && b.is_number()) {
        if (ganz(a) != ganz(b)) return false;
        // Exact comparison without tolerance: 0.3 and 0.30000000000000004 differ.
        if (!ganz(a)) return a.get<double>() == b.get<double>();
        // The library parses integers without a minus sign as unsigned, while values built in code
        // from signed types are signed. Both kinds must be comparable.
        if (a.is_number_unsigned() && b.is_number_unsigned())
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        // One of them may be negative: equal only when both fit the signed range alike.
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const auto& u = a.is_number_unsigned() ? a : b;
            const auto& s = a.is_number_unsigned() ? b : a;
            // The sign is tested before the cast: -1 would otherwise turn into
            // 18446744073709551615 and could equal a large unsigned value.
            const auto wert = s.get<std::int64_t>();
            return wert >= 0 && static_cast<std::uint64_t>(wert) == u.get<std::uint64_t>();
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    // No conversion between types: the string "5" never equals the number 5, unlike in
    // wert_passt_zu_kennung, where both match the identifier "5".
    if (a.type() != b.type()) return false;
    if (a.is_array())
        return a.size() == b.size() && std::ranges::equal(a, b, [](const json& x, const json& y) {
                   return json_gleich(x, y);
               });
    if (a.is_object()) {
        // Keys are unique, so with equal sizes it is enough to look up the keys of one side.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto gegen = b.find(it.key());
            if (gegen == b.end() || !json_gleich(*it, *gegen)) return false;
        }
        return true;
    }
    return a == b;
}

// Identity is settled before the value, since a matching field of another object would prove
// nothing. An empty mandant or konto is not tested.
Pruefausgang antwort_bewerten(const app::Fachreferenz& r, const json& antwort) {
    const auto passt = [&](std::string_view pfad, std::string_view kennung) {
        return wert_passt_zu_kennung(app::json_zeiger_finden(antwort, pfad), kennung);
    };
    if (!passt(r.kennungPfad, r.kennung) ||
        (!r.mandant.empty() && !passt(r.mandantPfad, r.mandant)) ||
        (!r.konto.empty() && !passt(r.kontoPfad, r.konto)))
        return {"falsches_objekt", kHinweisFalschesObjekt};
    const auto* wert = app::json_zeiger_finden(antwort, r.wertPfad);
    // A missing field says nothing about the value and so is no deviation.
    if (!wert) return {"nicht_verfuegbar", kHinweisFeldFehlt};
    // With 30 expected, an answer of 30 confirms, while 30.0 or "30" is a deviation.
    if (json_gleich(*wert, r.erwarteterWert)) return {"bestaetigt", kHinweisBestaetigt};
    return {"abweichung", kHinweisAbweichung};
}

Ergebnis<json> gedaechtnis_pruefen(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t erinnerung, Fachquelle& quelle) {
    // Read before anything else, so a change made during the later reads or the call is noticed by
    // the comparison in the transaction.
    auto revision = revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto aktuell = erinnerung_im_gespraechsbereich(v, gespraech, erinnerung);
    if (!aktuell) return std::unexpected(aktuell.error());
    auto liste = erinnerungen_des_themas(v, gespraech);
    if (!liste) return std::unexpected(liste.error());
    // Belonging to the topic is not enough: the entry must also be listed there with its current
    // version.
    if (std::ranges::none_of(*liste, [&](const json& e) {
            return ganzzahl_feld(e, "erinnerung") == erinnerung &&
                   ganzzahl_feld(e, "version") == *aktuell;
        }))
        return std::unexpected(Mitarbeiterfehler(kQuelleAusgeschlossen));

    // A row that does not read counts as none.
    const auto gespeichert = fachquelle_lesen(v, erinnerung);
    if (!gespeichert) return std::unexpected(Mitarbeiterfehler(kKeineFachquelle));
    // The expected value was saved for one version. If that was 2 and the entry is now at 3, the
    // comparison could confirm a statement that no longer stands.
    if (gespeichert->zugeordnet != *aktuell)
        return std::unexpected(Mitarbeiterfehler(kAussageGeaendert));
    auto referenz = app::fachreferenz_aus_text(gespeichert->referenz);
    if (!referenz) return std::unexpected(Mitarbeiterfehler(std::move(referenz.error())));
    // Tested again after loading, because antwort_bewerten relies on the identifier paths being
    // set.
    if (auto r = fachreferenz_pruefen(*referenz); !r) return std::unexpected(r.error());

    // A refusal returns before anything is written, so the result of an earlier check stays in
    // place.
    if (auto b = quelle.bereit(*referenz); !b)
        return std::unexpected(Mitarbeiterfehler(std::move(b.error())));
    // Asked before the write lock is taken, never inside it; its own failure text is not kept.
    auto antwort = quelle_abfragen(quelle, *referenz, gespeichert->stand);
    const auto ausgang = antwort ? antwort_bewerten(*referenz, *antwort) : kNichtVerfuegbar;

    // Immediate takes SQLite's write lock at the start, so no other connection can write between
    // the comparison below and the commit.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(Mitarbeiterfehler(t.error()));
    auto jetzt_revision = revision_lesen(v);
    if (!jetzt_revision) return std::unexpected(jetzt_revision.error());
    auto jetzt_aktuell = erinnerung_im_gespraechsbereich(v, gespraech, erinnerung);
    if (!jetzt_aktuell) return std::unexpected(jetzt_aktuell.error());
    // The revision catches changes beyond this entry too. Returning here skips the commit, so the
    // outcome is not recorded.
    if (*jetzt_revision != *revision || *jetzt_aktuell != *aktuell)
        return std::unexpected(Mitarbeiterfehler(kPruefungVerworfen));
    // Stores the version that was checked; pflege_bewerten accepts the confirmation only while
    // this equals the current one.
    if (auto r = pruefung_eintragen(v, erinnerung, core::jetzt_ms(), *aktuell, ausgang.status,
                                    ausgang.hinweis);
        !r)
        return std::unexpected(r.error());
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return std::unexpected(r.error());
    // Read after the entry and the notice but before the commit, so the caller gets the revision
    // of this check and not that of a later writer.
    auto danach = revision_lesen(v);
    if (!danach) return std::unexpected(danach.error());
    if (auto c = t->commit(); !c) return std::unexpected(Mitarbeiterfehler(c.error()));
    // Computed from the stored row after the commit. An error here reaches the caller although the
    // outcome is already recorded.
    auto pflege = pflegestand_ermitteln(v, erinnerung, *aktuell, core::jetzt_ms(),
                                        anbindungen_des_speichers(v));
    if (!pflege) return std::unexpected(pflege.error());
    return json{{"erinnerung", erinnerung},
                {"hinweis", ausgang.hinweis},
                {"pflege", std::move(*pflege)},
                {"revision", *danach}};
}

Ergebnis<json> gedaechtnis_pruefen_werkzeug(store::Verbindung& v, std::int64_t gespraech,
                                            const json& argumente, Fachquelle& quelle) {
    // Arguments that are no object are handled like a missing id and give the same message.
    const auto id = argumente.is_object() ? ganzzahl_feld(argumente, "id") : std::nullopt;
    if (!id) return std::unexpected(Mitarbeiterfehler(kErinnerungsIdFehlt));
    return gedaechtnis_pruefen(v, gespraech, *id, quelle);
}

}  // namespace kelvo::kontext
