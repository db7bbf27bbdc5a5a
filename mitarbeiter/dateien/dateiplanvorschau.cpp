/*
 * Turns a request to move, copy, archive, restore or export files into a stored plan of pending
 * changes; the working folder is read but not altered here. Archiving only builds a list of moves
 * and hands it to the general move and copy preview, while restore and export share a path for one
 * file whose bytes come from the database. Both paths end in one function that writes the plan in
 * a single transaction. Folder, arguments and destinations are checked before that, so a refused
 * request stores no plan. The fingerprint recorded with each change is what the later steps
 * compare the real files with.
 */
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/sha256.hpp"
#include "mitarbeiter/dateien/dateihilfen.hpp"
#include "mitarbeiter/dateien/dateiplanteile.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter::dateiplan {

namespace {

// 25 * 1024 * 1024 bytes for one prepared file and 500 * 1024 * 1024 for the prepared contents
// together; reaching either limit exactly is still accepted.
constexpr std::uint64_t kInhaltHoechstens = 26'214'400;
constexpr std::uint64_t kAblageHoechstens = 524'288'000;

constexpr std::string_view kEindeutig =
    "Quellen und Ziele müssen eindeutig sein und dürfen sich nicht überschneiden.";
constexpr std::string_view kKette =
    "Ein Ziel ist gleichzeitig Quelle dieses Auftrags. Bitte getrennte Schritte planen.";

// A new plan with its entries, and the identity each source had when its preview read it.
Ergebnis<json> plan_anlegen(MitarbeiterDb& db, const Arbeitsordner& ordner,
                            std::vector<Change> changes,
                            const std::optional<std::string>& inhalt = std::nullopt,
                            const std::vector<std::optional<std::string>>& kennungen = {}) {
    auto id = kennung_erzeugen("files");
    if (!id) return std::unexpected(id.error());
    const Plan plan{*id, ordner.kennung, ordner.wurzel, jetzt(), std::move(changes)};
    auto& v = db.verbindung;
    // Header, entries, source identities and content share this one commit, so that no reader
    // finds a plan whose content or identities are still to come.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Voll);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = dateiplan_speichern(db, plan); !r) return std::unexpected(r.error());
    // The position in `kennungen` is the entry's index, so the caller must push one element per
    // change, in the same order. An empty element stores nothing, and that source is read and
    // hashed again later.
    for (std::size_t i = 0; i < kennungen.size(); ++i)
        if (kennungen[i])
            if (auto r =
                    dateiplanquelle_setzen(v, plan.id, static_cast<std::int64_t>(i), *kennungen[i]);
                !r)
                return std::unexpected(r.error());
    if (inhalt)
        if (auto r = dateiplaninhalt_eintragen(v, plan.id, *inhalt); !r)
            return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return kontext::aus_speicher(r.error());
    return dateiplan_stand(plan, 0, 100);
}

// Comparison key of a path within one request: "/" for "\", full lower case.
std::string vergleichsschluessel(std::string_view pfad) {
    std::string k(pfad);
    std::replace(k.begin(), k.end(), '\\', '/');
    return kleinschreibung(k);
}

// The appended "/" keeps siblings apart: "archiv/x" lies under "archiv", "archiv2/x" does not. "."
// takes in every path. The comparison is case-sensitive.
bool liegt_unter(const std::string& pfad, const std::string& ordner) {
    return ordner == "." || pfad == ordner || pfad.starts_with(ordner + "/");
}

// Plans one new file from bytes already in memory. The cheap size check comes first, then the
// total in the database, then folder and destination. An existing destination is refused, so a
// restore cannot be planned over a file that still stands there.
Ergebnis<json> einzeldatei_plan_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                            const json& a, std::string_view art,
                                            std::string inhalt) {
    if (inhalt.size() > kInhaltHoechstens) return kontext::ohne_art("Datei ist größer als 25 MiB.");
    auto summe = dateiplaninhalte_groesse(db.verbindung);
    if (!summe) return std::unexpected(summe.error());
    if (static_cast<std::uint64_t>(*summe) + inhalt.size() > kAblageHoechstens)
        return kontext::ohne_art("Die lokale Ablage vorbereiteter Dateiaufträge erreicht 500 MiB.");
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto ziel = argumente_lesen<Zielwahl>(a);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    if (auto z = ziel_pruefen(*ordner, ziel->destination); !z) return std::unexpected(z.error());
    // Without a source, the later step writes the stored content instead of copying. The
    // fingerprint can do without a write time because the created file is compared by size and
    // hash only.
    Change c{std::string(art),
             std::nullopt,
             std::move(ziel->destination),
             Fingerprint{inhalt.size(), std::nullopt, core::sha256_hex(inhalt)},
             "pending",
             {},
             {}};
    return plan_anlegen(db, *ordner, {std::move(c)}, inhalt);
}

