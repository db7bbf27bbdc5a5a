/*
 * Reads messages from SQLite as lists, pages, texts and short heads, each query scoped to one
 * account and mostly to one folder. Paging runs on a key rather than on a skipped row count: the
 * last row's key is remembered in the store under the offset of the page that follows and the
 * list's stamp, and the next call continues from it. Folder and account lists share the same code
 * and differ in their statement set, whose placeholder numbers must agree with the binding
 * helpers. Pages read counts and rows in one transaction. Reading ahead only warms the disk and
 * never changes a result. Texts are fetched in chunks by id and can be merged with texts still
 * held in memory.
 */
#include "store/mail/seiten.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "core/versuch.hpp"
#include "store/json_spalten.hpp"
#include "store/nebenlauf.hpp"
#include "store/vorauslesen.hpp"

namespace kelvo::store {

namespace {

// Nothing is put between the two parts, so `rest` has to begin with its own space.
std::string liste(std::string_view spalten, std::string_view rest) {
    return "SELECT " + std::string(spalten) + std::string(rest);
}

// The column order is fixed by store_read_mail_text, which reads by position. The subselect keeps
// a message without a body row in the result, with NULL as its text; a plain join would drop it.
constexpr std::string_view kTextSpalten =
    "SELECT id, folder, subject, (SELECT body_text FROM message_bodies WHERE zeile = "
    "messages.rowid), from_name, from_email, received_at FROM messages ";

// The sender's label: the name, or the address where there is none.
std::string absender(std::optional<std::string> name, std::string email) {
    // An empty name counts as missing: name "" with address "a@b" gives "a@b". Just the chosen
    // string is moved from.
    return name && !name->empty() ? std::move(*name) : std::move(email);
}

}  // namespace

// Builds the same MailText from a message in memory that store_read_mail_text builds from a row,
// so the rules for a missing body and for the sender's label must stay alike in both. The strings
// are moved out, so `m` is spent afterwards.
MailText store_mail_text(core::Message&& m) {
    MailText t;
    t.id = std::move(m.id);
    t.folder = std::move(m.folder);
    t.subject = std::move(m.subject);
    t.body_text = std::move(m.body_text).value_or("");
    t.from_label = absender(std::move(m.from.name), std::move(m.from.email));
    t.received_at = m.received_at;
    return t;
}

// Positions follow kTextSpalten. All columns are read before anything is assembled, and the first
// that fails ends the call with its error. A NULL subject or body becomes an empty string, while a
// NULL id, folder or address is left to Zeile::text, which has no optional form.
std::expected<MailText, StoreError> store_read_mail_text(const Zeile& z) {
    KELVO_VERSUCH(auto from_name, z.text_opt(4));
    KELVO_VERSUCH(auto from_email, z.text(5));
    KELVO_VERSUCH(auto id, z.text(0));
    KELVO_VERSUCH(auto folder, z.text(1));
    KELVO_VERSUCH(auto subject, z.text_opt(2));
    KELVO_VERSUCH(auto body_text, z.text_opt(3));
    KELVO_VERSUCH(auto received_at, z.i64(6));
    MailText t;
    t.id = std::move(id);
    t.folder = std::move(folder);
    t.subject = std::move(subject).value_or("");
    t.body_text = std::move(body_text).value_or("");
    t.from_label = absender(std::move(from_name), std::move(from_email));
    t.received_at = received_at;
    return t;
}

std::expected<std::vector<MessageRow>, StoreError> store_list_folder_messages(
    Store& store, std::string_view account, std::string_view folder, std::uint32_t limit) {
    // Static, so the text is joined on the first call and reused by later ones.
    static const auto sql = liste(NACHRICHT_LISTENSPALTEN,
                                  " FROM messages WHERE account = ?1 AND folder = ?2 ORDER BY "
                                  "received_at DESC LIMIT ?3");
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, folder, limit).alle(store_read_message_row);
}

// The newest time not later than `bis`, which itself counts. An aggregate without GROUP BY gives
// one row even where nothing matches, with NULL in it, hence the optional read.
std::expected<std::optional<std::int64_t>, StoreError> store_newest_received_at(
    Store& store, std::string_view account, std::string_view folder, std::int64_t bis) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT max(received_at) FROM messages WHERE "
                                                 "account = ?1 AND folder = ?2 AND received_at "
                                                 "<= ?3"));
    KELVO_VERSUCH(
        auto r, a.binden(account, folder, bis).erste([](const Zeile& z) { return z.i64_opt(0); }));
    // Flattens two layers: no row at all and a row holding NULL both come out as nullopt.
    return r.value_or(std::nullopt);
}

