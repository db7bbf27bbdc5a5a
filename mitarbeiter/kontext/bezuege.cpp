/*
 * Records which memory versions a job or section used, and later judges whether such a use needs
 * another look. Context documents, memory reads and file pages all pass their `aussagen` to
 * `bezuege_erfassen`, which writes just the pairs of memory and version that the topic shows at
 * that moment. Judging runs the other way: recorded references, with derived ones added for
 * sections, are looked up in a `Themenzeilen`, and `grund` turns each finding into a reason. The
 * forms for many items share the section query and the topic's rows, and answer in the order of
 * the items asked.
 */
#include "mitarbeiter/kontext/bezuege.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/bezuege.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

// Appends without clearing `ziel`, so several sources can be gathered into one list. A source that
// is no object, or has no `aussagen` array, adds nothing. Elements are copied unchecked;
// `bezuege_erfassen` drops the unusable ones.
void aussagen_anhaengen(const json& quelle, json& ziel) {
    if (quelle.is_object())
        if (const auto a = quelle.find("aussagen"); a != quelle.end() && a->is_array())
            for (const auto& s : *a) ziel.push_back(s);
}

// The first reason that applies; empty when none does.
std::string_view grund(const Themenzeilen::Kopf* zeile, std::int64_t version) {
    // The null test has to come first, since the later ones read the row. Each reference gets one
    // reason, so an open conflict hides a correction of the same memory.
    if (!zeile)
        return "Eine verwendete Quelle ist nicht mehr verfügbar oder diesem Thema zugeordnet.";
    if (zeile->widerspruch) return "Eine verwendete Erinnerung enthält einen offenen Widerspruch.";
    // A reference to version 2 counts as corrected once `aktuell` is 3; a row without a current
    // version counts the same for every reference.
    if (!zeile->aktuell || *zeile->aktuell != version)
        return "Eine verwendete Erinnerung wurde korrigiert.";
    if (zeile->erneut_pruefen)
        return "Die Fachquelle einer verwendeten Erinnerung muss erneut geprüft werden.";
    return {};
}

// The head of a statement listed as JSON.
Themenzeilen::Kopf kopf_lesen(std::int64_t erinnerung, const json& z) {
    Themenzeilen::Kopf k{.erinnerung = erinnerung};
    k.widerspruch = z.value("widerspruch", false) == true;
    // A missing field leaves `aktuell` empty rather than 0, which `grund` treats as differing from
    // whatever version was recorded.
    if (z.contains("aktuell")) k.aktuell = ganzzahl_feld(z, "aktuell");
    const auto p = z.find("pflege");
    k.erneut_pruefen = p != z.end() && p->is_object() && p->value("erneutPruefen", false) == true;
    return k;
}

}  // namespace

// Opens no transaction itself: a failure midway returns at once, and whether the entries before it
// stay depends on the caller. `kontextbezuege_erfassen` therefore wraps the call in one.
Ergebnis<void> bezuege_erfassen(store::Verbindung& v, std::int64_t gespraech, std::string_view art,
                                std::int64_t id, const json& aussagen) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    // `art` is what gets stored with the reference; the table serves the check that the item
    // belongs to the conversation. Any other kind, "wiedervorlage" included, is refused before
    // anything is written.
    std::string_view tabelle;
    if (art == "arbeit")
        tabelle = "arbeit";
    else if (art == "abschnitt")
        tabelle = "gedaechtnis_abschnitte";
    else
        return kontext::ohne_art(std::string(kBezugUnbekannt));
    auto da = zeile_im_gespraech(v, tabelle, id, gespraech);
    if (!da) return std::unexpected(da.error());
    if (!*da) return kontext::ohne_art(std::string(kBezugFremd));
    auto zeilen = erinnerungen_des_themas(v, gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    // Placed after the checks, so an empty list still reports an unknown kind or an item of
    // another conversation as an error.
    if (!aussagen.is_array() || aussagen.empty()) return {};
    auto einfuegen = Bezugsschreiber::oeffnen(v);
    if (!einfuegen) return std::unexpected(einfuegen.error());
    for (const auto& s : aussagen) {
        // The `contains` tests guard the later accesses: `operator[]` on a const json must not be
        // given a missing key.
        if (!s.is_object() || !s.contains("erinnerung") || !s.contains("version")) continue;
        // Only what the topic shows now: the current version or one in open conflict.
        const bool gezeigt = std::ranges::any_of(*zeilen, [&](const json& z) {
            // Memory and version must both match the same row. With memory 7 shown in version 4,
            // the pair 7/3 is skipped unless version 3 has a row of its own. JSON equality also
            // compares kinds, so the text "4" does not match the number 4.
            return z.is_object() && z.contains("erinnerung") && z.contains("version") &&
                   z["erinnerung"] == s["erinnerung"] && z["version"] == s["version"];
        });
        if (!gezeigt) continue;
        if (auto r = einfuegen->eintragen(art, id, gespraech, s["erinnerung"].get<std::int64_t>(),
                                          s["version"].get<std::int64_t>());
            !r)
            return r;
    }
    return {};
}