// The extension of a path's last component in ASCII lower case; none for ".name".
std::string dateiendung(std::string_view pfad) {
    // With no separator, `find_last_of` gives npos and adding 1 wraps to 0, so the whole text is
    // the name. "a/Bericht.PDF" gives "pdf", "x.tar.gz" gives "gz", and "a." gives an empty
    // extension.
    const auto name = pfad.substr(pfad.find_last_of("/\\") + 1);
    const auto punkt = name.rfind('.');
    if (punkt == std::string_view::npos || punkt == 0) return {};
    std::string e(name.substr(punkt + 1));
    for (auto& c : e)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return e;
}

}  // namespace

// Checks the changes one after another and stops at the first refusal; the plan is stored only
// once all have passed. Each source is read in full to hash it.
Ergebnis<json> aenderungen_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                       const json& a) {
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto auswahl = argumente_lesen<Dateiauswahl>(a);
    if (!auswahl) return std::unexpected(std::move(auswahl.error()));
    std::set<std::string> quellen;
    std::set<std::string> ziele;
    // Remembers parent folders already found to exist, so that many destinations in one folder do
    // not look it up again.
    Zielordner zielordner;
    std::vector<Change> changes;
    std::vector<std::optional<std::string>> kennungen;
    for (const auto& e : *auswahl->changes) {
        auto art = argumente_lesen<Aenderungsart>(e);
        if (!art) return std::unexpected(std::move(art.error()));
        std::string& action = art->action;
        if (action != "move" && action != "copy")
            return kontext::ohne_art("Unterstützt werden Verschieben und Kopieren.");
        auto pfade = argumente_lesen<Aenderungspfade>(e);
        if (!pfade) return std::unexpected(std::move(pfade.error()));
        const std::string& source = pfade->source;
        std::string& destination = pfade->destination;
        auto s = pfad_im_arbeitsordner(source, false);
        if (!s) return std::unexpected(s.error());
        auto d = ziel_pruefen(*ordner, destination, &zielordner);
        if (!d) return std::unexpected(d.error());
        if (*s == *d) return kontext::ohne_art(std::string(kEindeutig));
        // Both keys must be taken before the strings are moved into the change below. Since they
        // ignore case, "a.txt" to "B.txt" followed by "b.txt" to "c.txt" counts as a chain: the
        // second source key "b.txt" is already among the destinations.
        const auto dk = vergleichsschluessel(destination);
        const auto sk = vergleichsschluessel(source);
        // Refuses two sources for one destination, and equally one source used twice, even for
        // copies to different destinations.
        if (!ziele.insert(dk).second || !quellen.insert(sk).second)
            return kontext::ohne_art(std::string(kEindeutig));
        // A chain or swap: b must exist as a source and be free as a destination, which no
        // preview can hold; refused before the fingerprint is read.
        if (quellen.contains(dk) || ziele.contains(sk))
            return kontext::ohne_art(std::string(kKette));
        auto g = quelle_lesen(*ordner, *s);
        if (!g) return std::unexpected(g.error());
        // Needs the descriptor that `g` still holds open. The result is empty for a file changed
        // within the last 50 ms or on a file system without fine timestamps.
        kennungen.push_back(inhaltskennung(g->quelle));
        changes.push_back({std::move(action),
                           std::move(pfade->source),
                           std::move(destination),
                           std::move(g->abdruck),
                           "pending",
                           {},
                           {}});
    }
    return plan_anlegen(db, *ordner, std::move(changes), std::nullopt, kennungen);
}

