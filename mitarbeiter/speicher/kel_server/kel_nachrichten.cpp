/*
 * Writes the two kinds of run entries into `nachrichten` and reads back a conversation's newest
 * entry. Both inserts pass their statement's result through one helper, which turns it into the
 * new row's id or a converted error. The reads take the conversation from the `MitarbeiterDb`,
 * while the inserts take it as an argument.
 */
#include "mitarbeiter/speicher/kel_server/kel_nachrichten.hpp"

#include <utility>

namespace kelvo::mitarbeiter {

namespace {

// The insert has already run as an argument when this body starts. The rowid belongs to the
// connection, so it must be read before another insert on `v` replaces it.
Ergebnis<std::int64_t> eingetragen(store::Verbindung& v,
                                   const std::expected<std::int64_t, store::StoreError>& r) {
    if (!r) return kontext::aus_speicher(r.error());
    return v.letzte_rowid();
}

}  // namespace

Ergebnis<std::int64_t> kel_antwort_eintragen(store::Verbindung& v, std::string_view text,
                                             std::int64_t zeit, std::int64_t gespraech) {
    return eingetragen(
        v, v.ausfuehren(
               "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES ('assistent',?,?,?)",
               text, zeit, gespraech));
}

Ergebnis<std::int64_t> kel_auftragstext_eintragen(store::Verbindung& v, std::string_view text,
                                                  std::int64_t zeit, std::int64_t gespraech) {
    return eingetragen(
        v,
        v.ausfuehren("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES ('nutzer',?,?,?)",
                     text, zeit, gespraech));
}

// Newest means the highest id, not the latest `zeit`. Blanked entries are skipped, so the entry
// before them answers.
Ergebnis<std::optional<LetzteNachricht>> letzte_nachricht_lesen(MitarbeiterDb& db) {
    return kontext::erste_zeile(
        db.verbindung,
        "SELECT id,rolle,text FROM nachrichten WHERE gespraech=? AND rolle<>'geloescht' ORDER BY "
        "id DESC LIMIT 1",
        [](const store::Zeile& r) -> std::expected<LetzteNachricht, store::StoreError> {
            auto id = r.i64(0);
            if (!id) return std::unexpected(id.error());
            auto rolle = r.text(1);
            if (!rolle) return std::unexpected(rolle.error());
            // A NULL text is allowed here and becomes an empty string below, while a failed read
            // still ends in an error.
            auto text = r.text_opt(2);
            if (!text) return std::unexpected(text.error());
            return LetzteNachricht{*id, std::move(*rolle), text->value_or("")};
        },
        db.gespraech);
}

Ergebnis<std::optional<std::string>> letzte_rolle_lesen(MitarbeiterDb& db) {
    return kontext::erste_zeile(db.verbindung,
                                "SELECT rolle FROM nachrichten WHERE gespraech=? AND "
                                "rolle<>'geloescht' ORDER BY id DESC LIMIT 1",
                                kontext::lies_text, db.gespraech);
}

}  // namespace kelvo::mitarbeiter