std::expected<std::vector<MessageRow>, StoreError> store_list_recent_messages(
    Store& store, std::string_view account, std::uint32_t limit) {
    static const auto sql =
        liste(NACHRICHT_LISTENSPALTEN,
              " FROM messages WHERE account = ?1 ORDER BY received_at DESC LIMIT ?2");
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, limit).alle(store_read_message_row);
}

std::expected<std::vector<MessageRow>, StoreError> store_list_account_messages(
    Store& store, std::string_view account, std::uint32_t limit) {
    return store_list_recent_messages(store, account, limit);
}

// Takes NACHRICHT_SPALTEN instead of the list columns but goes through the same row reader, so
// both column lists have to keep the same positions.
std::expected<std::vector<MessageRow>, StoreError> store_list_recent_messages_full(
    Store& store, std::string_view account, std::uint32_t limit) {
    static const auto sql = liste(
        NACHRICHT_SPALTEN, " FROM messages WHERE account = ?1 ORDER BY received_at DESC LIMIT ?2");
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    return a.binden(account, limit).alle(store_read_message_row);
}

namespace {

// Enough for a few lists paged forward and back on one connection.
constexpr std::size_t kSeitenankerHoechstens = 32;

using Schluessel = Seitenschluessel;

using detail::Seitenanweisungen;

// The rows carry the rest of their key after the list columns (received_at and id are list
// columns already), for the page that follows.
#define KELVO_SEITE_SPALTEN ", kopf_datum, uid"
#define KELVO_SEITE_ORDNER " FROM messages WHERE account=?1 AND folder=?2"
#define KELVO_SEITE_KONTO " FROM messages WHERE account=?1"
// The comparison in KELVO_SEITE_NACH continues this order only as long as KELVO_NEUESTE_ZUERST
// sorts by the same four columns, all descending. Change one and the other must follow, or pages
// repeat or lose rows.
#define KELVO_SEITE_ORDNUNG " ORDER BY " KELVO_NEUESTE_ZUERST
// Opens the bracket and leaves it open; the user adds the other placeholders and closes it.
// KELVO_SEITE_NACH(3) ",?4,?5,?6)" ends in "<(?3,?4,?5,?6)". The row comparison goes from left to
// right: (100,90,7,"b") comes before (100,90,8,"a") because 7 < 8 decides before the ids are
// looked at.
#define KELVO_SEITE_NACH(n) " AND (received_at,kopf_datum,uid,id)<(?" #n
// Where a list row holds its key's parts.
constexpr std::array<int, 4> kSchluesselSpalten{6, 22, 23, 0};

// The two added columns land at 22 and 23 because the list columns fill 0 to 21. A column added to
// NACHRICHT_LISTENSPALTEN shifts them, and kSchluesselSpalten must move along.
std::string seitenspalten() { return std::string(NACHRICHT_LISTENSPALTEN) + KELVO_SEITE_SPALTEN; }

// Picks between two statement sets built once and kept until the program ends, so the returned
// reference stays valid. A folder takes ?2 and pushes each later placeholder up by one: the key
// sits at ?3 to ?6 with the limit at ?7, against ?2 to ?5 and ?6 for a whole account. The helper
// `binden` relies on exactly this shift.
const Seitenanweisungen& anweisungen(bool mit_ordner) {
    static const std::string spalten = seitenspalten();
    static const std::string ordner_erste =
        liste(spalten, KELVO_SEITE_ORDNER KELVO_SEITE_ORDNUNG " LIMIT ?3");
    static const std::string ordner_danach =
        liste(spalten,
              KELVO_SEITE_ORDNER KELVO_SEITE_NACH(3) ",?4,?5,?6)" KELVO_SEITE_ORDNUNG " LIMIT ?7");
    static const std::string konto_erste =
        liste(spalten, KELVO_SEITE_KONTO KELVO_SEITE_ORDNUNG " LIMIT ?2");
    static const std::string konto_danach =
        liste(spalten,
              KELVO_SEITE_KONTO KELVO_SEITE_NACH(2) ",?3,?4,?5)" KELVO_SEITE_ORDNUNG " LIMIT ?6");
#define KELVO_SEITE_ZEILEN "SELECT rowid"
    // Filled by position, so the order of the strings must match the order of the members in
    // Seitenanweisungen.
    static const Seitenanweisungen ordner{
        "SELECT anzahl, stand FROM ordner_bestand WHERE account=?1 AND folder=?2",
        ordner_erste,
        ordner_danach,
        "SELECT received_at, kopf_datum, uid, id" KELVO_SEITE_ORDNER KELVO_SEITE_ORDNUNG
        " LIMIT 1 OFFSET ?3",
        KELVO_SEITE_ZEILEN KELVO_SEITE_ORDNER KELVO_SEITE_ORDNUNG " LIMIT ?3",
        KELVO_SEITE_ZEILEN KELVO_SEITE_ORDNER KELVO_SEITE_NACH(3) ",?4,?5,?6)" KELVO_SEITE_ORDNUNG
                                                                  " LIMIT ?7",
        "SELECT received_at, kopf_datum, uid, id" KELVO_SEITE_ORDNER KELVO_SEITE_NACH(
            3) ",?4,?5,?6)" KELVO_SEITE_ORDNUNG " LIMIT 1 OFFSET ?7"};
    // An account's count and stamp are the sums over its folders. COALESCE is needed because SUM
    // over no rows is NULL, which the integer reads in bestand_lesen do not expect.
    static const Seitenanweisungen konto{
        "SELECT COALESCE(SUM(anzahl),0), COALESCE(SUM(stand),0) FROM ordner_bestand WHERE "
        "account=?1",
        konto_erste,
        konto_danach,
        "SELECT received_at, kopf_datum, uid, id" KELVO_SEITE_KONTO KELVO_SEITE_ORDNUNG
        " LIMIT 1 OFFSET ?2",
        KELVO_SEITE_ZEILEN KELVO_SEITE_KONTO KELVO_SEITE_ORDNUNG " LIMIT ?2",
        KELVO_SEITE_ZEILEN KELVO_SEITE_KONTO KELVO_SEITE_NACH(2) ",?3,?4,?5)" KELVO_SEITE_ORDNUNG
                                                                 " LIMIT ?6",
        "SELECT received_at, kopf_datum, uid, id" KELVO_SEITE_KONTO KELVO_SEITE_NACH(
            2) ",?3,?4,?5)" KELVO_SEITE_ORDNUNG " LIMIT 1 OFFSET ?6"};
    return mit_ordner ? ordner : konto;
}

#undef KELVO_SEITE_SPALTEN
#undef KELVO_SEITE_ORDNER
#undef KELVO_SEITE_KONTO
#undef KELVO_SEITE_ORDNUNG
#undef KELVO_SEITE_NACH
#undef KELVO_SEITE_ZEILEN

// The key from the columns at `spalten` (received_at, kopf_datum, uid, id).
std::expected<Schluessel, StoreError> schluessel_lesen(const Zeile& z, std::array<int, 4> spalten) {
    // Two layouts are in use: kSchluesselSpalten for full list rows, and {0,1,2,3} for the
    // statements that select just the key.
    Schluessel k;
    KELVO_VERSUCH(k.received_at, z.i64(spalten[0]));
    KELVO_VERSUCH(k.kopf_datum, z.i64(spalten[1]));
    KELVO_VERSUCH(k.uid, z.i64(spalten[2]));
    KELVO_VERSUCH(k.id, z.text(spalten[3]));
    return k;
}

bool gleiche_liste(const Seitenanker& a, std::string_view account,
                   const std::optional<std::string>& folder) {
    // Comparing the optionals keeps the account list (no folder) apart from a folder whose name is
    // empty.
    return a.account == account && a.folder == folder;
}

// Finds the key of the row just before `offset`, if a page ending there was read under the same
// stamp. A key with another stamp is no match, since rows may have moved to other places. The key
// is returned as a copy because schluessel_merken may erase its entry later in the same call.
std::optional<Schluessel> gemerkter_schluessel(Store& store, std::string_view account,
                                               const std::optional<std::string>& folder,
                                               std::uint32_t offset, std::int64_t stand) {
    for (const auto& a : store.seitenanker())
        if (a.offset == offset && a.stand == stand && gleiche_liste(a, account, folder))
            return a.schluessel;
    return std::nullopt;
}

void schluessel_merken(Store& store, std::string_view account,
                       const std::optional<std::string>& folder, std::uint32_t offset,
                       std::int64_t stand, Schluessel schluessel) {
    auto& anker = store.seitenanker();
    // Drops the entry about to be replaced and everything this list kept under another stamp;
    // other lists are untouched. With offsets 50 and 100 stored at stamp 7, remembering offset 50
    // at stamp 8 removes both.
    std::erase_if(anker, [&](const Seitenanker& a) {
        return (a.offset == offset || a.stand != stand) && gleiche_liste(a, account, folder);
    });
    // New entries go to the back, so the front is the one stored longest ago. Lookups do not
    // reorder, and a key used often can still be the one to go.
    if (anker.size() >= kSeitenankerHoechstens) anker.erase(anker.begin());
    anker.push_back(
        Seitenanker{std::string(account), folder, offset, stand, std::move(schluessel)});
}

// Binds the account and, for a folder list, the folder, then the rest.
template <class... Rest>
Anweisung& binden(Anweisung& a, std::string_view account, const std::optional<std::string>& folder,
                  const Rest&... rest) {
    // Without a folder its parameter is left out, not bound as NULL, which is what makes the later
    // values land on the lower numbers of the account statements.
    if (folder) return a.binden(account, *folder, rest...);
    return a.binden(account, rest...);
}

}  // namespace