Ergebnis<json> archivierung_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                        const json& a) {
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto ziel = argumente_lesen<Archivziel>(a);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    auto archiv = pfad_im_arbeitsordner(ziel->archiveFolder, false);
    if (!archiv) return std::unexpected(archiv.error());
    auto auswahl = argumente_lesen<Archivauswahl>(a);
    if (!auswahl) return std::unexpected(std::move(auswahl.error()));
    const auto stichtag = auswahl->modifiedBeforeMs;
    auto folder = pfad_im_arbeitsordner(auswahl->folder, true);
    if (!folder) return std::unexpected(folder.error());
    auto lauf = ordner_durchsuchen(*ordner, auswahl->folder, auswahl->recursive);
    if (!lauf) return std::unexpected(lauf.error());
    // A partial listing would give a plan that silently leaves files out, so any truncation or
    // warning ends the request.
    if (lauf->gekuerzt || !lauf->warnungen.empty())
        return kontext::ohne_art(
            "Die Ordnerauswahl konnte nicht vollständig gelesen werden. Zuerst files.search "
            "prüfen und eine kleinere vollständige Auswahl verwenden.");
    json changes = json::array();
    for (const auto& d : lauf->dateien) {
        // Files already archived stay put; otherwise, with "." as the folder, "archiv/x" would
        // move to "archiv/archiv/x".
        if (liegt_unter(d.pfad, *archiv)) continue;
        // A file without a known time is left alone, and one changed exactly at the cutoff stays
        // too.
        if (!d.zeit || *d.zeit >= *stichtag) continue;
        // Keeps the subfolders below the selected folder, so equal names from different subfolders
        // do not collide: with folder "a/b", "a/b/c/x.txt" loses four characters and goes to
        // "archiv/c/x.txt".
        const auto unten = *folder == "." ? d.pfad : d.pfad.substr(folder->size() + 1);
        changes.push_back(
            json{{"action", "move"}, {"destination", *archiv + "/" + unten}, {"source", d.pfad}});
    }
    // No plan is stored here, so this answer carries its own status.
    if (changes.empty())
        return json{{"changes", json::array()},
                    {"dateField", "modifiedAt"},
                    {"hint", "Keine Dateien entsprechen dem Stichtag. Es wurde nichts geändert."},
                    {"modifiedBeforeMs", *stichtag},
                    {"status", "no_matches"}};
    // Passing the list on in request form puts every move through the same checks as a direct
    // request, in the folder already loaded.
    return aenderungen_vorbereiten(
        db, datenordner, json{{"changes", std::move(changes)}, {"scopeId", ordner->kennung}});
}

Ergebnis<json> wiederherstellung_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner,
                                             const json& a) {
    auto ordner = ordner_des_aufrufs_laden(db, datenordner, a);
    if (!ordner) return std::unexpected(ordner.error());
    auto version = argumente_lesen<Versionswahl>(a);
    if (!version) return std::unexpected(std::move(version.error()));
    // The lookup is given the conversation and the folder along with the version id; an empty
    // result is answered as a version that does not belong to them.
    auto bytes =
        dateiversion_inhalt(db.verbindung, version->versionId, db.gespraech, ordner->kennung);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes)
        return kontext::ohne_art(
            "Diese Dateiversion gehört nicht zum ausgewählten Arbeitsordner dieses Gesprächs.");
    return einzeldatei_plan_vorbereiten(db, datenordner, a, "restore", std::move(**bytes));
}

Ergebnis<json> export_vorbereiten(MitarbeiterDb& db, const fs::path& datenordner, const json& a) {
    auto wahl = argumente_lesen<Exportwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::int64_t dokument = wahl->documentId;
    auto& v = db.verbindung;
    if (auto t = arbeitsdokument_im_thema(v, db.gespraech, dokument); !t)
        return std::unexpected(t.error());
    auto zeile = dokumentname_und_original(v, dokument);
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return kontext::ohne_art("Dokument gehört nicht zum aktuellen Themenarchiv.");
    // Checked here against the format, again below once the working folder is loaded.
    auto ziel = argumente_lesen<Zielwahl>(a);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    // The stored bytes are exported unconverted, so only the letter case of the extension may
    // differ: "Plan.DOCX" may become "neu.docx", but not "neu.pdf".
    if (dateiendung((*zeile)->first) != dateiendung(ziel->destination))
        return kontext::ohne_art(
            "Die Dateiendung muss zum vorhandenen Dokumentformat passen. Für ein anderes Format "
            "zuerst Euro-Office-Export verwenden.");
    return einzeldatei_plan_vorbereiten(db, datenordner, a, "export", std::move((*zeile)->second));
}

}  // namespace kelvo::mitarbeiter::dateiplan
