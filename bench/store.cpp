// The store's hot operations on tarvex.db with 100,000 and 1,000,000 messages
// in one folder, each beside the same SQL run directly through the SQLite C
// API in this process, with the ratio of the two. The direct side does the
// same work around the SQL (same parameters, same records), so the ratio is
// the cost of our layer: the upserts with the store's statement, the page
// with the store's own statements (the total from the kept counts, a deep
// page's first key from the index, the rows from that key on).
// The full-text rows are the exception: the store's unfiltered search keeps
// its hit set and ranks through FTS5 functions of its own, which no bare
// statement repeats, so their direct side is the store's general statement
// (the one it runs with filters) and the factor compares the two paths.
//
// KELVO_BENCH_NACHRICHTEN=100000,1000000 chooses the sizes; KELVO_BENCH_ORDNER
// the directory for the database files (default: the system's temp directory).

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "store/json_spalten.hpp"
#include "store/mail/adressen.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/seiten.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using store::MessageRow;

namespace {

using Uhr = std::chrono::steady_clock;

// std::exit does not unwind the stack, so a failure leaves open transactions uncommitted and the
// database files in place; the next run of the same size removes them first.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_store: %s\n", text.c_str());
    std::exit(1);
}

// Unwraps a store result by moving the value out, or ends the program with the step's name and the
// store's error text. The measured lambdas ignore the returned value; they call this only so that
// a failed operation cannot pass as a fast one.
template <class T>
T pruefen(std::expected<T, store::StoreError> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    return std::move(*r);
}
// Overload for operations without a value, such as commit and stapel; there is nothing to move
// out, so only the error branch remains.
void pruefen(std::expected<void, store::StoreError> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
}

// --- test data -------------------------------------------------------------

constexpr int kFadenLaenge = 20;

// Builds messages that depend only on their number. The vocabulary comes from one fixed seed and
// each message from a generator of its own, so two runs fill the store with the same data, and the
// order in which messages are requested does not matter.
class Erzeuger {
  public:
    Erzeuger() {
        static const char* silben[] = {"ber", "kon", "tra", "lie",  "fer",  "ung",  "ver", "mit",
                                       "an",  "ge",  "bot", "rech", "nung", "ter",  "min", "sa",
                                       "ra",  "to",  "mo",  "stel", "lung", "haus", "werk"};
        // Fixed seed, and plain modulo instead of a standard distribution: the output of mt19937
        // is laid down by the standard, that of the distributions is not, so the words stay the
        // same across standard libraries.
        std::mt19937 z(7);
        for (int i = 0; i < 3000; ++i) {
            std::string w;
            // Two to four syllables. No syllable contains a "p", so none of these words can match
            // the search for "pro"; such hits come from pro_ and the fixed opening of the body
            // alone.
            int n = 2 + static_cast<int>(z() % 3);
            for (int k = 0; k < n; ++k) w += silben[z() % std::size(silben)];
            woerter_.push_back(w);
        }
        // Words beginning with "pro" for the prefix search.
        for (const char* w : {"projekt", "protokoll", "prozess", "produkt", "programm"})
            pro_.push_back(w);
    }

