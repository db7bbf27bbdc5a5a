/*
 * Reads and changes which topic a conversation belongs to and which circle a topic belongs to.
 * Conversations reach a circle only through their topic, while the entries in `wissen` carry a
 * circle of their own, so moving a topic takes one call for the topic row and another for the
 * entries. Ownership is decided in SQL by comparing a circle's `eigentuemer` with the meta row
 * "gedaechtnisEigentuemer". The functions open no transaction themselves; steps that belong
 * together need one around them.
 */
#include "mitarbeiter/kontext/tabellen/themen.hpp"

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

namespace {

// Shared by the topic and circle queries, so each of them has to select the id first and the title
// second.
std::expected<Benannt, store::StoreError> benannt_lesen(const store::Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto titel = z.text(1);
    if (!titel) return std::unexpected(titel.error());
    return Benannt{*id, std::move(*titel)};
}

}  // namespace

// Without the owner's meta row the subquery is NULL, the comparison never holds and the result is
// none. A conversation without a topic and a topic in a circle of another owner give none as well,
// so the caller can't tell these cases apart.
Ergebnis<std::optional<std::int64_t>> eigener_kreis_lesen(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT t.kreis FROM gedaechtnis_themen t JOIN gespraech_themen g ON g.thema=t.id JOIN "
        "gedaechtnis_kreise k ON k.id=t.kreis WHERE g.gespraech=? AND k.eigentuemer=(SELECT wert "
        "FROM meta WHERE id='gedaechtnisEigentuemer')");
    if (!a) return std::unexpected(a.error());
    a->binden(gespraech);
    auto r = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!r) return std::unexpected(r.error());
    return *r;
}

Ergebnis<std::int64_t> thema_anlegen(store::Verbindung& v, std::string_view titel,
                                     std::string_view herkunft) {
    if (auto r = aendern(v, "INSERT INTO gedaechtnis_themen(titel,herkunft) VALUES(?,?)", titel,
                         herkunft);
        !r)
        return std::unexpected(r.error());
    // The rowid belongs to the connection's latest insert, so it has to be read before anything
    // else is inserted on it.
    return v.letzte_rowid();
}

Ergebnis<std::optional<std::string>> themenherkunft_lesen(store::Verbindung& v,
                                                          std::int64_t thema) {
    auto a = v.vorbereiten("SELECT herkunft FROM gedaechtnis_themen WHERE id=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(thema);
    auto r = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
    if (!r) return kontext::aus_speicher(r.error());
    // Two levels of optional meet here: the outer one is empty when the topic has no row, the
    // inner one when its `herkunft` is NULL. Both come back as none, whereas a stored empty text
    // comes back as a value.
    if (!*r) return std::optional<std::string>();
    return std::move(**r);
}

// The INSERT names no columns, so the values rely on the table's order: conversation first, then
// topic.
Ergebnis<void> gespraech_thema_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                         std::int64_t thema) {
    if (auto r = aendern(v, "INSERT INTO gespraech_themen VALUES(?,?)", gespraech, thema); !r)
        return std::unexpected(r.error());
    return {};
}

// An UPDATE matches nothing for a conversation that has no topic yet and adds no row; such a
// conversation goes through gespraech_thema_eintragen. The ids are bound topic first, the reverse
// of the parameters, and swapping them would still compile.
Ergebnis<void> gespraech_thema_setzen(store::Verbindung& v, std::int64_t gespraech,
                                      std::int64_t thema) {
    if (auto r =
            aendern(v, "UPDATE gespraech_themen SET thema=? WHERE gespraech=?", thema, gespraech);
        !r)
        return std::unexpected(r.error());
    return {};
}

Ergebnis<std::optional<Benannt>> gespraech_thema_lesen(store::Verbindung& v,
                                                       std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT t.id,t.titel FROM gespraech_themen g JOIN gedaechtnis_themen t ON t.id=g.thema "
        "WHERE g.gespraech=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    auto r = a->erste(benannt_lesen);
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

Ergebnis<bool> thema_vorhanden(store::Verbindung& v, std::int64_t thema) {
    return abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_themen WHERE id=?)", thema);
}

Ergebnis<bool> thema_im_kreis(store::Verbindung& v, std::int64_t thema, std::int64_t kreis) {
    return abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_themen WHERE id=? AND kreis=?)",
                        thema, kreis);
}

// The states listed here are the same seven as in offene_arbeit_vorhanden. A new open state has to
// go into both lists, or a job would count as open in one check and not in the other.
Ergebnis<bool> offene_arbeit_im_gespraech(store::Verbindung& v, std::int64_t gespraech) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE gespraech=? AND status IN "
        "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget','pausiert'))",
        gespraech);
}