// Hands out the very statements the paging here uses, not a second set.
const detail::Seitenanweisungen& detail::seiten_sql(bool mit_ordner) {
    return anweisungen(mit_ordner);
}

namespace {

// A TEXT column without a copy; any other storage class fails as Zeile::text does.
std::expected<std::string_view, StoreError> ansicht(const Zeile& z, int i) {
    KELVO_VERSUCH(const auto t, z.text_sicht(i));
    // text is called only for its error. This rests on text failing for each value for which
    // text_sicht yields nothing.
    if (!t) return std::unexpected(z.text(i).error());
    return *t;
}

// The list columns as store_read_message_row reads them, and failing as it fails, without
// the copies: the attachments (not shown in a list) are only checked for their storage class.
std::expected<void, StoreError> listenansicht_lesen(const Zeile& z, Listenansicht& aus) {
    // The views point into the statement's current row and `aus` is reused from row to row, so
    // every field has to be set on every call; one left out would keep a view of the row before.
    KELVO_VERSUCH(aus.id, ansicht(z, 0));
    KELVO_VERSUCH(aus.folder, ansicht(z, 1));
    KELVO_VERSUCH(aus.thread, ansicht(z, 2));
    KELVO_VERSUCH(aus.from_email, ansicht(z, 3));
    KELVO_VERSUCH(aus.from_name, z.text_sicht(4));
    KELVO_VERSUCH(aus.subject, ansicht(z, 5));
    KELVO_VERSUCH(aus.received_at, z.i64(6));
    KELVO_VERSUCH(aus.is_read, z.flag(7));
    KELVO_VERSUCH(aus.is_flagged, z.flag(8));
    KELVO_VERSUCH(aus.empfaenger, ansicht(z, 11));
    KELVO_VERSUCH(aus.has_attachments, z.flag(12));
    KELVO_VERSUCH(const auto antwort, ansicht(z, 13));
    // Only these three values pass; any other text becomes an empty view and not an error.
    aus.antwort = antwort == "geantwortet" || antwort == "allen" || antwort == "weitergeleitet"
                      ? antwort
                      : std::string_view();
    KELVO_VERSUCH(aus.anlass, store_read_anlass(z, {14, 15, 16, 17, 20, 21}));
    KELVO_VERSUCH(const auto kategorien, ansicht(z, 18));
    // Most rows have none: no reader for an empty list.
    if (kategorien == "[]")
        aus.kategorien.clear();
    else
        aus.kategorien = json_spalte_lesen<std::vector<std::string>>(kategorien);
    KELVO_SCHRITT(ansicht(z, 19));
    return {};
}

// The statement of the rows after `davor` (none: from the newest on), bound.
Anweisung& seite_binden(Anweisung& a, std::string_view account,
                        const std::optional<std::string>& folder,
                        const std::optional<Schluessel>& davor, std::uint32_t limit) {
    // `davor` decides how many values are bound, so the statement must have been chosen by the
    // same test: a "danach" one with a key, an "erste" one without.
    return davor ? binden(a, account, folder, davor->received_at, davor->kopf_datum, davor->uid,
                          davor->id, limit)
                 : binden(a, account, folder, limit);
}

// The rows' rowids from the index alone, so that all their pages are asked of the disk at
// once before the rows are read one after the other; the walk that asks for the index's own
// leaves (a thousand of them for 10,000 rows with long ids) reads them from its entries, and only
// where it did not find them all does a scan of the index through SQLite. Only a hint: a failure
// reads as none.
void zeilen_vorauslesen(Verbindung& db, const Seitenanweisungen& sql, std::string_view account,
                        const std::optional<std::string>& folder,
                        const std::optional<Schluessel>& davor, std::uint32_t limit,
                        std::size_t erwartet) {
    // The second slot is filled and passed on only for a folder list, matching an index that
    // begins with account and folder there and with account alone otherwise. The values are views
    // of the caller's strings, which outlive this call.
    std::array<Indexwert, 2> gleich{account, std::string_view()};
    if (folder) gleich[1] = std::string_view(*folder);
    std::array<Indexwert, 4> nach{};
    if (davor)
        nach = {davor->received_at, davor->kopf_datum, davor->uid, std::string_view(davor->id)};
    // The index every statement of `sql` walks.
    const auto gefunden = store::index_vorauslesen(
        db, folder ? "idx_messages_ordner_seite" : "idx_messages_konto_seite",
        {std::span(gleich).first(folder ? 2 : 1), std::span(nach).first(davor ? 4 : 0)}, erwartet);
    // Anything other than the full number sends control to the scan below, also when the list
    // merely ends before `expected` rows are reached, as can happen for a last page read by key.
    if (gefunden.size() == erwartet) {
        store::zeilen_vorauslesen(db, "messages", gefunden);
        return;
    }
    auto a = db.vorbereiten(davor ? sql.zeilen_danach : sql.zeilen_erste);
    if (!a) return;
    const auto zeilen = seite_binden(*a, account, folder, davor, limit)
                            .alle([](const Zeile& z) { return z.i64(0); }, erwartet);
    if (zeilen) store::zeilen_vorauslesen(db, "messages", *zeilen);
}

// The rows after `davor` (none: from the newest on), each with its preview, into `seite.rows`
// or through `besucher`; `seite.letzter` gets the last row's key.
std::expected<void, StoreError> zeilen_lesen(Verbindung& db, const Seitenanweisungen& sql,
                                             std::string_view account,
                                             const std::optional<std::string>& folder,
                                             const std::optional<Schluessel>& davor,
                                             std::uint32_t limit, std::size_t erwartet,
                                             const Seitenbesucher* besucher, MessagePage& seite,
                                             bool vorausgelesen = false) {
    // A caller that has already had these rows read ahead passes true and saves the second walk.
    if (!vorausgelesen) zeilen_vorauslesen(db, sql, account, folder, davor, limit, erwartet);
    KELVO_VERSUCH(auto a, db.vorbereiten(davor ? sql.danach : sql.erste));
    auto& gebunden = seite_binden(a, account, folder, davor, limit);
    if (!besucher) {
        // Each row overwrites `seite.letzter`, so the last one's key remains. With no rows it
        // stays unset, and the callers then remember nothing.
        KELVO_VERSUCH(seite.rows, gebunden.alle(
                                      [&](const Zeile& z) -> std::expected<MessageRow, StoreError> {
                                          KELVO_VERSUCH(seite.letzter,
                                                        schluessel_lesen(z, kSchluesselSpalten));
                                          return store_read_message_row(z);
                                      },
                                      erwartet));
        seite.anzahl = seite.rows.size();
        return {};
    }
    // Each row goes out as it is read: its texts are the statement's own, nothing is kept but
    // the key, read into one place row after row (the last row's stays, its id text reused: no
    // allocation a row).
    Listenansicht werte;
    Schluessel schluessel;
    for (;;) {
        // Stepping ends the life of the views taken from the row before, so a visitor must copy
        // whatever it wants to keep.
        KELVO_VERSUCH(const bool da, gebunden.schritt());
        if (!da) break;
        const Zeile z = gebunden.zeile();
        KELVO_SCHRITT(listenansicht_lesen(z, werte));
        // received_at and id as the list columns gave them, the rest after them.
        schluessel.received_at = werte.received_at;
        KELVO_VERSUCH(schluessel.kopf_datum, z.i64(kSchluesselSpalten[1]));
        KELVO_VERSUCH(schluessel.uid, z.i64(kSchluesselSpalten[2]));
        // Copied, not viewed, because the key has to survive the next step.
        schluessel.id.assign(werte.id);
        KELVO_VERSUCH(const auto vorschau, z.text_sicht(9));
        // An error from the visitor ends the reading and is returned as the result; rows handed
        // out before it cannot be taken back.
        KELVO_SCHRITT((*besucher)(werte, vorschau.value_or(std::string_view())));
        ++seite.anzahl;
    }
    // The check keeps an empty result from publishing a default key as if it were a row's.
    if (seite.anzahl > 0) seite.letzter = std::move(schluessel);
    return {};
}

// Returns the row count and the stamp, in that order. A folder without a row in ordner_bestand
// reads as {0, 0}, that is, as an empty list.
std::expected<std::array<std::int64_t, 2>, StoreError> bestand_lesen(
    Verbindung& db, const Seitenanweisungen& sql, std::string_view account,
    const std::optional<std::string>& folder) {
    KELVO_VERSUCH(auto a, db.vorbereiten(sql.bestand));
    KELVO_VERSUCH(
        auto bestand,
        binden(a, account, folder)
            .erste([](const Zeile& z) -> std::expected<std::array<std::int64_t, 2>, StoreError> {
                KELVO_VERSUCH(auto anzahl, z.i64(0));
                KELVO_VERSUCH(auto stand, z.i64(1));
                return std::array{anzahl, stand};
            }));
    return bestand.value_or(std::array<std::int64_t, 2>{0, 0});
}

}  // namespace

