/*
 * Reads a maintenance command from JSON and applies it to a conversation's memory in one
 * transaction, refusing callers whose memory revision is stale. A thread change is preceded by a
 * snapshot of the topic's threads, which goes into the log with the revision read after the
 * change. Undo puts such a snapshot back, and the log reader offers it only for entries whose
 * revision is still the current one. The helpers here begin no transaction themselves, so a
 * failure halfway through several writes relies on the caller not committing.
 */
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <utility>

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/kontext/tabellen/faeden.hpp"
#include "mitarbeiter/kontext/tabellen/ordnung.hpp"
#include "mitarbeiter/kontext/tabellen/protokoll.hpp"
#include "mitarbeiter/kontext/tabellen/themen.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::Zeile;

// Looks the id up among the threads of the conversation's topic, so an id from another topic and
// one that does not exist get the same answer. An entry without an `id` yields null, which equals
// no number.
Ergebnis<void> faden_im_thema_pruefen(store::Verbindung& v, std::int64_t gespraech,
                                      std::int64_t faden) {
    auto faeden = faeden_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    if (std::ranges::none_of(*faeden,
                             [&](const json& f) { return f.value("id", json()) == faden; }))
        return std::unexpected(Mitarbeiterfehler(kFadenFremd));
    return {};
}

// The trimmed title when it is free in the topic; `ausser` 0 compares every thread.
Ergebnis<std::string> thementitel_pruefen(store::Verbindung& v, std::int64_t gespraech,
                                          std::string_view titel, std::int64_t ausser) {
    // The trimmed form is compared with the existing titles and returned, so callers must store
    // the result and not the title they passed in.
    const auto getrimmt = core::utf8::trimmen(titel);
    if (getrimmt.empty() || core::utf8::zeichen_zahl(titel) > 120)
        return std::unexpected(Mitarbeiterfehler(kTitelLaenge));
    auto vorhanden = fadentitel_vergeben(v, gespraech, getrimmt, ausser);
    if (!vorhanden) return std::unexpected(vorhanden.error());
    if (*vorhanden) return std::unexpected(Mitarbeiterfehler(kTitelVorhanden));
    return std::string(getrimmt);
}

// Moves one memory to the thread `ziel` together with its evidence. Neither id is checked here:
// both callers first test that the memory lies in the conversation's area, and that the target is
// a thread of the topic or one they have just created.
Ergebnis<void> erinnerung_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t erinnerung, std::int64_t ziel) {
    // The old thread has to be read before the next write replaces it, because the last step needs
    // it to detach the evidence there. The outer result carries a database error, the inner
    // optional a memory without a row.
    auto vorher = erinnerung_faden_lesen(v, erinnerung);
    if (!vorher) return std::unexpected(vorher.error());
    if (!*vorher) return std::unexpected(Mitarbeiterfehler(kKeineZeile));
    if (auto r = erinnerung_faden_setzen(v, erinnerung, ziel); !r) return r;
    if (auto r = belege_zuordnen(v, gespraech, erinnerung, ziel); !r) return r;
    return belege_loesen(v, gespraech, erinnerung, **vorher);
}

Ergebnis<void> erinnerung_einordnen(store::Verbindung& v, std::int64_t gespraech,
                                    const befehl::Einordnen& b) {
    if (auto r = erinnerung_im_gespraechsbereich(v, gespraech, b.id); !r)
        return std::unexpected(r.error());
    const auto art = erinnerungsart_name(b.kategorie);
    // The enum value is the index into its name table, so `erledigt`, value 1, picks the second
    // name. Reordering the enum without the table would store the wrong state.
    const auto zustand = json_names(b.zustand)[static_cast<std::size_t>(b.zustand)];
    return ordnung_des_nutzers_setzen(v, b.id, art, zustand);
}

// The four thread changes; each answers the text of its log entry.
struct Fadenaenderung {
    store::Verbindung& v;
    std::int64_t gespraech;