Ergebnis<json> bezuege_lesen(store::Verbindung& v, std::int64_t gespraech, std::string_view art,
                             std::int64_t id) {
    auto zeilen = bezuege_laden(v, gespraech, art, id);
    if (!zeilen) return std::unexpected(zeilen.error());
    return als_array(std::move(*zeilen));
}

Ergebnis<void> kontextbezuege_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                       std::int64_t arbeit, std::string_view kontext) {
    auto dokument = core::json::parse(kontext);
    if (!dokument) return kontext::ohne_art(dokument.error().text());
    json aussagen = json::array();
    // On a document that is no object `find` yields `end()`, so the list stays empty. The call
    // below still runs and checks the conversation and the job.
    if (const auto g = dokument->find("gedaechtnis");
        dokument->is_object() && g != dokument->end() && g->is_array())
        for (const auto& element : *g) {
            aussagen_anhaengen(element, aussagen);
            // An element with an id and `inhalt` is taken for a section, and the job inherits what
            // was recorded for it. If section 12 used memory 7 in version 2, the job gets 7/2 too,
            // provided the topic still shows that version.
            if (const auto abschnitt = ganzzahl_feld(element, "id");
                abschnitt && element.contains("inhalt")) {
                auto b = bezuege_lesen(v, gespraech, "abschnitt", *abschnitt);
                if (!b) return std::unexpected(b.error());
                for (auto& x : *b) aussagen.push_back(std::move(x));
            }
        }
    // Immediate: the recording reads the topic's statements before it writes.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    // Returning here skips the commit below, which is reached once all entries have been accepted.
    if (auto r = bezuege_erfassen(v, gespraech, "arbeit", arbeit, aussagen); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Ergebnis<json> lesebezuege_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                    std::int64_t arbeit, json wert) {
    json aussagen = json::array();
    aussagen_anhaengen(wert, aussagen);
    // A failed recording returns its error in place of the value, so the caller gets no read whose
    // references could not be written.
    if (auto r = bezuege_erfassen(v, gespraech, "arbeit", arbeit, aussagen); !r)
        return std::unexpected(r.error());
    return wert;
}

Ergebnis<json> aktenbezuege_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                     std::int64_t arbeit, json seite) {
    json aussagen = json::array();
    // Collects across all memories of the page first, so the topic's statements are loaded once
    // per page and not once per memory.
    if (const auto e = seite.find("erinnerungen");
        seite.is_object() && e != seite.end() && e->is_array())
        for (const auto& erinnerung : *e) aussagen_anhaengen(erinnerung, aussagen);
    if (auto r = bezuege_erfassen(v, gespraech, "arbeit", arbeit, aussagen); !r)
        return std::unexpected(r.error());
    return seite;
}