// The total comes from the kept per-folder counts; a page that follows one
// read before starts from the key of that page's last row while the list is
// unchanged, and any other deep page finds its first key in the index alone,
// so no page counts the folder or reads the rows it skips.
std::expected<MessagePage, StoreError> store_messages_page(Store& store, std::string_view account,
                                                           const std::optional<std::string>& folder,
                                                           std::uint32_t limit,
                                                           std::uint32_t offset,
                                                           const Seitenbesucher* besucher) {
    auto& db = store.db();
    const auto& sql = anweisungen(folder.has_value());
    // Inside a caller's transaction a rollback can bring a stamp back with
    // other rows behind it, so such a page leaves no key to continue from.
    const bool merken = !db.in_transaktion();
    // Total and rows see the same snapshot while another handle writes.
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    KELVO_VERSUCH(auto bestand, bestand_lesen(db, sql, account, folder));
    const auto [total, stand] = bestand;
    MessagePage seite;
    seite.total = total;
    seite.stand = stand;
    // A limit of 0 or an offset at or past the end is no error: the page comes back without rows
    // but with total and stamp.
    if (limit > 0 && offset < total) {
        std::optional<Schluessel> davor;
        if (offset > 0) {
            davor = gemerkter_schluessel(store, account, folder, offset, stand);
            if (!davor) {
                KELVO_VERSUCH(auto s, db.vorbereiten(sql.schluessel_bei));
                // The row before the page is wanted, hence offset - 1: for offset 100 the
                // statement skips 99 entries and returns the key of the 100th. The subtraction
                // cannot wrap, as offset is above 0 here.
                KELVO_VERSUCH(auto k,
                              binden(s, account, folder, offset - 1).erste([](const Zeile& z) {
                                  return schluessel_lesen(z, {0, 1, 2, 3});
                              }));
                davor = std::move(k);
            }
        }
        // At a deep offset a missing key means there is no row before the page. Reading on without
        // one would return the newest rows in place of an empty page.
        if (offset == 0 || davor) {
            // The expected number is capped by what is left: with 120 rows, offset 100 and limit
            // 50 it is 20.
            KELVO_SCHRITT(zeilen_lesen(
                db, sql, account, folder, davor, limit,
                static_cast<std::size_t>(std::min<std::int64_t>(limit, total - offset)), besucher,
                seite));
        }
        // Filed under the offset at which the next page starts: 50 rows from offset 50 are stored
        // under 100. The rows really read are counted, not the limit.
        if (merken && seite.letzter)
            schluessel_merken(store, account, folder,
                              offset + static_cast<std::uint32_t>(seite.anzahl), stand,
                              *seite.letzter);
    }
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return seite;
}