    // The thread's own id is passed as the exception of the title check, so its present title does
    // not count as taken by itself.
    Ergebnis<std::string_view> operator()(const befehl::Umbenennen& b) const {
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.faden); !r)
            return std::unexpected(r.error());
        auto titel = thementitel_pruefen(v, gespraech, b.titel, b.faden);
        if (!titel) return std::unexpected(titel.error());
        if (auto r = faden_umbenennen(v, b.faden, *titel); !r) return std::unexpected(r.error());
        return "Themenfaden umbenannt";
    }
    // Merges `quelle` into `ziel`: memories first, then the assignments, and only after these are
    // taken over are the source's own deleted. The alias from source to target comes last. The
    // source thread itself is not deleted here, which lets an undo give it back its title and
    // contents.
    Ergebnis<std::string_view> operator()(const befehl::Zusammenfuehren& b) const {
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.quelle); !r)
            return std::unexpected(r.error());
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.ziel); !r)
            return std::unexpected(r.error());
        // Tested after both membership checks, so a foreign thread named twice is answered as
        // foreign. Merging a thread with itself would go on to delete the very assignments it had
        // just taken over.
        if (b.quelle == b.ziel) return std::unexpected(Mitarbeiterfehler(kZweiFaeden));
        if (auto r = erinnerungen_umhaengen(v, gespraech, b.quelle, b.ziel); !r)
            return std::unexpected(r.error());
        if (auto r = zuordnung_uebernehmen(v, gespraech, b.quelle, b.ziel); !r)
            return std::unexpected(r.error());
        if (auto r = zuordnung_loeschen(v, gespraech, b.quelle); !r)
            return std::unexpected(r.error());
        if (auto r = faden_alias_eintragen(v, b.quelle, b.ziel); !r)
            return std::unexpected(r.error());
        return "Themenfäden zusammengeführt";
    }
    Ergebnis<std::string_view> operator()(const befehl::Zuordnen& b) const {
        if (auto r = erinnerung_im_gespraechsbereich(v, gespraech, b.id); !r)
            return std::unexpected(r.error());
        if (auto r = faden_im_thema_pruefen(v, gespraech, b.ziel); !r)
            return std::unexpected(r.error());
        if (auto r = erinnerung_zuordnen(v, gespraech, b.id, b.ziel); !r)
            return std::unexpected(r.error());
        return "Erinnerung neu zugeordnet";
    }
    // Splits one memory off into a new thread. The title is checked against all threads, with no
    // exception, before the thread is created. The undo recognises this thread by its absence from
    // the snapshot taken earlier.
    Ergebnis<std::string_view> operator()(const befehl::Abtrennen& b) const {
        if (auto r = erinnerung_im_gespraechsbereich(v, gespraech, b.id); !r)
            return std::unexpected(r.error());
        auto titel = thementitel_pruefen(v, gespraech, b.titel, 0);
        if (!titel) return std::unexpected(titel.error());
        auto faden = faden_anlegen(v, gespraech, *titel);
        if (!faden) return std::unexpected(faden.error());
        if (auto r = erinnerung_zuordnen(v, gespraech, b.id, *faden); !r)
            return std::unexpected(r.error());
        return "Neuen Themenfaden abgetrennt";
    }
};

// The rows of one array of a stored snapshot, each with `n` integer elements (a certainty
// as a number, a title as a text where the snapshot has them).
const json* schnappschuss_feld(const json& s, std::string_view name) {
    const auto it = s.find(name);
    return it != s.end() && it->is_array() ? &*it : nullptr;
}

// An empty array passes, since a topic may well have no aliases. Only the row length and the first
// element's type are tested here; the size test comes before `z[0]`, so an empty row is never
// indexed.
bool zeilen_gueltig(const json* zeilen, std::size_t n) {
    return zeilen && std::ranges::all_of(*zeilen, [n](const json& z) {
               return z.is_array() && z.size() == n && z[0].is_number_integer();
           });
}

