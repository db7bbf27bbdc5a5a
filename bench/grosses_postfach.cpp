// A large mailbox: one generated corpus of realistic German and English mail
// (senders, threads, ten years of received times, 5 % older mail synced
// late), written into tarvex.db through the store and as a maildir, then
// measured beside notmuch on the same mail and beside the bare statements:
//   - filling the store (with its full-text index) beside `notmuch new` on
//     the same mails, one maildir folder per folder; printed only by the run
//     that builds the corpus (a kept corpus is not filled again);
//   - a frequent word, a rare word and a three-letter prefix: our count plus
//     the 50 newest hits beside notmuch's count plus its 50 newest
//     (`NOTMUCH_SORT_NEWEST_FIRST`), through libnotmuch in this process, on
//     a database opened once; and our 50 best by rank (notmuch has no rank
//     order) beside both notmuch's newest and its unsorted order
//     (`NOTMUCH_SORT_UNSORTED`), and the application's search as a whole (`app::mail_suchen`:
//     selection, count and backlog), beside the same notmuch figure. Our
//     search takes every word of three letters or more as a prefix, so
//     notmuch gets each as a prefix too ("Rechnung*", "pro*"); both sides
//     leave out the trash and junk folders (Papierkorb, Spam), ours by their
//     roles, notmuch by `folder:`;
//   - pages at offsets 0, 10,000 and 500,000 beside the bare keyset SELECT of
//     the same rows, and a cold deep page beside the plain OFFSET statement;
//   - the migration of such a file from the previous schema version.
// Each figure is the median of repeated calls after an unmeasured run of the
// same calls (warm caches), ours and notmuch's alike.
//
// KELVO_BENCH_NACHRICHTEN=100000,1000000 chooses the sizes, KELVO_BENCH_ORDNER
// the directory (the corpus is kept there and reused by the next run),
// KELVO_BENCH_OHNE_NOTMUCH=1 leaves notmuch out.

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/mail/suche.hpp"
#include "bench/notmuch_abfrage.hpp"
#include "core/versuch.hpp"
#include "core/zeit/zeit.hpp"
#include "store/konten.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/seiten.hpp"
#include "store/schema.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_grosses_postfach: %s\n", text.c_str());
    std::exit(1);
}