    // Each field takes the next draws from the same generator, so adding, removing or moving a
    // draw changes all fields after it, and timings can then no longer be compared with earlier
    // runs.
    core::Message nachricht(std::int64_t i) {
        // The product is cut to 32 bits. The factor is odd, so different numbers below 2^32 give
        // different seeds, and neighbouring messages do not start from neighbouring ones.
        std::mt19937 z(static_cast<std::uint32_t>(i * 2654435761u));
        core::Message m;
        m.id = "m" + std::to_string(i);
        m.account = "konto";
        m.folder = "inbox";
        // Integer division puts 20 consecutive messages in one thread: 40 to 59 all land in
        // "faden2".
        m.thread = "faden" + std::to_string(i / kFadenLaenge);
        const int absender = static_cast<int>(z() % 500);
        m.from = {std::string("Absender ") + std::to_string(absender),
                  "absender" + std::to_string(absender) + "@firma.de"};
        const int an = 1 + static_cast<int>(z() % 3);
        for (int k = 0; k < an; ++k) {
            int e = static_cast<int>(z() % 2000);
            m.to.push_back({std::string("Empfänger ") + std::to_string(e),
                            "empfaenger" + std::to_string(e) + "@kunde.de"});
        }
        for (int k = 0; k < 5; ++k) m.subject += woerter_[z() % woerter_.size()] + " ";
        // This opening is in every body, so the searched word occurs in every message whatever the
        // random part draws.
        std::string text = "Guten Tag, zum Projekt ";
        for (int k = 0; k < 40; ++k) {
            // True for k = 3, 13, 23 and 33, so 4 of the 40 words come from the "pro" list.
            text += (k % 10 == 3) ? pro_[z() % pro_.size()] : woerter_[z() % woerter_.size()];
            text += ' ';
        }
        m.body_text = text;
        // Strictly increasing with i, so no two messages share a time and a higher number is
        // always newer. Messages added while measuring therefore go to the front of the folder,
        // ahead of the filled ones.
        m.received_at = 1'600'000'000'000 + i * 60'000;
        m.is_read = z() % 3 != 0;
        // About one message in ten carries a category, drawn from 20 names, so the category
        // statement in the upsert runs for some messages only.
        if (z() % 10 == 0) m.kategorien = {"Kategorie " + std::to_string(z() % 20)};
        return m;
    }

  private:
    std::vector<std::string> woerter_;
    std::vector<std::string> pro_;
};

// --- the direct side: the same statements through the SQLite C API --------