// Restores a logged snapshot in a fixed order: clear what the current threads hold, put back
// titles, memories, assignments and aliases, then delete threads the snapshot does not know. The
// validation stands before the first write, so a snapshot of the wrong shape changes nothing.
Ergebnis<void> pflege_rueckgaengig(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t eintrag, std::int64_t revision) {
    auto vorher = protokoll_vorher_lesen(v, eintrag, gespraech, revision);
    if (!vorher) return std::unexpected(vorher.error());
    if (!*vorher) return std::unexpected(Mitarbeiterfehler(kWeitergearbeitet));
    auto gespeichert = core::json::parse(**vorher);
    if (!gespeichert) return std::unexpected(Mitarbeiterfehler(gespeichert.error().text()));
    const auto* faeden = schnappschuss_feld(*gespeichert, "faeden");
    const auto* zuordnung = schnappschuss_feld(*gespeichert, "zuordnung");
    const auto* erinnerungen = schnappschuss_feld(*gespeichert, "erinnerungen");
    const auto* aliases = schnappschuss_feld(*gespeichert, "aliases");
    // A snapshot that does not read as the four arrays undoes nothing.
    if (!zeilen_gueltig(faeden, 3) || !zeilen_gueltig(zuordnung, 3) ||
        !zeilen_gueltig(erinnerungen, 2) || !zeilen_gueltig(aliases, 2))
        return std::unexpected(Mitarbeiterfehler(kWeitergearbeitet));
    // The threads as they are now, not as they were saved: they may include one created since,
    // whose assignments and alias must be cleared too. The list is used again at the end to find
    // threads to delete.
    auto jetzt = faeden_schnappschuss(v, gespraech);
    if (!jetzt) return std::unexpected(jetzt.error());
    // One time serves every temporary title and the id keeps them apart: threads 7 and 8 at 1000
    // become `__undo_7_1000` and `__undo_8_1000`.
    const auto ms = core::jetzt_ms();
    for (const auto& f : (*jetzt)["faeden"]) {
        const auto id = f[0].get<std::int64_t>();
        if (auto r = zuordnung_loeschen(v, gespraech, id); !r) return r;
        if (auto r = faden_alias_loeschen(v, id); !r) return r;
        // Out of the way, so that swapped titles do not meet the per-conversation key.
        if (auto r =
                faden_umbenennen(v, id, "__undo_" + std::to_string(id) + "_" + std::to_string(ms));
            !r)
            return r;
    }
    // Collects the saved ids while the titles go back. If the snapshot holds threads 1 and 2 and
    // the topic now has 1, 2 and 5, then 5 is the one deleted at the end.
    std::set<std::int64_t> gespeicherte_faeden;
    for (const auto& f : *faeden) {
        gespeicherte_faeden.insert(f[0].get<std::int64_t>());
        if (auto r = faden_umbenennen(v, f[0].get<std::int64_t>(),
                                      f[2].is_string() ? f[2].get<std::string>() : f[2].dump());
            !r)
            return r;
    }
    // Each row is a memory and its former thread. This has to precede the deletion below, so that
    // memories split off into a new thread have left it before it goes.
    for (const auto& e : *erinnerungen)
        if (auto r = erinnerung_faden_setzen(v, e[0].get<std::int64_t>(), e[1].get<std::int64_t>());
            !r)
            return r;
    // The old assignments of the current threads were deleted above, so these rows replace them
    // and do not mix with them. A certainty that is not a number is entered as 0.0.
    for (const auto& z : *zuordnung)
        if (auto r = zuordnung_eintragen(v, z[0].get<std::int64_t>(), z[1].get<std::int64_t>(),
                                         z[2].is_number() ? z[2].get<double>() : 0.0);
            !r)
            return r;
    for (const auto& a : *aliases)
        if (auto r = faden_alias_eintragen(v, a[0].get<std::int64_t>(), a[1].get<std::int64_t>());
            !r)
            return r;
    // A thread made by a split-off goes again.
    for (const auto& f : (*jetzt)["faeden"]) {
        const auto id = f[0].get<std::int64_t>();
        if (gespeicherte_faeden.contains(id)) continue;
        if (auto r = faden_loeschen(v, id); !r) return r;
    }
    return protokoll_rueckgaengig_markieren(v, eintrag);
}