// Continues straight from a key the caller holds, with no search by offset. `offset` and `stand`
// serve only to remember the new last key. Count and stamp in the result are freshly read, so the
// caller can tell from the stamp whether the list changed since its first piece.
std::expected<MessagePage, StoreError> store_messages_page_nach(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    std::uint32_t limit, const Seitenschluessel& nach, std::uint32_t offset, std::int64_t stand,
    const Seitenbesucher* besucher, bool vorausgelesen) {
    auto& db = store.db();
    const auto& sql = anweisungen(folder.has_value());
    const bool merken = !db.in_transaktion();
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    KELVO_VERSUCH(auto bestand, bestand_lesen(db, sql, account, folder));
    MessagePage seite;
    seite.total = bestand[0];
    seite.stand = bestand[1];
    if (limit > 0) {
        // How many rows follow the key is not worked out here, so the expected number is the
        // limit, held to 1,000 at most. The limit itself still goes into the statement uncut.
        KELVO_SCHRITT(zeilen_lesen(db, sql, account, folder, nach, limit,
                                   std::min<std::size_t>(limit, 1'000), besucher, seite,
                                   vorausgelesen));
        // Only under the first piece's stamp is `offset` still the row's place.
        if (merken && seite.letzter && seite.stand == stand)
            schluessel_merken(store, account, folder,
                              offset + static_cast<std::uint32_t>(seite.anzahl), stand,
                              *seite.letzter);
    }
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return seite;
}

// Starts a read-ahead of the index and rows after `nach` beside the caller and returns its
// progress counter at once. Null means none was started, because it could not be prepared or no
// entries were asked for; callers must handle that.
std::shared_ptr<const std::atomic<std::size_t>> store_messages_vorlauf(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    const Seitenschluessel& nach, std::size_t eintraege) {
    auto vorlauf = Listenvorlauf::vorbereiten(
        store.db(), "messages", folder ? "idx_messages_ordner_seite" : "idx_messages_konto_seite");
    if (!vorlauf || eintraege == 0) return nullptr;
    auto gefragt = std::make_shared<std::atomic<std::size_t>>(0);
    // The task owns copies of account, folder and key, since the caller's may be gone before it
    // runs. The counter is shared, so it lives until both the task and the caller have let go of
    // it.
    nebenher(
        [vorlauf = *vorlauf, account = std::string(account), folder, nach, eintraege, gefragt] {
            // Built inside the task on purpose: these views must point at the task's own copies.
            std::array<Indexwert, 2> gleich{std::string_view(account), std::string_view()};
            if (folder) gleich[1] = std::string_view(*folder);
            const std::array<Indexwert, 4> ab{nach.received_at, nach.kopf_datum, nach.uid,
                                              std::string_view(nach.id)};
            vorlauf.laufen({std::span(gleich).first(folder ? 2 : 1), ab}, eintraege, 1'000,
                           gefragt.get());
        });
    return gefragt;
}

// Reports the key of every `schritt`-th row after `nach`, up to `anzahl` of them, so that pieces
// of a long list can be read independently. If `nach` is row 50 and schritt is 50, the callback
// gets the keys of rows 100, 150, 200 and so on, all from one snapshot.
std::expected<void, StoreError> store_messages_grenzen(
    Store& store, std::string_view account, const std::optional<std::string>& folder,
    const Seitenschluessel& nach, std::uint32_t schritt, std::size_t anzahl,
    const std::function<bool(const Seitenschluessel&)>& gefunden) {
    // Also keeps schritt - 1 below from wrapping around at 0.
    if (schritt == 0 || anzahl == 0) return {};
    auto& db = store.db();
    const auto& sql = anweisungen(folder.has_value());
    KELVO_VERSUCH(auto t, Transaktion::beginnen(db));
    KELVO_VERSUCH(auto a, db.vorbereiten(sql.grenze));
    Schluessel davor = nach;
    for (std::size_t i = 0; i < anzahl; ++i) {
        // Each search starts at the boundary just found and so passes over `schritt` entries, not
        // over everything since `nach`.
        KELVO_VERSUCH(auto k, binden(a, account, folder, davor.received_at, davor.kopf_datum,
                                     davor.uid, davor.id, schritt - 1)
                                  .erste([](const Zeile& z) {
                                      return schluessel_lesen(z, {0, 1, 2, 3});
                                  }));
        // Fewer than `schritt` rows left gives no key, so a shorter tail is not reported. Both
        // this and a callback returning false end the walk as a success. The key passed is valid
        // only during the callback.
        if (!k || !gefunden(*k)) break;
        davor = std::move(*k);
    }
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return {};
}

// Lets a caller that read the pieces itself leave a key for store_messages_page. `offset` is the
// place of the row after the key, and the stamp must be the one under which that place was
// counted. Inside a transaction it does nothing, for the reason given in store_messages_page.
void store_messages_anker_merken(Store& store, std::string_view account,
                                 const std::optional<std::string>& folder, std::uint32_t offset,
                                 std::int64_t stand, Seitenschluessel schluessel) {
    if (!store.db().in_transaktion())
        schluessel_merken(store, account, folder, offset, stand, std::move(schluessel));
}

// A pair to compare with an earlier one from the same connection. SQLite's data_version moves when
// another connection commits but not for this connection's own writes, so the handle's own change
// count goes beside it. The numbers mean nothing across connections.
std::expected<std::array<std::int64_t, 2>, StoreError> store_hauptstand(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("PRAGMA main.data_version"));
    KELVO_VERSUCH(auto v, a.erste([](const Zeile& z) { return z.i64(0); }));
    return std::array{v.value_or(0), store.db().geaendert_gesamt()};
}