class Direkt {
  public:
    explicit Direkt(const fs::path& pfad) {
        // Without SQLITE_OPEN_CREATE the file must already exist, so the store has to create the
        // database and its schema first. NOMUTEX leaves out SQLite's own locking of the
        // connection: it must not be used by two threads at once.
        if (sqlite3_open_v2(pfad.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            abbruch("direkt oeffnen");
        // Settings of this connection alone. The ratio compares like with like only while they
        // agree with those the store gives its own connection, so a change there has to be
        // repeated here.
        ausfuehren("PRAGMA journal_mode = WAL");
        // The store's connection stays open on the same file; if it holds the write lock, this one
        // waits up to five seconds instead of failing at once.
        ausfuehren("PRAGMA busy_timeout = 5000");
        ausfuehren("PRAGMA foreign_keys = ON");
        ausfuehren("PRAGMA synchronous = NORMAL");
        ausfuehren("PRAGMA temp_store = MEMORY");
        // The store's statements compute the UID column with its function.
        const auto uid = [](sqlite3_context* k, int, sqlite3_value** w) {
            // The text is fetched before its byte count, because sqlite3_value_text may convert
            // the value and the count has to belong to the converted form. An SQL NULL yields a
            // null pointer and goes on as an empty view.
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(w[0]));
            sqlite3_result_int64(
                k, store::store_mail_uid(
                       t ? std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(w[0])))
                         : std::string_view()));
        };
        // Has to be registered before the first statement that names it is prepared, or preparing
        // fails with an unknown function.
        if (sqlite3_create_function_v2(db_, "kelvo_mail_uid", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, uid, nullptr, nullptr, nullptr) != SQLITE_OK)
            abbruch("direkt: kelvo_mail_uid");
    }
    ~Direkt() {
        // Statements go before the connection: sqlite3_close_v2 would otherwise keep the
        // connection alive until the last of them is finalized.
        for (auto* s : alle_) sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }

    void ausfuehren(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            abbruch(std::string("direkt: ") + sqlite3_errmsg(db_));
    }

    // Prepares on first use and afterwards hands back the same statement, so the measured calls
    // pay only for reset, bind and step. The SQL is read only while the slot is empty, so each
    // slot must belong to one fixed text.
    sqlite3_stmt* vorbereitet(sqlite3_stmt*& s, std::string_view sql) {
        if (!s) {
            if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                   SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                abbruch(std::string("direkt vorbereiten: ") + sqlite3_errmsg(db_));
            alle_.push_back(s);
        }
        // Binding to a statement that is still being stepped is refused, hence the reset before it
        // is returned. A reset keeps the old bindings, so callers bind every parameter again.
        sqlite3_reset(s);
        return s;
    }

    // Runs a writing statement to its end. Rows it may return are skipped, since the work is
    // complete only at SQLITE_DONE. The error text is read before the reset, which also releases
    // the statement so that a following COMMIT finds nothing pending.
    void fertig(sqlite3_stmt* s) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) abbruch(std::string("direkt: ") + sqlite3_errmsg(db_));
        sqlite3_reset(s);
    }

    // Parameter numbers start at 1, while the column numbers in spalte start at 0.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view needs to live only for the
    // duration of the call.
    static void text(sqlite3_stmt* s, int i, std::string_view t) {
        sqlite3_bind_text64(s, i, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // An empty optional becomes SQL NULL, which spalte_opt turns back into nullopt on reading.
    static void text(sqlite3_stmt* s, int i, const std::optional<std::string>& t) {
        if (t)
            text(s, i, std::string_view(*t));
        else
            sqlite3_bind_null(s, i);
    }
    // sqlite3_column_text comes first because it may convert the value; the byte count then fits
    // the converted text. For NULL the pointer is null and the count 0, which gives an empty
    // string.
    static std::string spalte(sqlite3_stmt* s, int i) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    }
    static std::optional<std::string> spalte_opt(sqlite3_stmt* s, int i) {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
        return spalte(s, i);
    }

    // Writes one message with its side tables as a single unit: the message row, the body, the
    // known addresses if the message is new, and the categories. The JSON columns and the
    // recipient text are built before the transaction opens, but still inside the measured time,
    // since the store has to produce them as well.
    void upsert(const core::Message& m) {
        const auto extensions = store::json_spalte(m.extensions);
        const auto an_liste = store::json_spalte(m.to);
        const auto cc_liste = store::json_spalte(m.cc);
        const auto kategorien = store::json_spalte(m.kategorien);
        const auto anhaenge = store::json_spalte(m.attachments);
        const auto empfaenger = store::empfaenger_text(m.to);
        // sqlite3_get_autocommit is nonzero when no transaction is open. A lone call then begins
        // its own; within the caller's BEGIN a second one would fail, so a savepoint is used. The
        // closing line must follow the same flag.
        const bool aussen = sqlite3_get_autocommit(db_);
        ausfuehren(aussen ? "BEGIN DEFERRED" : "SAVEPOINT kelvo_1");
        auto* s = vorbereitet(upsert_, kUpsert);
        // The explicit string_view is needed: a std::string converts equally well to both
        // overloads of text, and the call would be ambiguous. Optional fields are passed as they
        // are, so that a missing value becomes NULL.
        text(s, 1, std::string_view(m.id));
        text(s, 2, std::string_view(m.account));
        text(s, 3, std::string_view(m.folder));
        text(s, 4, std::string_view(m.thread));
        text(s, 5, std::string_view(m.from.email));
        text(s, 6, m.from.name);
        text(s, 7, std::string_view(m.subject));
        sqlite3_bind_int64(s, 8, m.received_at);
        sqlite3_bind_int64(s, 9, m.is_read);
        sqlite3_bind_int64(s, 10, m.is_flagged);
        text(s, 11, m.body_text);
        text(s, 12, std::string_view(extensions));
        text(s, 13, std::string_view(empfaenger));
        sqlite3_bind_int64(s, 14, m.has_attachments);
        text(s, 15, store::antwort_text(m.antwort));
        for (int i = 16; i <= 19; ++i) sqlite3_bind_null(s, i);
        text(s, 20, std::string_view(an_liste));
        text(s, 21, std::string_view(cc_liste));
        text(s, 22, std::string_view(kategorien));
        text(s, 23, std::string_view(anhaenge));
        sqlite3_bind_null(s, 24);
        sqlite3_bind_null(s, 25);
        sqlite3_bind_int64(s, 26, store::store_kopfdatum(m.extensions));
        // SQLite changes this value on an insert but not when an upsert ends in its update branch.
        // Set to 0 beforehand, it shows afterwards which of the two happened.
        sqlite3_set_last_insert_rowid(db_, 0);
        fertig(s);
        // Must be read before the next statement, because the body upsert below may insert a row
        // and change the value.
        const bool neu = sqlite3_last_insert_rowid(db_) != 0;
        auto* k = vorbereitet(koerper_, store::kKoerperUpsertSql);
        text(k, 1, std::string_view(m.account));
        text(k, 2, std::string_view(m.id));
        text(k, 3, m.body_text);
        text(k, 4, m.body_html);
        fertig(k);
        // Addresses count once per message. Saving an existing message again skips this block,
        // otherwise each save would raise anzahl.
        if (neu) {
            adresse(m.account, m.from);
            for (const auto& a : m.to) adresse(m.account, a);
            for (const auto& a : m.cc) adresse(m.account, a);
        }
        for (const auto& k : m.kategorien) {
            auto* kat = vorbereitet(kategorie_, kKategorie);
            text(kat, 1, std::string_view(k));
            sqlite3_bind_int64(kat, 2, m.received_at);
            fertig(kat);
        }
        ausfuehren(aussen ? "COMMIT" : "RELEASE kelvo_1");
    }

    struct Seite {
        std::vector<MessageRow> rows;
        std::int64_t total = 0;
    };

    // The store's statements: the total from the kept counts, a deep page's
    // first key from the index, the rows from that key on. The bench reads no
    // page just before the one it asks for, so the store finds no kept key
    // either.
    Seite seite(std::string_view account, std::string_view folder, std::uint32_t limit,
                std::uint32_t offset) {
        const auto& sql = store::detail::seiten_sql(true);
        Seite seite;
        // One read transaction around all statements, so that the total, the key and the rows come
        // from the same snapshot even if the other connection commits in between.
        ausfuehren("BEGIN DEFERRED");
        auto* b = vorbereitet(bestand_, sql.bestand);
        text(b, 1, account);
        text(b, 2, folder);
        // A folder without a count row leaves the total at 0, and the check below then returns an
        // empty page.
        if (sqlite3_step(b) == SQLITE_ROW) seite.total = sqlite3_column_int64(b, 0);
        sqlite3_reset(b);
        // With limit 0 or an offset at or past the end only the total is returned, and no row
        // statement runs.
        if (limit > 0 && offset < seite.total) {
            sqlite3_stmt* s = nullptr;
            if (offset == 0) {
                s = vorbereitet(erste_, sql.erste);
                text(s, 1, account);
                text(s, 2, folder);
                sqlite3_bind_int64(s, 3, limit);
            } else {
                auto* k = vorbereitet(schluessel_, sql.schluessel_bei);
                text(k, 1, account);
                text(k, 2, folder);
                // Asks for the last row before the page: offset 10,000 binds 9,999, and the next
                // statement continues behind that row. The offset is unsigned, so 0 has to be
                // handled by the branch above.
                sqlite3_bind_int64(k, 3, offset - 1);
                // As offset is below the total and the snapshot is the same, the row has to exist;
                // if it does not, the kept count and the messages disagree, and the run stops.
                if (sqlite3_step(k) != SQLITE_ROW) abbruch("direkt: kein Schlüssel");
                s = vorbereitet(danach_, sql.danach);
                text(s, 1, account);
                text(s, 2, folder);
                // The key consists of three integers and the id, going to parameters 3 to 5 and 6.
                // Column values of k are valid only until it is stepped or reset, so the reset
                // comes after the last of them has been copied.
                for (int i = 0; i < 3; ++i)
                    sqlite3_bind_int64(s, 3 + i, sqlite3_column_int64(k, i));
                const auto id = spalte(k, 3);
                text(s, 6, std::string_view(id));
                sqlite3_bind_int64(s, 7, limit);
                sqlite3_reset(k);
            }
            while (sqlite3_step(s) == SQLITE_ROW) seite.rows.push_back(zeile(s));
            sqlite3_reset(s);
        }
        ausfuehren("COMMIT");
        return seite;
    }

    std::vector<MessageRow> faden(std::string_view account, std::string_view thread,
                                  std::uint32_t limit) {
        // The inner query takes the newest messages up to the limit, the outer one puts them in
        // ascending order. Sorting ascending straight away would keep the oldest ones in a thread
        // longer than the limit.
        static const std::string sql =
            "SELECT * FROM (SELECT " + std::string(store::NACHRICHT_SPALTEN) +
            " FROM messages WHERE account = ?1 AND thread = ?2 ORDER BY received_at DESC LIMIT "
            "?3) ORDER BY received_at ASC";
        auto* s = vorbereitet(faden_, sql);
        text(s, 1, account);
        text(s, 2, thread);
        sqlite3_bind_int64(s, 3, limit);
        std::vector<MessageRow> rows;
        while (sqlite3_step(s) == SQLITE_ROW) rows.push_back(zeile(s));
        sqlite3_reset(s);
        return rows;
    }

    std::vector<store::MailTreffer> suche(std::string_view text_, std::uint32_t limit) {
        auto ausdruck = store::mail_fts_ausdruck(text_);
        auto* s = vorbereitet(suche_, store::detail::mail_suche_sql(false));
        text(s, 1, std::string_view(*ausdruck));
        // Parameters 2 to 7 get the same values in every call; only the search expression and the
        // limit vary.
        text(s, 2, std::string_view(""));
        text(s, 3, std::string_view(""));
        sqlite3_bind_null(s, 4);
        sqlite3_bind_null(s, 5);
        sqlite3_bind_int64(s, 6, 0);
        text(s, 7, std::string_view(""));
        sqlite3_bind_int64(s, 8, limit);
        std::vector<store::MailTreffer> treffer;
        // Every hit is copied into the store's own record type, so that this side also pays for
        // the strings it hands out.
        while (sqlite3_step(s) == SQLITE_ROW) {
            store::MailTreffer t;
            t.konto = spalte(s, 0);
            t.id = spalte(s, 1);
            t.ordner = spalte(s, 2);
            t.ordner_name = spalte(s, 3);
            t.subject = spalte(s, 4);
            t.from_name = spalte_opt(s, 5);
            t.from_email = spalte(s, 6);
            t.received_at = sqlite3_column_int64(s, 7);
            t.is_read = sqlite3_column_int64(s, 8) != 0;
            t.ausschnitt = spalte(s, 9);
            t.rang = sqlite3_column_double(s, 10);
            t.hat_anhang = sqlite3_column_int64(s, 17) != 0;
            treffer.push_back(std::move(t));
        }
        sqlite3_reset(s);
        return treffer;
    }

  private:
    // The same record as the store's row reading (the bench data has no occasions).
    static MessageRow zeile(sqlite3_stmt* s) {
        MessageRow r;
        // Fields are read by position, so the column list shared by page and thread queries must
        // keep its order. Categories and attachments are parsed from JSON here, which belongs to
        // the cost of a row.
        r.id = spalte(s, 0);
        r.folder = spalte(s, 1);
        r.thread = spalte(s, 2);
        r.from_email = spalte(s, 3);
        r.from_name = spalte_opt(s, 4);
        r.subject = spalte(s, 5);
        r.received_at = sqlite3_column_int64(s, 6);
        r.is_read = sqlite3_column_int64(s, 7) != 0;
        r.is_flagged = sqlite3_column_int64(s, 8) != 0;
        r.body_text = spalte_opt(s, 9);
        r.body_html = spalte_opt(s, 10);
        r.empfaenger = spalte(s, 11);
        r.has_attachments = sqlite3_column_int64(s, 12) != 0;
        r.kategorien = store::json_spalte_lesen<std::vector<std::string>>(spalte(s, 18));
        r.anhaenge = store::json_spalte_lesen<std::vector<core::Attachment>>(spalte(s, 19));
        return r;
    }

    void adresse(const std::string& account, const core::Address& a) {
        // The normalised form is the key under which spellings of one address meet. An address
        // that cannot be normalised is left out without an error, and the message is stored all
        // the same.
        auto schluessel = store::adresse_normalisieren(a.email);
        if (!schluessel) return;
        auto* s = vorbereitet(adresse_, kAdresse);
        text(s, 1, std::string_view(account));
        text(s, 2, std::string_view(*schluessel));
        text(s, 3, std::string_view(a.email));
        text(s, 4, a.name);
        fertig(s);
    }

    static constexpr std::string_view kUpsert = store::kMessageUpsertSql;
    // The first sighting inserts a row with anzahl 1, the second raises it to 2. The stored
    // spelling stays that of the first; a name already present is kept, and a NULL one is filled
    // by the first message that brings a name.
    static constexpr std::string_view kAdresse =
        "INSERT INTO adressen_bekannt (account, schluessel, adresse, name, anzahl) VALUES (?1, "
        "?2, ?3, ?4, 1) ON CONFLICT(account, schluessel) DO UPDATE SET anzahl = anzahl + 1, name "
        "= COALESCE(name, excluded.name)";
    // MAX keeps the latest time whatever the order of saving: with 500 stored, a message from 300
    // leaves 500 in place.
    static constexpr std::string_view kKategorie =
        "INSERT INTO kategorien_bekannt (name, zuletzt) VALUES (?1, ?2) ON CONFLICT(name) DO "
        "UPDATE SET zuletzt = MAX(zuletzt, excluded.zuletzt)";

    sqlite3* db_ = nullptr;
    // Each prepared statement exactly once, for the destructor to finalize. The named slots below
    // point to the same statements and must not be finalized separately.
    std::vector<sqlite3_stmt*> alle_;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* koerper_ = nullptr;
    sqlite3_stmt* adresse_ = nullptr;
    sqlite3_stmt* kategorie_ = nullptr;
    sqlite3_stmt* bestand_ = nullptr;
    sqlite3_stmt* erste_ = nullptr;
    sqlite3_stmt* schluessel_ = nullptr;
    sqlite3_stmt* danach_ = nullptr;
    sqlite3_stmt* faden_ = nullptr;
    sqlite3_stmt* suche_ = nullptr;
};

