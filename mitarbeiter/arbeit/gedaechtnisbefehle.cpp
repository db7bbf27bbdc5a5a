/*
 * Runs the memory page's commands as thin bodies inside `im_gedaechtnis`, which hands each body a
 * `MitarbeiterDb` and whose result goes back to the caller as it is. Bodies that concern a
 * conversation read it from the handle, `db.gespraech`, not from the parameter. The lambdas
 * capture by reference, so they may only run while the command is still on the stack. The source
 * check also exists as a function on a handle the caller already has, and the command form wraps
 * it.
 */
#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"

#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/lesen.hpp"
#include "mitarbeiter/kontext/quellenpruefung.hpp"
#include "mitarbeiter/kontext/verlauf.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> aufbewahrung_einstellen(const std::filesystem::path& datenordner,
                                       std::int64_t gespraech, std::int64_t revision,
                                       const Regel& regel) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        // `tage` goes before `aktiv`, the reverse of their order in `Regel`. Number and bool
        // convert into each other without an error, so a swap of 30 and true could arrive as 1 and
        // true.
        return aufbewahrung_festlegen(db, regel.tage, regel.aktiv, revision);
    });
}

Ergebnis<void> gedaechtnis_befehl_ausfuehren(const std::filesystem::path& datenordner,
                                             std::int64_t gespraech, std::int64_t revision,
                                             const kontext::Befehl& befehl) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        // `revision` is handed on without being compared here, so a refusal of an outdated one has
        // to come out of this call's result.
        return kontext::gedaechtnis_pflegen(db.verbindung, db.gespraech, revision, befehl,
                                            datenordner);
    });
}

// Opens no frame of its own: `db.gespraech` must already be set by the caller, since it decides
// whose memory is looked up.
Ergebnis<nlohmann::json> erinnerung_pruefen(MitarbeiterDb& db,
                                            const std::filesystem::path& datenordner,
                                            platform::Schluesselbund* bund,
                                            std::int64_t erinnerung) {
    // Lives on the stack for this one check. `bund` may be null and is passed on unexamined.
    kontext::AnbindungsFachquelle quelle(datenordner, bund);
    return kontext::gedaechtnis_pruefen(db.verbindung, db.gespraech, erinnerung, quelle);
}

Ergebnis<nlohmann::json> erinnerung_quelle_pruefen(const std::filesystem::path& datenordner,
                                                   platform::Schluesselbund* bund,
                                                   std::int64_t gespraech,
                                                   std::int64_t erinnerung) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return erinnerung_pruefen(db, datenordner, bund, erinnerung);
    });
}

Ergebnis<nlohmann::json> gedaechtnis_beleg_lesen(const std::filesystem::path& datenordner,
                                                 std::int64_t gespraech, std::int64_t nachricht,
                                                 std::uint64_t start) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        // The braces pair each name with its value: message 7 from character 0 travels on as
        // `nachricht` 7 and `start` 0, with no range check here.
        return kontext::gedaechtnis_lesen(db.verbindung, db.gespraech,
                                          {{"nachricht", nachricht}, {"start", start}});
    });
}

// `zugang` is taken by value because the body writes the conversation into it.
Ergebnis<nlohmann::json> gedaechtnis_durchsuchen(const std::filesystem::path& datenordner,
                                                 std::int64_t gespraech, std::string_view frage,
                                                 Suchzugangsergebnis zugang) {
    return im_gedaechtnis(
        datenordner, gespraech, [&](MitarbeiterDb& db) -> Ergebnis<nlohmann::json> {
            // Null when `zugang` holds a notice text instead of an access; the search still runs
            // then, with a null pointer.
            auto* z = std::get_if<Suchzugang>(&zugang);
            // Set before the search, as the usage is booked to this conversation.
            if (z) z->gespraech = db.gespraech;
            auto r = gedaechtnis_suchen(db, frage, z);
            // Also with semantic search off: the page learns why meaning could not be asked.
            if (const auto* hinweis = std::get_if<std::string>(&zugang); r && hinweis)
                (*r)["suchHinweis"] = *hinweis;
            // A failed search returns its error without the notice, because `*r` may only be
            // touched when `r` holds a value.
            return r;
        });
}

Ergebnis<nlohmann::json> erinnerung_verlauf_zeigen(const std::filesystem::path& datenordner,
                                                   std::int64_t gespraech,
                                                   std::int64_t erinnerung) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return kontext::erinnerung_verlauf(db.verbindung, db.gespraech, erinnerung);
    });
}

Ergebnis<void> erinnerung_entscheidung_treffen(const std::filesystem::path& datenordner,
                                               std::int64_t gespraech,
                                               const kontext::Entscheidung& entscheidung) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return kontext::erinnerung_entscheiden(db.verbindung, db.gespraech, entscheidung);
    });
}

Ergebnis<void> gedaechtnis_abschnitt_sperren(const std::filesystem::path& datenordner,
                                             std::int64_t abschnitt, bool gesperrt) {
    // With `std::nullopt` there is no conversation to rely on, so the body leaves `db.gespraech`
    // alone and names the section by its id only.
    return im_gedaechtnis(datenordner, std::nullopt, [&](MitarbeiterDb& db) {
        return kontext::abschnitt_sperren(db.verbindung, abschnitt, gesperrt);
    });
}

Ergebnis<void> gespraech_thema_verbinden(const std::filesystem::path& datenordner,
                                         std::int64_t gespraech, std::int64_t thema) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        // Conversation and topic are both plain 64-bit numbers, so the compiler would not notice
        // them swapped.
        return kontext::thema_verbinden(db.verbindung, db.gespraech, thema);
    });
}

}  // namespace kelvo::mitarbeiter