// Runs without a snapshot or log entry, so clearing the index cannot be undone through the log.
Ergebnis<void> index_leeren(store::Verbindung& v, std::int64_t gespraech) {
    return vektoren_im_thema_loeschen(v, gespraech);
}

}  // namespace

// Checks the field names before decoding, to name the unknown field and the ones expected. For
// `umbenennen` with a field `name` the answer is "unknown field `name`, expected `faden` or
// `titel`". Input that is no object, has no text `art` or has one not in the table skips this
// check and gets its answer from the decoder.
Ergebnis<Befehl> befehl_lesen(const json& wert) {
    // The fields of each alternative in declared order; none listed for "index_leeren".
    struct Felder {
        std::string_view art;
        std::array<std::string_view, 3> namen;
        // How many slots of `namen` are in use. Without it the unused ones would show up in the
        // error text as empty names.
        std::size_t zahl;
    };
    static constexpr std::array<Felder, 8> kFelder{{
        {"einordnen", {"id", "kategorie", "zustand"}, 3},
        {"zugriffskreis", {"kreis", "titel"}, 2},
        {"einstellen", {"id", "einstellung"}, 2},
        {"umbenennen", {"faden", "titel"}, 2},
        {"zusammenfuehren", {"quelle", "ziel"}, 2},
        {"zuordnen", {"id", "ziel"}, 2},
        {"abtrennen", {"id", "titel"}, 2},
        {"rueckgaengig", {"id"}, 1},
    }};
    const auto art = wert.is_object() ? wert.find("art") : wert.end();
    if (art != wert.end() && art->is_string()) {
        const auto* felder = std::ranges::find_if(
            kFelder, [&](const Felder& f) { return f.art == art->get_ref<const std::string&>(); });
        if (felder != kFelder.end()) {
            const auto namen = std::span(felder->namen).first(felder->zahl);
            // Stops at the first unknown field. JSON objects iterate in key order here, so that is
            // the alphabetically first one, whatever the order in the input.
            for (auto it = wert.begin(); it != wert.end(); ++it) {
                if (it.key() == "art" || std::ranges::find(namen, it.key()) != namen.end())
                    continue;
                std::string liste;
                // Joins the names with commas and puts "or" before the last: three names read "one
                // of `id`, `kategorie` or `zustand`", a single one just "`id`".
                for (std::size_t i = 0; i < namen.size(); ++i)
                    liste += std::string(i == 0                  ? ""
                                         : i + 1 == namen.size() ? " or "
                                                                 : ", ") +
                             "`" + std::string(namen[i]) + "`";
                if (namen.size() > 2) liste = "one of " + liste;
                return std::unexpected(
                    Mitarbeiterfehler("unknown field `" + it.key() + "`, expected " + liste));
            }
        }
    }
    auto b = core::json::from_value<Befehl>(wert);
    if (!b) return std::unexpected(Mitarbeiterfehler(b.error().text()));
    return std::move(*b);
}

