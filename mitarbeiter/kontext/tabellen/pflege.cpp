/*
 * Reads and writes the one care row an entry can have. A single column reader serves the prepared
 * lookup here and can serve wider queries through its start column. Saving a setting resets the
 * result of the last check, and recording a check fills that result again without touching the
 * setting.
 */
#include "mitarbeiter/kontext/tabellen/pflege.hpp"

#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

// Column order comes from `kPflegeSpalten` and must match the offsets in `pflegezeile_lesen`,
// which reads by position, not by name.
constexpr auto kPflegeSql =
    sql_verketten("SELECT ", kPflegeSpalten, " FROM gedaechtnis_pflege p WHERE p.erinnerung=?");

}  // namespace

std::expected<Pflegezeile, store::StoreError> pflegezeile_lesen(const store::Zeile& z, int erste) {
    Pflegezeile p;
    // The first column only tells whether a care row exists. NULL there, as an outer join without
    // a match gives, yields the defaults instead of an error. With `erste` = 9, column 9 is this
    // test, `wichtig` is column 10 and `stand` column 18.
    if (z.ist_null(erste)) return p;
    auto wichtig = z.flag(erste + 1);
    if (!wichtig) return std::unexpected(wichtig.error());
    auto bis = z.i64_opt(erste + 2);
    if (!bis) return std::unexpected(bis.error());
    auto intervall = z.i64(erste + 3);
    if (!intervall) return std::unexpected(intervall.error());
    auto referenz = z.text_opt(erste + 4);
    if (!referenz) return std::unexpected(referenz.error());
    auto geprueft = z.i64_opt(erste + 5);
    if (!geprueft) return std::unexpected(geprueft.error());
    auto version = z.i64(erste + 6);
    if (!version) return std::unexpected(version.error());
    auto status = z.text(erste + 7);
    if (!status) return std::unexpected(status.error());
    auto hinweis = z.text(erste + 8);
    if (!hinweis) return std::unexpected(hinweis.error());
    auto stand = z.text(erste + 9);
    if (!stand) return std::unexpected(stand.error());
    p.wichtig = *wichtig;
    p.gueltig_bis = *bis;
    p.intervall = *intervall;
    p.referenz = std::move(*referenz);
    p.geprueft = *geprueft;
    p.version = *version;
    p.status = std::move(*status);
    p.hinweis = std::move(*hinweis);
    p.stand = std::move(*stand);
    return p;
}

Ergebnis<Pflegeleser> Pflegeleser::oeffnen(store::Verbindung& v) {
    auto a = v.vorbereiten(sql_text(kPflegeSql));
    if (!a) return kontext::aus_speicher(a.error());
    return Pflegeleser(std::move(*a));
}

Ergebnis<std::optional<Pflegezeile>> Pflegeleser::lesen(std::int64_t erinnerung) {
    a_.binden(erinnerung);
    auto zeile = a_.erste([](const store::Zeile& z) { return pflegezeile_lesen(z, 0); });
    if (!zeile) return kontext::aus_speicher(zeile.error());
    return std::move(*zeile);
}

Ergebnis<void> pflege_speichern(store::Verbindung& v, std::int64_t erinnerung,
                                const Pflegesetzung& s) {
    // Only the update branch names the four check columns. A fresh insert gets the same values
    // from the table's defaults (NULL, 0, 'ungeprueft', ''), so both branches end in the same
    // unchecked state; change them together.
    auto r = v.ausfuehren(
        "INSERT INTO gedaechtnis_pflege(erinnerung,wichtig,gueltig_bis,intervall,referenz,stand,"
        "zugeordnet) VALUES(?,?,?,?,?,?,?) ON CONFLICT(erinnerung) DO UPDATE SET "
        "wichtig=excluded.wichtig,gueltig_bis=excluded.gueltig_bis,intervall=excluded.intervall,"
        "referenz=excluded.referenz,stand=excluded.stand,zugeordnet=excluded.zugeordnet,geprueft="
        "NULL,version=0,status='ungeprueft',hinweis=''",
        erinnerung, s.wichtig, s.gueltig_bis, s.intervall, s.referenz, s.stand, s.zugeordnet);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

std::optional<Fachquellenstand> fachquelle_lesen(store::Verbindung& v, std::int64_t erinnerung) {
    auto a = v.vorbereiten(
        "SELECT referenz,stand,zugeordnet FROM gedaechtnis_pflege WHERE erinnerung=? AND referenz "
        "IS NOT NULL");
    // From here on a storage error looks the same as an entry without a reference: the caller gets
    // an empty result and cannot tell the two apart.
    if (!a) return std::nullopt;
    a->binden(erinnerung);
    auto z =
        a->erste([](const store::Zeile& z) -> std::expected<Fachquellenstand, store::StoreError> {
            auto r = z.text(0);
            if (!r) return std::unexpected(r.error());
            auto s = z.text(1);
            if (!s) return std::unexpected(s.error());
            auto n = z.i64(2);
            if (!n) return std::unexpected(n.error());
            return Fachquellenstand{std::move(*r), std::move(*s), *n};
        });
    // Two layers are tested: the outer one is a failed read, the inner one a query that found no
    // row.
    if (!z || !*z) return std::nullopt;
    return std::move(**z);
}

Ergebnis<void> pruefung_eintragen(store::Verbindung& v, std::int64_t erinnerung, std::int64_t zeit,
                                  std::int64_t version, std::string_view status,
                                  std::string_view hinweis) {
    // A plain UPDATE: for an entry without a care row it changes nothing and still returns
    // success. The `version` written is the checked one; `zugeordnet` keeps the version the
    // setting was made for.
    if (auto r = v.ausfuehren(
            "UPDATE gedaechtnis_pflege SET geprueft=?,version=?,status=?,hinweis=? WHERE "
            "erinnerung=?",
            zeit, version, status, hinweis, erinnerung);
        !r)
        return std::unexpected(Mitarbeiterfehler(r.error()));
    return {};
}

}  // namespace kelvo::kontext
