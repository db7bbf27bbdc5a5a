/*
 * Compares the mail store with what has been seen and turns new items into jobs. Mails,
 * appointments, tasks and notes are read in turn for accounts with full access; new ones are
 * marked and the events among them collected. After each kind its baseline is set, and at the end
 * the events are cut into jobs. Marks, baselines and jobs share one transaction, while `seit` is
 * written before it.
 */
#include "mitarbeiter/arbeit/ereignisse.hpp"

#include <map>
#include <string>

#include "app/ki_umfang.hpp"
#include "auth/voska.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "store/mitarbeiter_quellen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> ereignisse_aufnehmen(MitarbeiterDb& db, const std::filesystem::path& datenordner,
                                    std::int64_t jetzt, bool einreihen) {
    // Read-only, so a missing store is an error and no empty file is created in its place.
    auto maildb = store::Verbindung::oeffnen(
        datenordner / "tarvex.db",
        store::Oeffnungsart{
            .nur_lesen = true, .warten = std::chrono::milliseconds(2000), .cache = 8});
    if (!maildb) return kontext::aus_speicher(maildb.error());
    auto konten = app::vollzugriff_konten(*maildb);
    if (!konten) return kontext::ohne_art(konten.error().text());
    const std::string konten_json = json_kompakt(nlohmann::json(*konten));

    auto gespeichert = meta_lesen(db, "seit");
    if (!gespeichert) return std::unexpected(gespeichert.error());
    // Stays at `jetzt` when nothing is stored or the text is not a number: "abc" at 4000 becomes
    // 4000.
    std::int64_t seit = jetzt;
    if (*gespeichert)
        if (auto n = auth::versuche_lesen(**gespeichert)) seit = *n;
    if (auto r = meta_schreiben(db, "seit", std::to_string(seit)); !r) return r;

    // Reads of `meta` decide the writes: immediate, so a commit of another
    // connection in between cannot fail this run half way.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    nlohmann::json ereignisse = nlohmann::json::array();
    // Whether a baseline existed before this run, kept per kind and account to spare a lookup for
    // each item.
    std::map<std::string, bool> basis;
    for (auto art : {store::Eintragsart::Mail, store::Eintragsart::Termin,
                     store::Eintragsart::Aufgabe, store::Eintragsart::Notiz}) {
        const std::string name(store::eintragsart_name(art));
        auto gelesen = store::neue_eintraege_lesen(
            *maildb, art, seit, konten_json,
            [&](store::NeuerEintrag e) -> std::expected<void, std::string> {
                const std::string schluessel = "basis:" + name + ":" + e.konto;
                auto b = basis.find(schluessel);
                if (b == basis.end()) {
                    auto wert = meta_lesen(db, schluessel);
                    if (!wert) return std::unexpected(wert.error().text);
                    b = basis.emplace(schluessel, wert->has_value()).first;
                }
                auto neu = als_gesehen_merken(db, name, e.konto, e.kennung);
                if (!neu) return std::unexpected(std::move(neu.error().text));
                bool ereignis = false;
                if (art == store::Eintragsart::Mail) {
                    // Sender and receipt time stand before this marker, so the identity ignores
                    // the body. Without the marker `find` returns npos and the whole text counts.
                    const auto ende = e.inhalt.find("; Inhalt: ");
                    const std::string identitaet = e.titel + "\n" + e.inhalt.substr(0, ende);
                    auto erstmals = mailidentitaet_merken(db, e.konto, identitaet);
                    if (!erstmals) return std::unexpected(std::move(erstmals.error().text));
                    // Both must be new: a known mail under another id is marked as seen but raises
                    // no event.
                    ereignis = *neu && *erstmals;
                } else {
                    // Without a baseline the item was there before the first run, so it is marked
                    // and not reported.
                    ereignis = *neu && b->second;
                }
                if (ereignis)
                    ereignisse.push_back({{"art", name},
                                          {"konto", e.konto},
                                          {"kennung", e.kennung},
                                          {"titel", e.titel},
                                          {"inhalt", e.inhalt}});
                return {};
            });
        if (!gelesen) return kontext::ohne_art(gelesen.error());
        auto alle = store::kontokennungen_lesen(*maildb);
        if (!alle) return kontext::aus_speicher(alle.error());
        // Goes over the accounts, not the items read: an account that is still empty gets its
        // baseline too, and its first item later is an event. It must follow the reading, or old
        // items would count as new.
        for (const auto& konto : *alle) {
            if (std::find(konten->begin(), konten->end(), konto) == konten->end()) continue;
            if (auto r = eintragsbasis_merken(db, "basis:" + name + ":" + konto); !r) return r;
        }
    }
    if (einreihen) {
        std::size_t pos = 0;
        while (auto gruppe = naechste_gleichartige_gruppe(ereignisse, pos)) {
            // A group of 12 becomes jobs of 5, 5 and 2.
            for (std::size_t i = 0; i < gruppe->size(); i += kEreignisseJeArbeit) {
                nlohmann::json stueck = nlohmann::json::array();
                for (std::size_t k = i; k < gruppe->size() && k < i + kEreignisseJeArbeit; ++k)
                    stueck.push_back((*gruppe)[k]);
                if (auto r = ereignisarbeit_einreihen(
                        db, json_kompakt(nlohmann::json{{"ereignisse", stueck}}), jetzt);
                    !r)
                    return r;
            }
        }
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