namespace {

// One chunk's rows, appended to `ergebnis`.
std::expected<void, StoreError> texte_lesen(Store& store, std::string_view account,
                                            std::span<const std::string> stueck,
                                            std::vector<MailText>& ergebnis) {
    std::string sql(kTextSpalten);
    sql += "WHERE account = ?1 AND id IN (";
    sql += platzhalter_liste(stueck.size());
    // The index's order: no sort step.
    sql += ") ORDER BY id";
    // Only the last chunk differs in size; full chunks reuse one cached statement.
    auto a = stueck.size() == texte_je_abfrage ? store.db().vorbereiten(sql)
                                               : store.db().vorbereiten_einmalig(sql);
    // The placeholder count is part of the SQL text, so each chunk size is a statement of its own.
    if (!a) return std::unexpected(std::move(a.error()));
    KELVO_VERSUCH(auto rows, a->binden(account, stueck).alle(store_read_mail_text));
    std::move(rows.begin(), rows.end(), std::back_inserter(ergebnis));
    return {};
}

}  // namespace

// Results come sorted by id within each chunk, not in the order of `ids`, and unknown ids are left
// out. With chunks of two, "c", "a", "b" gives a, c, b. Callers must match by id and not by
// position.
std::expected<std::vector<MailText>, StoreError> store_get_message_texts_by_ids(
    Store& store, std::string_view account, const std::vector<std::string>& ids) {
    std::vector<MailText> ergebnis;
    ergebnis.reserve(ids.size());
    for (std::size_t ab = 0; ab < ids.size(); ab += texte_je_abfrage) {
        auto stueck = std::span(ids).subspan(ab, std::min(texte_je_abfrage, ids.size() - ab));
        KELVO_SCHRITT(texte_lesen(store, account, stueck, ergebnis));
    }
    return ergebnis;
}