// Gathers the threads of the topic and, for each, its assignments, memories and aliases into four
// flat arrays of rows. The row layout is a contract with the undo, which checks for 3, 3, 2 and 2
// elements and reads the thread's id at index 0 and its title at index 2; change both together.
Ergebnis<json> faeden_schnappschuss(store::Verbindung& v, std::int64_t gespraech) {
    auto faeden = fadenzeilen_des_themas(v, gespraech);
    if (!faeden) return std::unexpected(faeden.error());
    json zuordnung = json::array(), erinnerungen = json::array(), aliases = json::array();
    for (const auto& f : *faeden) {
        const auto id = f[0].get<std::int64_t>();
        auto z = zuordnungszeilen(v, gespraech, id);
        if (!z) return std::unexpected(z.error());
        for (auto& e : *z) zuordnung.push_back(std::move(e));
        auto e = erinnerungszeilen_des_fadens(v, gespraech, id);
        if (!e) return std::unexpected(e.error());
        for (auto& x : *e) erinnerungen.push_back(std::move(x));
        auto a = aliaszeilen(v, id);
        if (!a) return std::unexpected(a.error());
        for (auto& x : *a) aliases.push_back(std::move(x));
    }
    // The thread rows may be moved out only now, as the loop above still reads their ids.
    return json{{"aliases", std::move(aliases)},
                {"erinnerungen", std::move(erinnerungen)},
                {"faeden", als_array(std::move(*faeden))},
                {"zuordnung", std::move(zuordnung)}};
}

// Moves the conversation's whole topic into another circle, given either by id or by the title of
// a new one. All refusals about the topic's state come before a circle is created, and the target
// must belong to the local profile even when its id came from the caller.
Ergebnis<void> zugriffskreis_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                      std::optional<std::int64_t> kreis,
                                      const std::optional<std::string>& titel) {
    if (auto r = gespraech_kreis(v, gespraech); !r) return std::unexpected(r.error());
    auto thema_json = gespraech_thema_json(v, gespraech);
    if (!thema_json) return std::unexpected(thema_json.error());
    const auto thema = ganzzahl_feld(*thema_json, "id");
    if (!thema) return std::unexpected(Mitarbeiterfehler(kThemaFehltKreis));
    // Takes no conversation, so the question is not narrowed to this topic's work.
    auto offen = offene_arbeit_vorhanden(v);
    if (!offen) return std::unexpected(offen.error());
    if (*offen) return std::unexpected(Mitarbeiterfehler(kKreisOffeneArbeit));
    // Of the clean-up check only the links across the archive's border can refuse a move.
    auto bezuege = bezuege_zu_anderen_zaehlen(v, gespraech);
    if (!bezuege) return std::unexpected(bezuege.error());
    if (*bezuege > 0) return std::unexpected(Mitarbeiterfehler(kKreisGemeinsameBelege));
    std::int64_t ziel = 0;
    // Exactly one of the two must be given; both or neither is refused as an invalid choice.
    if (kreis && !titel) {
        ziel = *kreis;
    } else if (!kreis && titel) {
        const auto name = core::utf8::trimmen(*titel);
        const auto zeichen = core::utf8::zeichen_zahl(name);
        if (zeichen < 1 || zeichen > 80) return std::unexpected(Mitarbeiterfehler(kKreisWahl));
        if (auto r = kreis_anlegen(v, name); !r) return r;
        // Creating the circle returns no id, so it is looked up by the same trimmed name it was
        // created with.
        auto id = kreis_mit_titel(v, name);
        if (!id) return std::unexpected(id.error());
        if (!*id) return std::unexpected(Mitarbeiterfehler(kKeineZeile));
        ziel = **id;
    } else {
        return std::unexpected(Mitarbeiterfehler(kKreisWahl));
    }
    auto eigen = kreis_eigen(v, ziel);
    if (!eigen) return std::unexpected(eigen.error());
    if (!*eigen) return std::unexpected(Mitarbeiterfehler(kKreisFremd));
    // The topic and its knowledge must change circle together, or the two would disagree about who
    // may read them. The topic's vectors and context states are deleted instead of being carried
    // along.
    if (auto r = thema_kreis_setzen(v, *thema, ziel); !r) return r;
    if (auto r = wissen_kreis_setzen(v, *thema, ziel); !r) return r;
    if (auto r = vektoren_des_themas_loeschen(v, *thema); !r) return r;
    return kontextstaende_des_themas_loeschen(v, *thema);
}