template <class T>
T pruefen(std::expected<T, store::StoreError> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

double ms(Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Median of `n` runs after one unmeasured run; each run answers its own
// measured time in ms.
double median_gemessen(const std::function<double()>& lauf, int n = 7) {
    lauf();
    std::vector<double> t;
    for (int i = 0; i < n; ++i) t.push_back(lauf());
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Median of `n` timed runs after one unmeasured run.
double median_ms(const std::function<void()>& lauf, int n = 7) {
    return median_gemessen(
        [&] {
            const auto t0 = Uhr::now();
            lauf();
            return ms(Uhr::now() - t0);
        },
        n);
}

void zeile(const std::string& was, double ours, const std::string& neben, double ref) {
    std::printf("  %-46s %10.2f ms   %-26s %10.2f ms   %6.2fx\n", was.c_str(), ours, neben.c_str(),
                ref, ours / std::max(ref, 1e-6));
}

// --- the corpus ------------------------------------------------------------

const char* const kDeutsch[] = {
    "und",         "der",         "die",         "das",      "ich",       "sie",
    "wir",         "nicht",       "mit",         "für",      "auf",       "ist",
    "zu",          "von",         "den",         "eine",     "ein",       "bitte",
    "danke",       "Angebot",     "Rechnung",    "Termin",   "Projekt",   "Vertrag",
    "Lieferung",   "Bestellung",  "Abstimmung",  "Bericht",  "Frist",     "Besprechung",
    "Unterlagen",  "Anhang",      "Rückfrage",   "Zahlung",  "Kunde",     "Auftrag",
    "Kalkulation", "Muster",      "Entwurf",     "Freigabe", "Prüfung",   "Planung",
    "Kosten",      "Budget",      "Mitarbeiter", "Team",     "Woche",     "Montag",
    "Dienstag",    "Mittwoch",    "Donnerstag",  "Freitag",  "morgen",    "heute",
    "gestern",     "nächste",     "letzte",      "Gruß",     "Grüße",     "freundlichen",
    "Herr",        "Frau",        "Abteilung",   "Standort", "Lager",     "Versand",
    "Produkt",     "Programm",    "Protokoll",   "Prozess",  "Prototyp",  "Provision",
    "Qualität",    "Reklamation", "Rabatt",      "Preis",    "Menge",     "Stück",
    "Datum",       "Uhr",         "Raum",        "Gebäude",  "Anfrage",   "Antwort",
    "Information", "Änderung",    "Korrektur",   "Fehler",   "Lösung",    "Ergebnis",
    "Ziel",        "Quartal",     "Jahr",        "Monat",    "Übersicht", "Tabelle",
    "Datei"};
const char* const kEnglisch[] = {
    "the",      "and",      "to",          "of",      "a",        "in",       "for",     "is",
    "on",       "that",     "with",        "please",  "thanks",   "meeting",  "invoice", "order",
    "delivery", "contract", "project",     "report",  "deadline", "schedule", "review",  "approval",
    "budget",   "customer", "team",        "week",    "tomorrow", "today",    "regards", "best",
    "attached", "question", "answer",      "update",  "issue",    "solution", "price",   "quote",
    "product",  "program",  "protocol",    "process", "proposal", "progress", "quarter", "year",
    "month",    "summary",  "spreadsheet", "file",    "draft",    "final",    "change",  "request"};

class Korpus {
  public:
    Korpus() {
        std::mt19937 z(42);
        static const char* silben[] = {"ber", "kon", "tra", "lie",  "fer",  "ung",  "ver",  "mit",
                                       "an",  "ge",  "bot", "rech", "nung", "ter",  "min",  "sa",
                                       "ra",  "to",  "mo",  "stel", "lung", "haus", "werk", "el",
                                       "ka",  "pro", "dex", "vin",  "sol",  "mar",  "ti",   "qua"};
        // A long tail of rarer words, Zipf-distributed below the common ones.
        for (int i = 0; i < 40000; ++i) {
            std::string w;
            const int n = 2 + static_cast<int>(z() % 4);
            for (int k = 0; k < n; ++k) w += silben[z() % std::size(silben)];
            selten_.push_back(w);
        }
    }

    static constexpr const char* kSeltenesWort = "Quittungsnachweis";
    static constexpr std::int64_t kSeltenAlle = 50'000;  // every 50,000th mail has it

    core::Message nachricht(std::int64_t i, std::int64_t n) const {
        std::mt19937 z(static_cast<std::uint32_t>(i * 2654435761u + 17));
        core::Message m;
        m.id = "<" + std::to_string(i) + ".kelvo@bench.example>";
        m.account = "konto";
        const auto r = z() % 100;
        m.folder = r < 60   ? "INBOX"
                   : r < 85 ? "Archiv"
                   : r < 95 ? "Gesendet"
                   : r < 98 ? "Papierkorb"
                            : "Spam";
        m.thread = "faden" + std::to_string(i / 6);
        const int absender = static_cast<int>(std::pow(z() % 10000 / 10000.0, 3) * 3000);
        m.from = {"Absender " + std::to_string(absender),
                  "absender" + std::to_string(absender) + "@firma" + std::to_string(absender % 40) +
                      ".de"};
        const int an = 1 + static_cast<int>(z() % 3);
        for (int k = 0; k < an; ++k) {
            const int e = static_cast<int>(z() % 5000);
            m.to.push_back(
                {"Empfänger " + std::to_string(e), "empfaenger" + std::to_string(e) + "@kunde.de"});
        }
        const bool englisch = z() % 4 == 0;
        const int subjekt = 3 + static_cast<int>(z() % 5);
        for (int k = 0; k < subjekt; ++k) m.subject += (k ? " " : "") + wort(z, englisch);
        std::string text = englisch ? "Hello,\n\n" : "Guten Tag,\n\n";
        const int woerter = 40 + static_cast<int>(z() % 260);
        for (int k = 0; k < woerter; ++k) text += wort(z, englisch) + (k % 14 == 13 ? ".\n" : " ");
        if (i % kSeltenAlle == 7) text += std::string(" ") + kSeltenesWort;
        text += englisch ? "\n\nBest regards\n" : "\n\nMit freundlichen Grüßen\n";
        m.body_text = std::move(text);
        // Ten years, newest last; 5 % are older mail that arrives late.
        constexpr std::int64_t zehn_jahre = 315'360'000'000;
        const std::int64_t anfang = 1'480'000'000'000;
        if (i >= n - n / 20)
            m.received_at = anfang + static_cast<std::int64_t>(z() % 1000) * zehn_jahre / 1000;
        else
            m.received_at = anfang + zehn_jahre * i / n + static_cast<std::int64_t>(z() % 60'000);
        m.is_read = z() % 5 != 0;
        return m;
    }

  private:
    std::string wort(std::mt19937& z, bool englisch) const {
        const auto r = z() % 100;
        if (r < 70) {
            if (englisch) return kEnglisch[zipf(z, std::size(kEnglisch))];
            return kDeutsch[zipf(z, std::size(kDeutsch))];
        }
        return selten_[zipf(z, selten_.size())];
    }
    static std::size_t zipf(std::mt19937& z, std::size_t n) {
        // Roughly Zipf: the k-th word about 1/k as often as the first.
        const double u = (z() % 1'000'000) / 1'000'000.0;
        return std::min(n - 1, static_cast<std::size_t>(std::pow(static_cast<double>(n), u)) - 1);
    }
    std::vector<std::string> selten_;
};

// --- notmuch -----------------------------------------------------------------

struct Ausgabe {
    int status = -1;
    std::string text;
};

Ausgabe ausfuehren(const std::string& befehl) {
    Ausgabe a;
    FILE* p = popen(befehl.c_str(), "r");
    if (!p) return a;
    char puffer[4096];
    std::size_t n;
    while ((n = fread(puffer, 1, sizeof puffer, p)) > 0) a.text.append(puffer, n);
    const int s = pclose(p);
    a.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return a;
}

// The folders of the corpus; searches leave out the last two.
constexpr std::array<const char*, 5> kOrdner{"INBOX", "Archiv", "Gesendet", "Papierkorb", "Spam"};

// One maildir folder per folder of the store, so notmuch's `folder:` sees them.
void maildir_schreiben(const Korpus& korpus, std::int64_t n, const fs::path& ordner) {
    for (const char* o : kOrdner)
        for (const char* unter : {"cur", "new", "tmp"}) fs::create_directories(ordner / o / unter);
    for (std::int64_t i = 0; i < n; ++i) {
        const auto m = korpus.nachricht(i, n);
        std::ofstream f(ordner / m.folder / "cur" / (std::to_string(i) + ".bench:2,S"),
                        std::ios::binary);
        f << "From: " << *m.from.name << " <" << m.from.email << ">\r\n";
        f << "To: ";
        for (std::size_t k = 0; k < m.to.size(); ++k)
            f << (k ? ", " : "") << "<" << m.to[k].email << ">";
        f << "\r\nSubject: " << m.subject << "\r\n";
        f << "Date: " << core::rfc2822_datum(m.received_at) << "\r\n";
        f << "Message-ID: " << m.id << "\r\n";
        f << "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\n";
        f << *m.body_text;
    }
}

// --- the bare statements -------------------------------------------------------

class Roh {
  public:
    explicit Roh(const fs::path& pfad) {
        if (sqlite3_open_v2(pfad.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            abbruch("roh oeffnen");
    }
    ~Roh() { sqlite3_close_v2(db_); }

    // Reads every column of every row, as the page's reader does.
    std::int64_t zeilen(const std::string& sql, const std::function<void(sqlite3_stmt*)>& binden) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            abbruch(std::string("roh: ") + sqlite3_errmsg(db_));
        binden(s);
        std::int64_t n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) (void)sqlite3_column_text(s, c);
            ++n;
        }
        sqlite3_finalize(s);
        return n;
    }

  private:
    sqlite3* db_ = nullptr;
};

void text_binden(sqlite3_stmt* s, int i, const std::string& t) {
    sqlite3_bind_text(s, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// --- the measurements ----------------------------------------------------------

void durchlauf(std::int64_t n, const fs::path& basis, bool mit_notmuch) {
    std::printf("== %lld Nachrichten\n", static_cast<long long>(n));
    const fs::path ordner = basis / std::to_string(n);
    const fs::path datei = ordner / "tarvex.db";
    const fs::path maildir = ordner / "maildir";
    // Marks a complete corpus (store, maildir and notmuch's database).
    const fs::path fertig = ordner / "korpus-fertig";
    const fs::path konfiguration = ordner / "notmuch-config";
    Korpus korpus;
    fs::create_directories(ordner);

    if (!fs::exists(fertig)) {
        for (const char* e : {"", "-wal", "-shm"}) fs::remove(datei.string() + e);
        auto s = pruefen(store::store_oeffnen(datei), "oeffnen");
        pruefen(store::store_add_account(s, "konto", "Konto", "ich@bench.example", "imap"),
                "konto");
        std::vector<core::Folder> ordnerliste;
        for (auto [id, rolle] : {std::pair{kOrdner[0], core::FolderRole::inbox},
                                 {kOrdner[1], core::FolderRole::archive},
                                 {kOrdner[2], core::FolderRole::sent},
                                 {kOrdner[3], core::FolderRole::trash},
                                 {kOrdner[4], core::FolderRole::junk}}) {
            core::Folder f;
            f.id = id;
            f.name = id;
            f.role = rolle;
            ordnerliste.push_back(f);
        }
        pruefen(store::store_replace_folders(s, "konto", ordnerliste), "ordner");
        const auto t0 = Uhr::now();
        for (std::int64_t von = 0; von < n; von += 2000) {
            auto t = pruefen(
                store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate), "begin");
            for (std::int64_t i = von; i < std::min(n, von + 2000); ++i)
                pruefen(store::store_upsert_message(s, korpus.nachricht(i, n)), "upsert");
            pruefen(t.commit(), "commit");
        }
        const double fuellen = ms(Uhr::now() - t0);
        if (mit_notmuch) {
            fs::remove_all(maildir);
            maildir_schreiben(korpus, n, maildir);
            std::ofstream(konfiguration)
                << "[database]\npath=" << maildir.string() << "\n[new]\ntags=\n"
                << "[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n";
            const auto t1 = Uhr::now();
            auto a = ausfuehren("NOTMUCH_CONFIG=" + konfiguration.string() +
                                " notmuch new --quiet 2>&1");
            if (a.status != 0) abbruch("notmuch new: " + a.text);
            zeile("Speicher füllen mit Volltextindex", fuellen, "notmuch new", ms(Uhr::now() - t1));
            std::ofstream(fertig) << "1\n";
        } else {
            zeile("Speicher füllen mit Volltextindex", fuellen, "(ohne notmuch)", 0);
        }
    } else {
        std::printf("  Korpus aus einem früheren Lauf: Füllen nicht gemessen\n");
    }

    auto s = pruefen(store::store_oeffnen(datei), "oeffnen");
    std::optional<bench::Notmuch> nm_db;
    if (mit_notmuch) nm_db.emplace(konfiguration);
    struct Wort {
        const char* name;
        std::string suche;    // our search text
        std::string notmuch;  // the same prefix for notmuch
    };
    const Wort woerter[] = {
        {"häufiges Wort", "Rechnung", "Rechnung*"},
        {"seltenes Wort", Korpus::kSeltenesWort, std::string(Korpus::kSeltenesWort) + "*"},
        {"Präfix aus drei Buchstaben", "pro", "pro*"}};
    const std::string ohne =
        std::string(" AND NOT folder:") + kOrdner[3] + " AND NOT folder:" + kOrdner[4];
    const auto bereich = store::Suchbereich::postfach("konto");
    for (const auto& w : woerter) {
        std::int64_t treffer = 0;
        const double rang = median_ms([&] {
            treffer = pruefen(store::store_count_mail_search_hits(s, w.suche, bereich, {}), "zahl");
            pruefen(store::store_search_mail(s, w.suche, bereich, {}, 50, false), "suche");
        });
        const double datum = median_ms([&] {
            pruefen(store::store_count_mail_search_hits(s, w.suche, bereich, {}), "zahl");
            pruefen(store::store_search_mail(s, w.suche, bereich, {}, 50, true), "suche");
        });
        double nm = 0;
        double nm_ungeordnet = 0;
        std::string nm_zahl = "-";
        if (nm_db) {
            const std::string abfrage = "(" + w.notmuch + ")" + ohne;
            nm = median_ms([&] { nm_zahl = std::to_string(nm_db->zahl_und_erste(abfrage, 50)); });
            nm_ungeordnet =
                median_ms([&] { (void)nm_db->zahl_und_erste(abfrage, 50, NOTMUCH_SORT_UNSORTED); });
        }
        // The application's search as a whole: selection, count, back-fill
        // backlog and the hit records, as the palette asks for them.
        const double ganz = median_ms([&] {
            auto r = app::mail_suchen(s, w.suche, "postfach", std::string("konto"), std::nullopt,
                                      {}, 50, false);
            if (!r) abbruch("mail_suchen: " + r.error().text());
        });
        std::printf("  %s (%lld Treffer, notmuch %s)\n", w.name, static_cast<long long>(treffer),
                    nm_zahl.c_str());
        zeile("  Zahl + 50 neueste", datum, "notmuch Zahl + 50 neueste", nm);
        zeile("  Zahl + 50 nach Rang", rang, "notmuch Zahl + 50 neueste", nm);
        zeile("  Zahl + 50 nach Rang", rang, "notmuch Zahl + 50 ungeordnet", nm_ungeordnet);
        zeile("  Suche der Anwendung, 50 nach Rang", ganz, "notmuch Zahl + 50 neueste", nm);
    }

    // Pages: the page before was just read, as the list pages forward.
    Roh roh(datei);
    const std::string spalten(store::NACHRICHT_LISTENSPALTEN);
    const auto zahlen_von = [&](const char* sql, const std::string& id) {
        auto a = pruefen(s.db().vorbereiten(sql), "Schluessel");
        auto z = pruefen(a.binden(id).erste(
                             [](const store::Zeile& z)
                                 -> std::expected<std::array<std::int64_t, 2>, store::StoreError> {
                                 KELVO_VERSUCH(auto d, z.i64(0));
                                 KELVO_VERSUCH(auto u, z.i64(1));
                                 return std::array{d, u};
                             }),
                         "Schluessel");
        if (!z) abbruch("Schluessel fehlt");
        return *z;
    };
    for (std::uint32_t offset : {0u, 10'000u, 500'000u}) {
        if (offset >= n) continue;
        // Pages take well under a millisecond: many runs steady the median.
        constexpr int kSeitenLaeufe = 51;
        std::optional<store::MessageRow> davor;
        // The rest of the last row's key (the store reads it with the row).
        std::array<std::int64_t, 2> schluessel{};
        // The page before was itself reached from its predecessor, as a list
        // pages forward: no run walks the index to a deep offset.
        if (offset >= 100)
            pruefen(store::store_messages_page(s, "konto", std::string("INBOX"), 50, offset - 100),
                    "vorvorige Seite");
        const double seite = median_gemessen(
            [&] {
                if (offset > 0) {
                    auto vorige = pruefen(store::store_messages_page(
                                              s, "konto", std::string("INBOX"), 50, offset - 50),
                                          "vorige Seite");
                    davor = vorige.rows.back();
                    schluessel = zahlen_von(
                        "SELECT kopf_datum, uid FROM messages WHERE account='konto' AND id=?1",
                        davor->id);
                }
                const auto t0 = Uhr::now();
                pruefen(store::store_messages_page(s, "konto", std::string("INBOX"), 50, offset),
                        "seite");
                return ms(Uhr::now() - t0);
            },
            kSeitenLaeufe);
        const double bar = median_ms(
            [&] {
                if (offset == 0) {
                    roh.zeilen("SELECT " + spalten +
                                   " FROM messages WHERE account=?1 AND folder=?2 ORDER "
                                   "BY " KELVO_NEUESTE_ZUERST " LIMIT ?3",
                               [&](sqlite3_stmt* st) {
                                   text_binden(st, 1, "konto");
                                   text_binden(st, 2, "INBOX");
                                   sqlite3_bind_int(st, 3, 50);
                               });
                    return;
                }
                roh.zeilen(
                    "SELECT " + spalten +
                        " FROM messages WHERE account=?1 AND folder=?2 AND (received_at, "
                        "kopf_datum, uid, id) < (?3, ?4, ?5, ?6) ORDER BY " KELVO_NEUESTE_ZUERST
                        " LIMIT ?7",
                    [&](sqlite3_stmt* st) {
                        text_binden(st, 1, "konto");
                        text_binden(st, 2, "INBOX");
                        sqlite3_bind_int64(st, 3, davor->received_at);
                        sqlite3_bind_int64(st, 4, schluessel[0]);
                        sqlite3_bind_int64(st, 5, schluessel[1]);
                        text_binden(st, 6, davor->id);
                        sqlite3_bind_int(st, 7, 50);
                    });
            },
            kSeitenLaeufe);
        zeile("Seite bei " + std::to_string(offset), seite, "bloßes SELECT", bar);
    }
    if (n > 500'000) {
        // A cold deep page: a fresh connection, no page before it.
        auto kalt = pruefen(store::store_oeffnen(datei), "oeffnen");
        auto t0 = Uhr::now();
        pruefen(store::store_messages_page(kalt, "konto", std::string("INBOX"), 50, 500'000),
                "kalte seite");
        const double ours = ms(Uhr::now() - t0);
        Roh frisch(datei);
        t0 = Uhr::now();
        frisch.zeilen("SELECT count(*) FROM messages WHERE account='konto' AND folder='INBOX'",
                      [](sqlite3_stmt*) {});
        frisch.zeilen("SELECT " + spalten +
                          " FROM messages WHERE account='konto' AND folder='INBOX' ORDER "
                          "BY " KELVO_NEUESTE_ZUERST " LIMIT 50 OFFSET 500000",
                      [](sqlite3_stmt*) {});
        zeile("kalte Seite bei 500000", ours, "count + OFFSET (bisher)", ms(Uhr::now() - t0));
    }

    // The migration from the previous version on a copy of this file.
    {
        const fs::path kopie = ordner / "migration.db";
        for (const char* e : {"", "-wal", "-shm"}) fs::remove(kopie.string() + e);
        pruefen(s.db().stapel("VACUUM INTO '" + kopie.string() + "'"), "kopie");
        sqlite3* v = nullptr;
        sqlite3_open(kopie.c_str(), &v);
        const char* zurueck =
            "DROP TRIGGER ordner_bestand_ein; DROP TRIGGER ordner_bestand_weg; DROP TRIGGER "
            "ordner_bestand_um; DROP TRIGGER ordner_bestand_gelesen; DROP TABLE ordner_bestand; "
            "DROP INDEX idx_messages_ordner_seite; DROP INDEX idx_messages_konto_seite; ALTER "
            "TABLE "
            "messages DROP COLUMN kopf_datum; ALTER TABLE messages DROP COLUMN uid; CREATE "
            "INDEX idx_messages_folder ON messages(account, folder, received_at DESC); DROP TABLE "
            "nachlesen; ALTER TABLE outbox DROP COLUMN versucht_at; DROP INDEX "
            "idx_messages_kopf_offen; DROP INDEX idx_messages_thread; CREATE INDEX "
            "idx_messages_thread ON messages(account, thread, received_at DESC); PRAGMA "
            "user_version = 30;";
        if (sqlite3_exec(v, zurueck, nullptr, nullptr, nullptr) != SQLITE_OK)
            abbruch(std::string("zurueck: ") + sqlite3_errmsg(v));
        sqlite3_close(v);
        const auto t0 = Uhr::now();
        pruefen(store::store_oeffnen(kopie), "migration");
        std::printf("  %-46s %10.2f ms\n", "Migration von Version 30", ms(Uhr::now() - t0));
        for (const char* e : {"", "-wal", "-shm"}) fs::remove(kopie.string() + e);
    }
}

}  // namespace

int main() {
    std::vector<std::int64_t> groessen;
    const char* env = std::getenv("KELVO_BENCH_NACHRICHTEN");
    std::stringstream ss(env ? env : "100000,1000000");
    for (std::string teil; std::getline(ss, teil, ',');)
        if (!teil.empty()) groessen.push_back(std::stoll(teil));
    const char* o = std::getenv("KELVO_BENCH_ORDNER");
    const fs::path basis =
        o ? fs::path(o) : fs::temp_directory_path() / "kelvo-bench-grosses-postfach";
    const bool mit_notmuch = !std::getenv("KELVO_BENCH_OHNE_NOTMUCH") &&
                             ausfuehren("notmuch --version >/dev/null 2>&1").status == 0;
    std::printf(
        "Suche: wir und notmuch (libnotmuch, eine Datenbank je Größe), ohne Papierkorb "
        "und Spam, Median nach einem ungemessenen Lauf\n");
    for (auto n : groessen) durchlauf(n, basis, mit_notmuch);
}
