/*
 * Turns a tool name into one operation on the work documents of the current topic and returns its
 * JSON result. The worker card found for the name gives the route, and the switch follows it.
 * Listing, reading and creating go straight to the archive functions, while evaluation and
 * attachment transfer first fetch a service connection or mail bytes through `k.betrieb`. Each
 * step returns its error at once, so a later step can rely on the values before it.
 */
#include "mitarbeiter/dokumente/dokumentwerkzeuge.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/dateien/mailanhang.hpp"
#include "auth/ms_konfiguration.hpp"
#include "mitarbeiter/dienste/dataloader.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/dokumente/auswertung.hpp"
#include "mitarbeiter/dokumente/unterlagen.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

namespace j = core::json;

// A working document of the topic; where to read from (no non-negative integer: the start) and
// whether as structure (only a boolean counts).
struct Dokumentwahl {
    // Only an integer that fits 64 signed bits is read: 3.0, "1" and null all end in "Dokument
    // fehlt.". -1 passes here and fails later, at the lookup in the topic.
    std::int64_t id = 0;
    std::uint64_t start = 0;
    bool struktur = false;
    static constexpr auto json_fields() {
        return j::record("Dokumentwahl",
                         j::field("id", &Dokumentwahl::id, j::required("Dokument fehlt.")),
                         j::field("start", &Dokumentwahl::start),
                         j::field("struktur", &Dokumentwahl::struktur))
            .lenient();
    }
};

Ergebnis<json> auswerten(Verteilerkontext& k, const json& a) {
    auto wahl = argumente_lesen<Dokumentwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::int64_t id = wahl->id;
    const auto& ms = k.betrieb.microsoft;
    // Both pointers are tested because the store is dereferenced for the connection below.
    if (!ms || !ms->anmeldespeicher)
        return kontext::ohne_art(std::string("Der Anmeldespeicher ist nicht verfügbar."));
    // Loaded anew on each call, so settings changed between two calls count for the second.
    auto verbindung =
        dataloader_verbindung_laden(k.db, *ms->anmeldespeicher, k.betrieb.datenordner);
    if (!verbindung) return std::unexpected(std::move(verbindung.error()));
    return arbeitsdokument_auswerten(k.db.verbindung, k.db.gespraech, id, *verbindung);
}

Ergebnis<json> anhang_uebernehmen(Verteilerkontext& k, const json& a) {
    // Resolves the arguments to the mail's attachment entry, which supplies the recorded size, the
    // file name and the origin stored with the document. A size of 26,214,400 bytes still passes,
    // 26,214,401 does not.
    auto bezug = app::mailanhang_laden(k.betrieb, a);
    if (!bezug) return kontext::ohne_art(std::move(bezug.error()));
    // The recorded size decides before anything is fetched.
    if (bezug->eintrag.size > kDokumentHoechstens)
        return kontext::ohne_art(std::string("Anhang größer als 25 MiB."));
    auto daten = app::anhang_bytes_laden(k.betrieb, *bezug);
    if (!daten) return kontext::ohne_art(std::move(daten.error()));
    // A reference into `daten`, which therefore has to live until the document is stored; the view
    // passed on copies nothing either.
    const auto& bytes = (*daten)->daten;
    // The origin names the mail so the attachment can be traced back; `konto` is null when the
    // reference carries no account.
    const json quelle{{"art", "mail"},
                      {"konto", bezug->konto ? json(*bezug->konto) : json(nullptr)},
                      {"kennung", bezug->kennung},
                      {"anhang", bezug->anhang}};
    auto id = arbeitsdokument_ablegen(
        k.db, bezug->eintrag.filename,
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), quelle);
    if (!id) return std::unexpected(std::move(id.error()));
    return json{{"dokument", *id}, {"aufgenommen", true}};
}

}  // namespace

Ergebnis<json> dokumentwerkzeug_ausfuehren(Verteilerkontext& k, std::string_view name,
                                           const json& a) {
    // An unknown name has no card and becomes `Weg::Keiner`. It ends in the same refusal as a
    // known tool whose route is not a document route.
    const auto* karte = mitarbeiterkarte_finden(name);
    switch (karte ? karte->weg : Weg::Keiner) {
        case Weg::Dokumentliste:
            return arbeitsdokumente_auflisten(k.db.verbindung, k.db.gespraech);
        case Weg::Dokumentlesen: {
            auto wahl = argumente_lesen<Dokumentwahl>(a);
            if (!wahl) return std::unexpected(std::move(wahl.error()));
            return arbeitsdokument_lesen(k.db.verbindung, k.db.gespraech, wahl->id, wahl->start,
                                         wahl->struktur);
        }
        case Weg::Dokumentauswertung:
            return auswerten(k, a);
        case Weg::Dokumentanhang:
            return anhang_uebernehmen(k, a);
        case Weg::Dokumenterstellung:
            return arbeitsunterlage_anlegen(k.db.verbindung, k.db.gespraech, a);
        default:
            break;
    }
    return kontext::ohne_art(std::string("Unbekanntes Dokumentwerkzeug."));
}

}  // namespace kelvo::mitarbeiter