// --- measuring -------------------------------------------------------------

// Ours and direct alternate call by call (who goes first alternates too), so
// that both meet the same cache, file and machine state, checkpoints of the
// write-ahead log included. Result: the median over rounds of the time per call.
struct Ergebnis {
    double kelvo_us;
    double direkt_us;
};

// Takes a copy because it sorts. The list must not be empty. With 7 rounds it picks index 3, the
// fourth smallest; for an even number it would be the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Ergebnis messen(int runden, int wiederholungen, const std::function<void(int)>& kelvo,
                const std::function<void(int)>& direkt) {
    using Dauer = std::chrono::duration<double, std::micro>;
    std::vector<double> k, d;
    // Number of the call, passed to both sides. The warm-up takes 0 for ours and 1 for the direct
    // side; from 2 on both get the same number within a step. Callers that index prepared data
    // therefore need rounds times repetitions plus 2 entries: 7 rounds of 500 go up to index
    // 3,501.
    int lauf = 0;
    kelvo(lauf++);  // warm the caches and prepare the statements
    direkt(lauf++);
    for (int r = 0; r < runden; ++r) {
        Dauer summe_k{}, summe_d{};
        for (int i = 0; i < wiederholungen; ++i) {
            const int n = lauf++;
            auto einmal = [&](const std::function<void(int)>& f, Dauer& summe) {
                auto start = Uhr::now();
                f(n);
                summe += Uhr::now() - start;
            };
            // Including the round matters when there is one repetition: round 0 starts with ours,
            // round 1 with the direct side.
            if ((r + i) % 2 == 0) {
                einmal(kelvo, summe_k);
                einmal(direkt, summe_d);
            } else {
                einmal(direkt, summe_d);
                einmal(kelvo, summe_k);
            }
        }
        // One mean per round; the median is then taken over these means, so a single disturbed
        // round does not shift the result.
        k.push_back(summe_k.count() / wiederholungen);
        d.push_back(summe_d.count() / wiederholungen);
    }
    return {median(k), median(d)};
}

