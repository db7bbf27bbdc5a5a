/*
 * Runs small SELECTs on the connection passed in and supplies the SQL for the item intake. The
 * single-value lookups share one helper; the intake queries are only chosen here, while
 * neue_eintraege_lesen prepares, binds and steps them.
 */
#include "store/mitarbeiter_quellen.hpp"

namespace kelvo::store {

namespace {

// The values are bound in the order given, the first to ?1. A missing row is an empty optional,
// kept apart from a failed read, which is the error.
std::expected<std::optional<std::string>, StoreError> ein_text(Verbindung& v, std::string_view sql,
                                                               auto... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    a->binden(werte...);
    auto r = a->erste([](const Zeile& z) { return z.text(0); });
    if (!r) return std::unexpected(r.error());
    return std::move(*r);
}

}  // namespace

std::expected<std::vector<std::string>, StoreError> kontokennungen_lesen(Verbindung& v) {
    auto a = v.vorbereiten("SELECT id FROM accounts");
    if (!a) return std::unexpected(a.error());
    return a->alle([](const Zeile& z) { return z.text(0); });
}

std::expected<std::optional<std::string>, StoreError> kontoeinstellung_lesen(
    Verbindung& v, std::string_view konto, std::string_view schluessel) {
    return ein_text(v, "SELECT value FROM account_settings WHERE account=?1 AND key=?2", konto,
                    schluessel);
}

std::expected<std::optional<std::string>, StoreError> metawert_lesen(Verbindung& v,
                                                                     std::string_view schluessel) {
    return ein_text(v, "SELECT value FROM meta WHERE key=?1", schluessel);
}

// A value outside the enum gives an empty text.
std::string_view eintragsart_name(Eintragsart art) {
    switch (art) {
        case Eintragsart::Mail:
            return "mail";
        case Eintragsart::Termin:
            return "termin";
        case Eintragsart::Aufgabe:
            return "aufgabe";
        case Eintragsart::Notiz:
            return "notiz";
    }
    return "";
}

std::expected<bool, StoreError> eintrag_vorhanden(Verbindung& v, Eintragsart art,
                                                  std::string_view konto,
                                                  std::string_view kennung) {
    // The tables differ but the two parameters do not, so one bind serves each kind. EXISTS yields
    // a row either way, 0 or 1, so an absent item reads as false.
    std::string_view sql;
    switch (art) {
        case Eintragsart::Mail:
            sql = "SELECT EXISTS(SELECT 1 FROM messages WHERE account=?1 AND id=?2)";
            break;
        case Eintragsart::Termin:
            sql = "SELECT EXISTS(SELECT 1 FROM termine WHERE account=?1 AND id=?2)";
            break;
        case Eintragsart::Aufgabe:
            sql = "SELECT EXISTS(SELECT 1 FROM aufgaben WHERE account=?1 AND id=?2)";
            break;
        case Eintragsart::Notiz:
            sql = "SELECT EXISTS(SELECT 1 FROM notizen WHERE account=?1 AND id=?2)";
            break;
    }
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error());
    auto w = a->binden(konto, kennung).erste([](const Zeile& z) { return z.flag(0); });
    if (!w) return std::unexpected(w.error());
    return w->value_or(false);
}

namespace detail {

// Each query has to yield account, id, title and content in this order, because the reader takes
// columns 0 to 3 by position. ?1 is the start time and ?2 the JSON array of accounts; an empty
// array selects nothing.
std::string_view eintragsabfrage(Eintragsart art) {
    switch (art) {
        // The start is inclusive: with 1000, a mail received at 1000 is in and one at 999 is not.
        // The join leaves out mail whose folder has no row in folders. A missing body becomes an
        // empty text, a longer one is cut to 6000 characters.
        case Eintragsart::Mail:
            return "SELECT * FROM (SELECT m.account,m.id,m.subject,printf('Von: %s; Empfang: %d; "
                   "Inhalt: "
                   "%s',m.from_email,m.received_at,substr(coalesce((SELECT body_text FROM "
                   "message_bodies WHERE zeile=m.rowid),''),1,6000)) "
                   "FROM messages m JOIN folders f ON f.account=m.account AND f.id=m.folder WHERE "
                   "m.received_at>=?1 AND lower(f.role) NOT IN "
                   "('drafts','sent','trash','junk','deleted','outbox','spam') ORDER BY "
                   "m.received_at,m.id) WHERE account IN (SELECT value FROM json_each(?2))";
        // ?1 is only compared with zero, so the start time does not narrow the result: with 5000,
        // an appointment beginning at 10 is still returned.
        case Eintragsart::Termin:
            return "SELECT * FROM (SELECT account,id,titel,printf('Beginn: %d; Ende: %d; Ort: "
                   "%s',beginn_ms,ende_ms,ort) FROM termine WHERE ?1>=0) WHERE account IN (SELECT "
                   "value FROM json_each(?2))";
        // SQLite's printf writes a NULL due time as 0.
        case Eintragsart::Aufgabe:
            return "SELECT * FROM (SELECT account,id,titel,printf('Fällig: %d; Erledigt: "
                   "%d',faellig_ms,erledigt) FROM aufgaben WHERE ?1>=0) WHERE account IN (SELECT "
                   "value FROM json_each(?2))";
        // The content is the bare text without labels; of 15000 characters the first 12000 remain.
        case Eintragsart::Notiz:
            return "SELECT * FROM (SELECT account,id,titel,substr(text,1,12000) FROM notizen WHERE "
                   "?1>=0) WHERE account IN (SELECT value FROM json_each(?2))";
    }
    return "";
}

}  // namespace detail

}  // namespace kelvo::store