// Without the owner's meta row no circle matches and the list is empty, which is not an error.
Ergebnis<std::vector<Benannt>> eigene_kreise_laden(store::Verbindung& v) {
    auto a = v.vorbereiten(
        "SELECT id,titel FROM gedaechtnis_kreise WHERE eigentuemer=(SELECT wert FROM meta WHERE "
        "id='gedaechtnisEigentuemer') ORDER BY id");
    if (!a) return kontext::aus_speicher(a.error());
    auto zeilen = a->alle(benannt_lesen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

Ergebnis<std::vector<Benannt>> themen_des_kreises_laden(store::Verbindung& v, std::int64_t kreis) {
    auto a = v.vorbereiten("SELECT id,titel FROM gedaechtnis_themen WHERE kreis=? ORDER BY id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(kreis);
    auto zeilen = a->alle(benannt_lesen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

Ergebnis<bool> offene_arbeit_vorhanden(store::Verbindung& v) {
    auto offen =
        mit_art::erste_zeile(v,
                             "SELECT EXISTS(SELECT 1 FROM arbeit WHERE status IN "
                             "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget',"
                             "'pausiert'))",
                             lies_flag);
    if (!offen) return std::unexpected(offen.error());
    // SELECT EXISTS yields one row holding 0 or 1, so the fallback covers only a result without a
    // row.
    return offen->value_or(false);
}

// The owner comes from the meta row by INSERT ... SELECT, so without that row nothing is inserted.
// OR IGNORE also drops a row that breaks a uniqueness rule without an error. Success therefore
// doesn't prove that a circle was added; kreis_mit_titel tells whether one with the title is
// there.
Ergebnis<void> kreis_anlegen(store::Verbindung& v, std::string_view titel) {
    if (auto r = mit_art::aendern(v,
                                  "INSERT OR IGNORE INTO gedaechtnis_kreise(titel,eigentuemer) "
                                  "SELECT ?,wert FROM meta WHERE id='gedaechtnisEigentuemer'",
                                  titel);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Goes by the title alone, whoever owns the circle; kreis_eigen answers the question of ownership
// for the id found.
Ergebnis<std::optional<std::int64_t>> kreis_mit_titel(store::Verbindung& v,
                                                      std::string_view titel) {
    return mit_art::erste_zeile(v, "SELECT id FROM gedaechtnis_kreise WHERE titel=?", lies_i64,
                                titel);
}

// An unknown circle id and a circle of another owner both give false.
Ergebnis<bool> kreis_eigen(store::Verbindung& v, std::int64_t kreis) {
    auto eigen = mit_art::erste_zeile(
        v,
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_kreise WHERE id=? AND "
        "eigentuemer=(SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'))",
        lies_flag, kreis);
    if (!eigen) return std::unexpected(eigen.error());
    return eigen->value_or(false);
}

// Changes the topic row alone. Until wissen_kreis_setzen has run with the same two ids, the
// entries of its conversations still name the old circle.
Ergebnis<void> thema_kreis_setzen(store::Verbindung& v, std::int64_t thema, std::int64_t kreis) {
    if (auto r =
            mit_art::aendern(v, "UPDATE gedaechtnis_themen SET kreis=? WHERE id=?", kreis, thema);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Finds the entries through the conversations that are in the topic at the time of the call. One
// that joins later keeps the circle its entries had until this runs again.
Ergebnis<void> wissen_kreis_setzen(store::Verbindung& v, std::int64_t thema, std::int64_t kreis) {
    if (auto r =
            mit_art::aendern(v,
                             "UPDATE wissen SET kreis=? WHERE gespraech IN (SELECT gespraech FROM "
                             "gespraech_themen WHERE thema=?)",
                             kreis, thema);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Builds the same key as kontextstand_leeren, so conversation 7 loses the row 'kontextStand:7'.
// The prefix has to stay equal in both places. Here the row itself goes, while the other function
// keeps it and overwrites its value.
Ergebnis<void> kontextstaende_des_themas_loeschen(store::Verbindung& v, std::int64_t thema) {
    if (auto r =
            mit_art::aendern(v,
                             "DELETE FROM meta WHERE id IN (SELECT 'kontextStand:'||gespraech FROM "
                             "gespraech_themen WHERE thema=?)",
                             thema);
        !r)
        return std::unexpected(r.error());
    return {};
}

}  // namespace kelvo::kontext
