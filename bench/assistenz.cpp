// The candidate query of the background assessment, `einschaetzung_offene_laden`
// (limit 3), beside the folder's three newest ids read through
// idx_messages_ordner_seite, as a ratio; and the former single query that
// sorted the whole folder by the read flag. It runs under the reader that
// every page waits for. Inboxes of 100,000 and 1,000,000 mails (every second
// one read), with 0 %, 50 % (the newest half) and 100 % assessed.
//
// KELVO_BENCH_ORDNER picks the data directory, KELVO_BENCH_RUNDEN the rounds
// (best of, default 10), KELVO_BENCH_GROESSEN the sizes ("100000,1000000").

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/assistenz/hintergrund.hpp"
#include "bench/bestzeit.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// std::exit does not unwind the callers, so after an abort the data directory stays behind; the
// next run on it clears it before filling.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_assistenz: %s\n", text.c_str());
    std::exit(1);
}

// Ends the program on an error, so callers can use the result at once. For a void result the
// return is compiled out and only the check remains.
template <class T, class E>
T pruefen(std::expected<T, E> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// INDEXED BY makes preparing fail when the index is missing, where SQLite would otherwise pick
// another plan unnoticed.
constexpr std::string_view kNeueste =
    "SELECT id FROM messages INDEXED BY idx_messages_ordner_seite WHERE account = ?1 AND folder = "
    "?2 ORDER BY " KELVO_NEUESTE_ZUERST " LIMIT 3";
// Unread mails first, then the newest, among those without an assessment of the given kind. Its
// result is also what the candidate query is checked against.
constexpr std::string_view kFrueher =
    "SELECT m.id FROM messages m WHERE m.account = ?1 AND m.folder = ?2 AND NOT EXISTS (SELECT 1 "
    "FROM assist_ergebnis a WHERE a.account = m.account AND a.id = m.id AND a.art = ?3) ORDER BY "
    "m.is_read ASC, m.received_at DESC LIMIT 3";

// mit_art has to fit the statement: true only for kFrueher, which has a ?3.
std::vector<std::string> ids_lesen(store::Store& s, std::string_view sql, bool mit_art) {
    auto a = pruefen(s.db().vorbereiten(sql), "Anweisung");
    if (mit_art)
        a.binden(std::string_view("a"), std::string_view("INBOX"),
                 std::string_view("einschaetzung/2"));
    else
        a.binden(std::string_view("a"), std::string_view("INBOX"));
    return pruefen(a.alle([](const store::Zeile& z) { return z.text(0); }), "Lesen");
}

void befuellen(store::Store& s, long n) {
    pruefen(s.db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'imap');"
                          "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a');"
                          "INSERT INTO folders(id, account, name, role) VALUES ('INBOX', 'a', "
                          "'Posteingang', 'inbox')"),
            "Konto");
    auto t = pruefen(store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate),
                     "Transaktion");
    // Mail i arrives at i and is read when i is odd. Of 100,000 mails m99999 is thus the newest
    // but read, and the newest unread one is m99998.
    pruefen(s.db().ausfuehren(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                "INSERT INTO messages (id, account, folder, thread, from_email, subject, "
                "received_at, is_read, vorschau) SELECT 'm' || i, 'a', 'INBOX', 't' || i, "
                "'p@kunde.example', 'Frage ' || i, i, i % 2, 'Text ' || i FROM n",
                static_cast<std::int64_t>(n)),
            "Nachrichten");
    pruefen(s.db().ausfuehren("INSERT INTO message_bodies (zeile, body_text) SELECT rowid, "
                              "vorschau FROM messages"),
            "Texte");
    pruefen(t.commit(), "Commit");
}

void bewerten(store::Store& s, long n, int prozent) {
    pruefen(s.db().stapel("DELETE FROM assist_ergebnis"), "Leeren");
    // Boundary of the newest share. With n = 100,000 and 50 % it is 50,000, so m50000 to m99999
    // are assessed; 0 % gives n, which no mail reaches, and 100 % gives 0, which takes in all.
    const long ab = n - n * prozent / 100;
    // The kind written here has to be the one ids_lesen binds, or the former query would treat
    // every mail as open.
    pruefen(s.db().ausfuehren("INSERT INTO assist_ergebnis (account, id, art, stand, inhalt, "
                              "modell, wann_ms) SELECT 'a', id, 'einschaetzung/2', 's', '{}', "
                              "'qwen3', 1 FROM messages WHERE received_at >= ?1",
                              static_cast<std::int64_t>(ab)),
            "Ergebnisse");
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(10);
    std::vector<long> groessen{100'000, 1'000'000};
    if (const char* g = std::getenv("KELVO_BENCH_GROESSEN")) {
        // Given sizes replace the defaults instead of adding to them.
        groessen.clear();
        std::stringstream ss(g);
        for (std::string teil; std::getline(ss, teil, ',');)
            groessen.push_back(std::atol(teil.c_str()));
    }
    const char* o = std::getenv("KELVO_BENCH_ORDNER");
    // The subfolder matters: basis is deleted before each size and at the end, so a directory
    // named in KELVO_BENCH_ORDNER keeps its other contents.
    const fs::path basis = (o ? fs::path(o) : fs::temp_directory_path()) / "kelvo-bench-assistenz";

    std::printf("%-28s %12s %12s %12s %8s\n", "", "offene ms", "neueste ms", "frueher ms",
                "Faktor");
    for (const long n : groessen) {
        fs::remove_all(basis);
        auto s = pruefen(store::store_open_in_data_dir(basis), "Speicher");
        befuellen(s, n);
        for (const int prozent : {0, 50, 100}) {
            bewerten(s, n, prozent);
            std::vector<std::string> offen;
            const double neu = bench::bestzeit_ms(
                runden, [&] { offen = pruefen(app::einschaetzung_offene_laden(s, 3), "offene"); });
            const double neueste =
                bench::bestzeit_ms(runden, [&] { (void)ids_lesen(s, kNeueste, false); });
            std::vector<std::string> frueher;
            const double alt =
                bench::bestzeit_ms(runden, [&] { frueher = ids_lesen(s, kFrueher, true); });
            // Compares ids and their order, so a faster query that chooses other mails stops the
            // run. At 50 % of 100,000 both must give m49998, m49996 and m49994; at 100 % both must
            // be empty.
            if (offen != frueher) abbruch("andere Kennungen als die frühere Abfrage");
            char name[64];
            std::snprintf(name, sizeof name, "%ld Mails, %d %% bewertet", n, prozent);
            // The factor sets the candidate query against the three newest ids, not against the
            // former query; a time of 0 prints 0.0 instead of dividing by it.
            std::printf("%-28s %12.3f %12.3f %12.3f %7.1fx\n", name, neu, neueste, alt,
                        neueste > 0 ? neu / neueste : 0.0);
        }
    }
    if (!std::getenv("KELVO_BENCH_BEHALTEN")) fs::remove_all(basis);
    return 0;
}