Ergebnis<void> gedaechtnis_pflegen(store::Verbindung& v, std::int64_t gespraech,
                                   std::int64_t revision, const Befehl& befehl,
                                   const std::filesystem::path& datenordner) {
    if (auto r = gespraech_kreis(v, gespraech); !r) return std::unexpected(r.error());
    // An immediate transaction takes SQLite's write lock at once, so no other connection can write
    // between the revision check below and the commit. With a deferred one, the revision could
    // pass the check and be outdated by the first write.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(Mitarbeiterfehler(t.error()));
    auto stand = gedaechtnis_revision_lesen(v);
    if (!stand) return std::unexpected(stand.error());
    if (*stand != revision) return std::unexpected(Mitarbeiterfehler(kPflegeRevisionAlt));

    // The snapshot and text of a thread change; none for the other commands.
    std::optional<std::pair<json, std::string_view>> protokoll;
    // Takes the snapshot before the change, as afterwards the old state is gone, and keeps it only
    // if the change succeeds. The text is a view of a string literal and so outlives this call.
    auto fadenaenderung = [&](const auto& b) -> Ergebnis<void> {
        auto vorher = faeden_schnappschuss(v, gespraech);
        if (!vorher) return std::unexpected(vorher.error());
        auto text = Fadenaenderung{v, gespraech}(b);
        if (!text) return std::unexpected(text.error());
        protokoll.emplace(std::move(*vorher), *text);
        return {};
    };
    auto gemacht = std::visit(
        [&](const auto& b) -> Ergebnis<void> {
            using B = std::remove_cvref_t<decltype(b)>;
            if constexpr (std::is_same_v<B, befehl::Einordnen>) {
                return erinnerung_einordnen(v, gespraech, b);
            } else if constexpr (std::is_same_v<B, befehl::Zugriffskreis>) {
                return zugriffskreis_zuordnen(v, gespraech, b.kreis, b.titel);
            } else if constexpr (std::is_same_v<B, befehl::Einstellen>) {
                return pflege_einstellen(v, gespraech, b.id, b.einstellung, datenordner);
            } else if constexpr (std::is_same_v<B, befehl::Rueckgaengig>) {
                // An undo does not pass through the thread-change wrapper, so it writes no log
                // entry and cannot itself be undone.
                return pflege_rueckgaengig(v, gespraech, b.id, revision);
            } else if constexpr (std::is_same_v<B, befehl::IndexLeeren>) {
                return index_leeren(v, gespraech);
            } else {
                // Any alternative without a branch of its own lands here. A new command therefore
                // needs either a branch above or an overload in `Fadenaenderung`; with neither, it
                // does not compile.
                return fadenaenderung(b);
            }
        },
        befehl);
    if (!gemacht) return std::unexpected(gemacht.error());
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    if (protokoll) {
        // The revision is read again after the change was reported, because the log entry must
        // carry the state the change led to. An entry stored under the caller's older revision
        // would not match the current one when the log is read.
        auto neu = gedaechtnis_revision_lesen(v);
        if (!neu) return std::unexpected(neu.error());
        if (auto r = protokoll_eintragen(v, gespraech, *neu, protokoll->second,
                                         core::json::dump(protokoll->first), core::jetzt_ms());
            !r)
            return r;
    }
    if (auto c = t->commit(); !c) return std::unexpected(Mitarbeiterfehler(c.error()));
    return {};
}

Ergebnis<json> pflegeprotokoll_lesen(store::Verbindung& v, std::int64_t gespraech) {
    auto revision = gedaechtnis_revision_lesen(v);
    if (!revision) return std::unexpected(revision.error());
    auto zeilen = protokoll_laden(v, gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<json> liste;
    liste.reserve(zeilen->size());
    for (auto& z : *zeilen)
        liste.push_back(json{{"art", std::move(z.art)},
                             {"id", z.id},
                             {"rueckgaengigMoeglich", z.revision == *revision && !z.rueckgaengig},
                             {"zeit", z.zeit}});
    return als_array(std::move(liste));
}

}  // namespace kelvo::kontext