const Themenzeilen::Kopf* Themenzeilen::erste(const json& erinnerung) const {
    if (!erinnerung.is_number_integer()) return nullptr;
    // Converting a larger unsigned number would wrap into the negative range: 2^63 would become
    // the smallest int64 and could be looked up as a different id.
    if (erinnerung.is_number_unsigned() &&
        erinnerung.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return nullptr;
    return erste(erinnerung.get<std::int64_t>());
}

const Themenzeilen::Kopf* Themenzeilen::erste(std::int64_t erinnerung) const {
    if (koepfe_) {
        // Binary search, which relies on the ascending order the constructor asks for; unsorted
        // heads could be missed without any error.
        const auto it = std::ranges::lower_bound(*koepfe_, erinnerung, {}, &Kopf::erinnerung);
        return it != koepfe_->end() && it->erinnerung == erinnerung ? &*it : nullptr;
    }
    if (!erste_) {
        // Set before the rows are read, so a topic without rows also counts as indexed and is not
        // walked again at the next lookup.
        erste_.emplace();
        if (json_ && json_->is_array())
            for (const auto& z : *json_)
                if (const auto e = ganzzahl_feld(z, "erinnerung"); e && !erste_->contains(*e))
                    erste_->emplace(*e, kopf_lesen(*e, z));
        // Each constructor fills one source, so one of the two loops has nothing to do.
        // `try_emplace` leaves an existing entry alone, which keeps the first row of a memory here
        // as `contains` does above.
        for (const auto& a : aussagen_)
            erste_->try_emplace(a.erinnerung, Kopf{.erinnerung = a.erinnerung,
                                                   .aktuell = a.aktuell,
                                                   .widerspruch = a.widerspruch,
                                                   .erneut_pruefen = a.pflege.erneut_pruefen});
    }
    // The map is not changed once built, so the returned pointer holds as long as this object
    // does.
    const auto it = erste_->find(erinnerung);
    return it == erste_->end() ? nullptr : &it->second;
}

Ergebnis<json> pruefbedarf_ermitteln(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view art, std::int64_t id, const json& zeilen) {
    // The temporary lives until the call returns, and the answer holds no pointer into it.
    return pruefbedarf_ermitteln(v, gespraech, art, id, Themenzeilen(zeilen));
}

namespace {

// The need for review of an item from its references.
json bedarf_aus_bezuegen(std::span<const Bezug> bezuege, const Themenzeilen& zeilen) {
    json gruende = json::array();
    for (const auto& b : bezuege) {
        const auto* zeile = zeilen.erste(b.erinnerung);
        const auto text = grund(zeile, b.version);
        if (text.empty()) continue;
        // A memory that is gone is entered as null, so the search below folds all missing ones
        // into a single reason. Likewise, versions 1 and 2 of memory 7 with version 3 current give
        // one entry, not two.
        json g{{"erinnerung", zeile ? json(zeile->erinnerung) : json(nullptr)}, {"grund", text}};
        if (std::ranges::find(gruende, g) == gruende.end()) gruende.push_back(std::move(g));
    }
    const bool erfasst = !bezuege.empty();
    // Must be read before `gruende` is moved into the answer, after which its content can no
    // longer be relied on.
    const bool noetig = !gruende.empty();
    return json{{"bezugErfasst", erfasst},
                {"gruende", std::move(gruende)},
                {"hinweis", kPruefbedarfHinweis},
                {"noetig", noetig}};
}

}  // namespace

namespace {

using Hergeleitete = std::map<std::int64_t, std::vector<Bezug>>;

// The derived references of the sections among the items, in one query for all of them.
Ergebnis<Hergeleitete> hergeleitete_der_abschnitte(store::Verbindung& v, std::int64_t gespraech,
                                                   std::span<const Pruefgegenstand> gegenstaende) {
    json abschnitte = json::array();
    for (const auto& g : gegenstaende)
        if (g.art == "abschnitt") abschnitte.push_back(g.id);
    // Without sections among the items the query is saved.
    if (abschnitte.empty()) return Hergeleitete{};
    return hergeleitete_bezuege_aller(v, gespraech, abschnitte);
}

// The item's recorded references, a section's derived ones after them.
Ergebnis<std::vector<Bezug>> bezugsliste(store::Verbindung& v, std::int64_t gespraech,
                                         const Pruefgegenstand& g, const Hergeleitete& abgeleitet) {
    auto bezuege = bezuege_laden(v, gespraech, g.art, g.id);
    if (!bezuege) return std::unexpected(bezuege.error());
    // Read from integer columns, so both members are integers.
    std::vector<Bezug> liste;
    liste.reserve(bezuege->size());
    for (const auto& b : *bezuege)
        liste.push_back({b["erinnerung"].get<std::int64_t>(), b["version"].get<std::int64_t>()});
    // Recorded before derived matters, because the reasons appear in the order of this list.
    if (g.art == "abschnitt")
        if (const auto it = abgeleitet.find(g.id); it != abgeleitet.end())
            liste.insert(liste.end(), it->second.begin(), it->second.end());
    return liste;
}

}  // namespace

Ergebnis<json> pruefbedarf_ermitteln(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view art, std::int64_t id,
                                     const Themenzeilen& zeilen) {
    const Pruefgegenstand g{std::string(art), id};
    auto abgeleitet = hergeleitete_der_abschnitte(v, gespraech, std::span(&g, 1));
    if (!abgeleitet) return std::unexpected(abgeleitet.error());
    auto liste = bezugsliste(v, gespraech, g, *abgeleitet);
    if (!liste) return std::unexpected(liste.error());
    return bedarf_aus_bezuegen(*liste, zeilen);
}

Ergebnis<std::vector<json>> pruefbedarf_ermitteln(store::Verbindung& v, std::int64_t gespraech,
                                                  std::span<const Pruefgegenstand> gegenstaende) {
    auto abgeleitet = hergeleitete_der_abschnitte(v, gespraech, gegenstaende);
    if (!abgeleitet) return std::unexpected(abgeleitet.error());
    std::vector<std::vector<Bezug>> listen;
    listen.reserve(gegenstaende.size());
    std::vector<std::int64_t> erinnerungen;
    for (const auto& g : gegenstaende) {
        auto liste = bezugsliste(v, gespraech, g, *abgeleitet);
        if (!liste) return std::unexpected(liste.error());
        for (const auto& b : *liste) erinnerungen.push_back(b.erinnerung);
        listen.push_back(std::move(*liste));
    }
    // Sorted because `unique` removes neighbouring duplicates only: lists with 7, 3 and 7 ask for
    // the statements of 3 and 7.
    std::ranges::sort(erinnerungen);
    erinnerungen.erase(std::ranges::unique(erinnerungen).begin(), erinnerungen.end());
    auto aussagen = themenaussagen_der_erinnerungen(v, gespraech, erinnerungen);
    if (!aussagen) return std::unexpected(aussagen.error());
    // Refers to the rows in `aussagen` without copying them, so `aussagen` must stay alive and
    // unchanged until the loop below is done.
    const Themenzeilen zeilen(*aussagen);
    std::vector<json> bedarf;
    bedarf.reserve(listen.size());
    for (const auto& liste : listen) bedarf.push_back(bedarf_aus_bezuegen(liste, zeilen));
    return bedarf;
}

Ergebnis<std::vector<json>> pruefbedarf_fuer_alle(store::Verbindung& v, std::int64_t gespraech,
                                                  std::span<const Pruefgegenstand> gegenstaende,
                                                  const Themenzeilen& zeilen) {
    // Every recorded reference of the topic, in the order each item's own query reads them.
    auto bezuege = bezuege_des_themas_laden(v, gespraech);
    if (!bezuege) return std::unexpected(bezuege.error());
    // The sections' derived references, which follow their recorded ones.
    auto abgeleitet = hergeleitete_der_abschnitte(v, gespraech, gegenstaende);
    if (!abgeleitet) return std::unexpected(abgeleitet.error());
    std::vector<json> bedarf;
    bedarf.reserve(gegenstaende.size());
    std::vector<Bezug> liste;
    for (const auto& g : gegenstaende) {
        // The buffer is reused between items. Without clearing it, an item that has no recorded
        // references would be judged by those of the item before it.
        liste.clear();
        if (const auto it = bezuege->find({g.art, g.id}); it != bezuege->end()) liste = it->second;
        if (g.art == "abschnitt")
            if (const auto it = abgeleitet->find(g.id); it != abgeleitet->end())
                liste.insert(liste.end(), it->second.begin(), it->second.end());
        bedarf.push_back(bedarf_aus_bezuegen(liste, zeilen));
    }
    return bedarf;
}

}  // namespace kelvo::kontext