// Gives what store_get_message_texts_by_ids would give, but takes a text from `geschrieben` where
// it is there and asks the database only for the rest. Texts used for the last time are moved out
// and their entries erased, so the map shrinks as the call proceeds, even if a later chunk fails.
std::expected<std::vector<MailText>, StoreError> store_get_message_texts_nach_schreiben(
    Store& store, std::string_view account, std::span<const std::string> ids,
    GeschriebeneTexte& geschrieben) {
    // The chunk an id is asked in last: there its text is moved, before copied.
    std::unordered_map<std::string_view, std::size_t> letztes;
    // Later places overwrite earlier ones, leaving the last chunk for each id. With chunks of two
    // and ids a, b, a, the id a maps to chunk 1: chunk 0 copies its text and chunk 1 moves it. A
    // single chunk needs no map, and empty then means "always last".
    if (ids.size() > texte_je_abfrage)
        for (std::size_t i = 0; i < ids.size(); ++i) letztes[ids[i]] = i / texte_je_abfrage;
    std::vector<MailText> ergebnis;
    ergebnis.reserve(ids.size());
    std::vector<std::string_view> stueck;
    std::vector<std::string> fehlend;
    std::vector<MailText> gelesen;
    for (std::size_t ab = 0, nr = 0; ab < ids.size(); ab += texte_je_abfrage, ++nr) {
        const auto teil = ids.subspan(ab, std::min(texte_je_abfrage, ids.size() - ab));
        stueck.assign(teil.begin(), teil.end());
        // Sorted and without duplicates, as the database returns a chunk's rows. The merge below
        // needs both sides in the same order, so ids must compare by bytes in the database too,
        // which is SQLite's default.
        std::ranges::sort(stueck);
        stueck.erase(std::unique(stueck.begin(), stueck.end()), stueck.end());
        fehlend.clear();
        for (auto id : stueck)
            if (!geschrieben.contains(id)) fehlend.emplace_back(id);
        gelesen.clear();
        // Skipped when everything is in memory, which also avoids a query with an empty id list.
        if (!fehlend.empty()) KELVO_SCHRITT(texte_lesen(store, account, fehlend, gelesen));
        auto von_platte = gelesen.begin();
        for (auto id : stueck) {
            if (const auto it = geschrieben.find(id); it != geschrieben.end()) {
                const bool zuletzt = letztes.empty() || letztes[id] == nr;
                ergebnis.push_back(zuletzt ? std::move(it->second) : it->second);
                if (zuletzt) geschrieben.erase(it);
            } else if (von_platte != gelesen.end() && von_platte->id == id) {
                // The iterator advances only on a match, so an id without a row is passed over and
                // its successors still line up. For a, b, c with b in memory and only c on disk, a
                // finds c waiting and is skipped, b comes from the map, then c matches.
                ergebnis.push_back(std::move(*von_platte++));
            }
        }
    }
    return ergebnis;
}

// Light rows for the newest messages: id, folder and whether embed_queue holds an entry. Its
// doc_key is the account, a slash and the message id, so "a1" and "m7" look for "a1/m7"; whoever
// fills the queue must build the key the same way. ?1 stands in two places but is bound once.
std::expected<std::vector<Mailkopf>, StoreError> store_list_recent_message_heads(
    Store& store, std::string_view account, std::uint32_t limit) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT id, folder, EXISTS (SELECT 1 FROM embed_queue WHERE doc_key "
                              "= ?1 || '/' || messages.id) FROM messages WHERE account = ?1 ORDER "
                              "BY " KELVO_NEUESTE_ZUERST " LIMIT ?2"));
    return a.binden(account, limit).alle([](const Zeile& z) -> std::expected<Mailkopf, StoreError> {
        Mailkopf k;
        KELVO_VERSUCH(k.id, z.text(0));
        KELVO_VERSUCH(k.folder, z.text(1));
        KELVO_VERSUCH(const auto da, z.i64(2));
        k.eingereiht = da != 0;
        return k;
    });
}

}  // namespace kelvo::store