// A factor above 1 means that our side took longer. The flush shows each row at once, as the next
// measurement can take a while.
void zeile(const char* was, Ergebnis e) {
    std::printf("  %-46s %12.1f µs %12.1f µs %8.2f\n", was, e.kelvo_us, e.direkt_us,
                e.kelvo_us / e.direkt_us);
    std::fflush(stdout);
}

// Runs the whole series for one size: create and fill the database through the store, open the
// direct connection on the same file, then measure writes before reads. The reads thus see a
// folder that already holds the messages added by the write tests.
void lauf(std::int64_t anzahl, const fs::path& ordner) {
    const auto pfad = ordner / ("kelvo_bench_store_" + std::to_string(anzahl) + ".db");
    // Left-over files would make the inserts below hit existing rows. The log and shared-memory
    // files belong to the database and go with it; removing a file that is not there is no error.
    for (auto endung : {"", "-wal", "-shm"}) fs::remove(pfad.string() + endung);
    Erzeuger erzeuger;

    auto s = pruefen(store::store_oeffnen(pfad), "oeffnen");
    // These ids must match the account and folder that Erzeuger writes into each message.
    pruefen(s.db().stapel("INSERT INTO accounts VALUES ('konto', 'Konto', 'ich@firma.de', "
                          "'imap'); INSERT INTO folders (id, account, name, role) VALUES "
                          "('inbox', 'konto', 'Posteingang', 'inbox')"),
            "konto");
    // A large page cache only while filling, so that the 1,000,000 case stays
    // within minutes; every measurement runs with SQLite's default cache.
    pruefen(s.db().stapel("PRAGMA cache_size = -524288"), "cache");
    auto start = Uhr::now();
    // One commit per 20,000 messages. The inner bound cuts the last batch: 30,000 messages give 0
    // to 19,999 and 20,000 to 29,999.
    for (std::int64_t ab = 0; ab < anzahl; ab += 20'000) {
        auto t = pruefen(store::Transaktion::beginnen(s.db()), "begin");
        for (std::int64_t i = ab; i < std::min(anzahl, ab + 20'000); ++i)
            pruefen(store::store_upsert_message(s, erzeuger.nachricht(i)), "fuellen");
        pruefen(t.commit(), "commit");
    }
    std::chrono::duration<double> fuellen = Uhr::now() - start;
    // Moves the log from filling into the database file and empties it, so that the first
    // measurement does not pay for that work.
    pruefen(s.db().stapel("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA cache_size = -2000"),
            "checkpoint");

    Direkt d(pfad);
    std::printf("\n%lld Nachrichten in einem Ordner (gefuellt in %.1f s)\n",
                static_cast<long long>(anzahl), fuellen.count());
    std::printf("  %-46s %15s %15s %8s\n", "Vorgang", "Kelvo", "SQLite direkt", "Faktor");

    // New messages beyond the filled ones, one id each.
    std::int64_t naechste = anzahl;
    // The counter runs on across all calls, so no id is handed out twice and every measured save
    // is an insert, not an update.
    auto neue = [&](int n) {
        std::vector<core::Message> v;
        for (int i = 0; i < n; ++i) v.push_back(erzeuger.nachricht(naechste++));
        return v;
    };
    // Each side stores its own new messages (ids beyond the filled ones).
    {
        // Nine batches per side for 7 rounds, because the warm-up calls use numbers 0 and 1. All
        // are generated beforehand, which keeps that time out of the measurement.
        constexpr int kStapel = 1000, kRunden = 7;
        std::vector<std::vector<core::Message>> eigene, direkte;
        for (int i = 0; i < kRunden + 2; ++i) {
            eigene.push_back(neue(kStapel));
            direkte.push_back(neue(kStapel));
        }
        auto e = messen(
            kRunden, 1,
            [&](int i) {
                auto t = pruefen(store::Transaktion::beginnen(s.db()), "begin");
                for (const auto& m : eigene[static_cast<std::size_t>(i)])
                    pruefen(store::store_upsert_message(s, m), "speichern");
                pruefen(t.commit(), "commit");
            },
            [&](int i) {
                // With this transaction open, each upsert inside uses a savepoint and only the
                // final COMMIT ends the write.
                d.ausfuehren("BEGIN DEFERRED");
                for (const auto& m : direkte[static_cast<std::size_t>(i)]) d.upsert(m);
                d.ausfuehren("COMMIT");
            });
        // One measured call stores 1,000 messages, so both times are divided to give the time per
        // message; the factor is not affected.
        zeile("Speichern je Nachricht, eine Transaktion",
              {e.kelvo_us / kStapel, e.direkt_us / kStapel});
    }
    {
        constexpr int kJeRunde = 500, kRunden = 7;
        // Here each call is a transaction of its own, so the time includes a commit per message.
        // The extra 2 entries are again for the warm-up.
        auto eigene = neue(kJeRunde * kRunden + 2);
        auto direkte = neue(kJeRunde * kRunden + 2);
        auto e = messen(
            kRunden, kJeRunde,
            [&](int i) {
                pruefen(store::store_upsert_message(s, eigene[static_cast<std::size_t>(i)]),
                        "speichern");
            },
            [&](int i) { d.upsert(direkte[static_cast<std::size_t>(i)]); });
        zeile("Speichern je Nachricht, ohne Transaktion", e);
    }
    // Fewer repetitions for the large case: a page counts the whole folder.
    const bool gross = anzahl >= 500'000;
    const std::string inbox = "inbox";
    zeile("Seite der 50 neuesten, Versatz 0",
          messen(
              gross ? 5 : 7, gross ? 5 : 20,
              [&](int) { pruefen(store::store_messages_page(s, "konto", inbox, 50, 0), "seite"); },
              [&](int) { d.seite("konto", inbox, 50, 0); }));
    // The folder must hold more than 10,000 messages for the direct side to look up a key and read
    // rows; otherwise it returns just the total.
    zeile("Seite der 50 neuesten, Versatz 10.000",
          messen(
              gross ? 5 : 7, gross ? 3 : 5,
              [&](int) {
                  pruefen(store::store_messages_page(s, "konto", inbox, 50, 10'000), "seite");
              },
              [&](int) { d.seite("konto", inbox, 50, 10'000); }));
    // Counts whole threads among the filled messages, so each thread asked for has its 20
    // messages. The ones added later start behind them.
    const auto faeden = anzahl / kFadenLaenge;
    zeile("Faden (20 Nachrichten)",
          messen(
              7, 1000,
              [&](int i) {
                  // The factor scatters the calls over the threads instead of reading neighbours:
                  // with 5,000 threads, call 2 reads number 838 and call 3 number 3,757. Both
                  // sides use the same formula and so read the same thread in each measured step.
                  auto f = "faden" + std::to_string((i * 7919) % faeden);
                  pruefen(store::store_list_thread_messages(s, "konto", f, 50), "faden");
              },
              [&](int i) {
                  auto f = "faden" + std::to_string((i * 7919) % faeden);
                  d.faden("konto", f, 50);
              }));
    const int suchen = gross ? 1 : 3;
    for (auto [was, wort] :
         {std::pair{"Volltext, haeufiges Wort (direkt: allg. Anw.)", "projekt"},
          std::pair{"Volltext, Praefix 3 Buchst. (direkt: allg. Anw.)", "pro"}}) {
        const std::string w = wort;
        zeile(was, messen(
                       gross ? 3 : 5, suchen,
                       [&](int) {
                           pruefen(store::store_search_mail(s, w, store::Suchbereich::alles(), {},
                                                            50, false),
                                   "suche");
                       },
                       [&](int) { d.suche(w, 50); }));
    }
    // If this variable is set, whatever its value, the database stays for inspection until the
    // next run of the same size.
    if (!std::getenv("KELVO_BENCH_BEHALTEN"))
        for (auto endung : {"", "-wal", "-shm"}) fs::remove(pfad.string() + endung);
}

}  // namespace

int main() {
    std::vector<std::int64_t> groessen{100'000, 1'000'000};
    if (const char* e = std::getenv("KELVO_BENCH_NACHRICHTEN")) {
        groessen.clear();
        std::string t = e;
        // For "100000,1000000" the comma is found at 6, the first number is read from 0 to 5 and p
        // moves to 7. No further comma is found then, substr stops at the end of the text, and p
        // is set to the size, which ends the loop.
        for (std::size_t p = 0; p < t.size();) {
            auto q = t.find(',', p);
            groessen.push_back(std::stoll(t.substr(p, q - p)));
            p = q == std::string::npos ? t.size() : q + 1;
        }
    }
    fs::path ordner = fs::temp_directory_path();
    if (const char* e = std::getenv("KELVO_BENCH_ORDNER")) ordner = e;
    std::printf(
        "tarvex.db: Kelvo-Speicher gegen dieselben SQL-Anweisungen direkt über die "
        "SQLite-C-API (Median, Zeit je Aufruf)\n");
    // The sizes run one after the other, each with its own file named after the count.
    for (auto n : groessen) lauf(n, ordner);
    return 0;
}
