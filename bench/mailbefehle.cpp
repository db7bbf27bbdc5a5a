// The mail commands through the command bridge's entry (`Dispatcher::timed_invoke`,
// timed until the answer arrives, also for commands that answer from the pool)
// beside the raw store call each one rests on, with the ratio of the two:
// `messages_page` (offset 0 and 10,000; limits 50 and 1,000), `message`,
// `suche` (a three-letter prefix) and `gelesen`, on a tarvex.db with 100,000
// and 1,000,000 messages; then `postausgang` with 200 queued mails of 5 MB,
// whose MIME is read on the UI thread.
//
// KELVO_BENCH_NACHRICHTEN=100000,1000000 picks the sizes, KELVO_BENCH_ORDNER
// the directory of the data, KELVO_BENCH_POST="200x5" the outbox (count x MB),
// KELVO_BENCH_RUNDEN the rounds (best of, default 5).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/kern.hpp"
#include "bench/bestzeit.hpp"
#include "core/laufzeit.hpp"
#include "shell/mail/mailbefehle.hpp"
#include "shell/testdata/befehl_senden.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "store/mail/seiten.hpp"
#include "store/sqlite.hpp"
#include "sync/auftrag.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// Ends the whole run with exit code 1. std::exit does not unwind the stack, so the remove_all at
// the end of a measurement is skipped and the data folder stays on disk; the next run with the
// same size deletes it before filling it again.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_mailbefehle: %s\n", text.c_str());
    std::exit(1);
}

// Unwraps a result or ends the run. The expected comes by value and its content is moved out, so
// move-only values pass through as well; abbruch never returns, so the dereference is reached only
// with a value present. For void the constexpr branch drops the return.
template <class T, class E>
T pruefen(std::expected<T, E> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// Splits at commas: "200,5" gives {200, 5}. std::stol reads the leading digits of each part and
// throws when there are none. A variable that is set but empty gives an empty list, since the
// default applies only when it is unset.
std::vector<long> zahlen(const char* name, const char* standard) {
    const char* wert = std::getenv(name);
    std::stringstream s(wert ? wert : standard);
    std::vector<long> r;
    for (std::string teil; std::getline(s, teil, ',');) r.push_back(std::stol(teil));
    return r;
}

int runden() {
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    return r ? std::max(1, std::atoi(r)) : 5;
}

// Five of the twelve words begin with "pro" (projekt, protokoll, produkt, programm, prozess), so
// the search for that prefix matches a large share of the messages. Changing the list changes what
// that line measures.
const char* kWoerter[] = {"angebot", "rechnung", "termin",     "projekt",  "protokoll", "lieferung",
                          "vertrag", "produkt",  "bestellung", "programm", "prozess",   "haus"};

// Depends on i alone, so each run fills the same data. For i = 250: thread t12 (20 consecutive
// messages share one), sender anna250, subject "prozess bestellung 250", body word "haus", and
// unread because 250 % 3 is 1.
core::Message nachricht(long i) {
    core::Message m;
    m.id = "m" + std::to_string(i);
    m.account = "a";
    m.folder = "inbox";
    m.thread = "t" + std::to_string(i / 20);
    m.from = core::Address{"Anna Beispiel", "anna" + std::to_string(i % 500) + "@x.de"};
    m.subject =
        std::string(kWoerter[i % 12]) + " " + kWoerter[(i / 12) % 12] + " " + std::to_string(i);
    m.received_at = 1'700'000'000'000 + i * 1000;
    m.body_text = "Hallo, anbei " + std::string(kWoerter[(i / 7) % 12]) + " Nummer " +
                  std::to_string(i) + ". Viele Grüße";
    m.is_read = i % 3 == 0;
    return m;
}

// The command side of the comparison, built on a folder that is already filled. Members are
// destroyed in reverse order, so the dispatcher goes before the state and the laufzeit it was
// given.
struct Bruecke {
    core::Laufzeit laufzeit{4};
    std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>();
    std::shared_ptr<shell::Zustaende> zustaende = std::make_shared<shell::Zustaende>();
    std::optional<shell::Dispatcher> dispatcher;

    explicit Bruecke(const fs::path& datenordner) {
        auto leser = pruefen(store::store_open_in_data_dir(datenordner), "Leser");
        state->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(leser));
        // A core without a mailbox: the meaning search finds no vectors.
        auto index = pruefen(search::suchindex_anlegen(search::Vektoreinstellungen{}), "Index");
        // The core works on an in-memory store of its own; the messages of the folder are reached
        // through state->leser, the store that the raw calls use too.
        app::Kern api{
            "",
            app::kontozugang_ohne_postfach(pruefen(store::store_open_in_memory(), "Kernspeicher")),
            {},
            std::move(index),
            nullptr,
            false};
        state->kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
            std::in_place, app::Kernzustand{std::move(api), {}, {}, {}});
        state->stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        state->hinweis = std::make_shared<app::Hinweisfach>();
        zustaende->verwalten(state);
        shell::Befehlstabelle t;
        shell::mailbefehle_eintragen(t);
        dispatcher.emplace(std::move(t), zustaende, laufzeit,
                           [](std::string_view, std::uint64_t, std::string_view) {});
    }

    // One call as the page makes it, until its answer has arrived.
    std::string rufen(const std::string& befehl, const std::string& argumente) {
        auto antwort = shell::test::befehl_senden(*dispatcher, befehl, argumente);
        if (!antwort) abbruch("unbekannt: " + befehl);
        auto [art, json] = antwort->get();
        // An error answer ends the run; otherwise a command that fails early would enter the table
        // as a fast one.
        if (art != platform::Antwortart::erfolg) abbruch(befehl + ": " + json);
        return json;
    }
    store::Store& speicher() { return **state->leser->sperren(); }
};

// The ratio is command time over raw time: 3 ms beside 2 ms prints 1.50x. A raw time of 0 prints
// 0.00x instead of dividing by zero.
void zeile(const std::string& was, double befehl_ms, double roh_ms) {
    std::printf("%-44s %10.3f ms %10.3f ms %8.2fx\n", was.c_str(), befehl_ms, roh_ms,
                roh_ms > 0 ? befehl_ms / roh_ms : 0.0);
}

// Creates the account and its inbox, then n messages. With n = 0 the loop is skipped and only
// account and folder exist, which is what the outbox measurement asks for. The store is local and
// closed on return, before a Bruecke opens the same folder.
void befuellen(const fs::path& datenordner, long n) {
    auto s = pruefen(store::store_open_in_data_dir(datenordner), "Speicher");
    pruefen(s.db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
                          "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a');"
                          "INSERT INTO folders(id, account, name, role) VALUES "
                          "('inbox', 'a', 'Posteingang', 'inbox')"),
            "Konto");
    // One transaction per 10,000 messages: 100,000 messages take 10 commits rather than one for
    // each message, which would make filling far slower.
    constexpr long kStapel = 10'000;
    for (long von = 0; von < n; von += kStapel) {
        auto t = pruefen(store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate),
                         "Transaktion");
        // std::min cuts the last batch short: n = 25,000 gives batches of 10,000, 10,000 and
        // 5,000.
        for (long i = von; i < std::min(n, von + kStapel); ++i)
            pruefen(store::store_upsert_message(s, nachricht(i)), "Nachricht");
        pruefen(t.commit(), "Commit");
    }
}

void postfach_messen(const fs::path& basis, long n, int r) {
    const fs::path ordner = basis / ("kelvo-bench-mailbefehle-" + std::to_string(n));
    fs::remove_all(ordner);
    befuellen(ordner, n);
    Bruecke b(ordner);
    std::printf(
        "\n%ld Nachrichten                               Befehl        Speicher     Verhältnis\n",
        n);
    for (long offset : {0L, 10'000L}) {
        for (long limit : {50L, 1000L}) {
            const std::string args =
                "{\"account\":\"a\",\"folder\":\"inbox\",\"offset\":" + std::to_string(offset) +
                ",\"limit\":" + std::to_string(limit) + "}";
            const double befehl = bench::bestzeit_ms(r, [&] { b.rufen("messages_page", args); });
            const double roh = bench::bestzeit_ms(r, [&] {
                (void)pruefen(store::store_messages_page(b.speicher(), "a", std::string("inbox"),
                                                         static_cast<std::uint32_t>(limit),
                                                         static_cast<std::uint32_t>(offset)),
                              "Seite");
            });
            zeile("messages_page offset " + std::to_string(offset) + " limit " +
                      std::to_string(limit),
                  befehl, roh);
        }
    }
    const std::string id = "m" + std::to_string(n / 2);
    zeile("message", bench::bestzeit_ms(r, [&] { b.rufen("message", "{\"id\":\"" + id + "\"}"); }),
          bench::bestzeit_ms(r, [&] {
              (void)pruefen(store::store_get_message(b.speicher(), "a", id), "Nachricht");
          }));
    zeile(
        "suche \"pro\"",
        bench::bestzeit_ms(r, [&] { b.rufen("suche", R"({"query":"pro","bereich":"postfach"})"); }),
        bench::bestzeit_ms(r, [&] {
            // The raw side makes two store calls, the hits and their count, and the ratio is taken
            // against their sum.
            auto& s = b.speicher();
            (void)pruefen(store::store_search_mail(s, "pro", store::Suchbereich::postfach("a"), {},
                                                   60, false),
                          "Suche");
            (void)pruefen(store::store_count_mail_search_hits(
                              s, "pro", store::Suchbereich::postfach("a"), {}),
                          "Zählen");
        }));
    // Flipped before each call on both sides, so that consecutive calls write opposite values
    // instead of repeating the stored one. The flag is shared because the order in which the two
    // arguments of zeile are evaluated is unspecified: whichever side runs second carries on from
    // the first. With 100,000 messages m50000 starts unread (50000 % 3 is 2), so the first call
    // sets true.
    bool gelesen = false;
    zeile("gelesen",
          bench::bestzeit_ms(r,
                             [&] {
                                 gelesen = !gelesen;
                                 b.rufen("gelesen", "{\"id\":\"" + id + "\",\"gelesen\":" +
                                                        (gelesen ? "true" : "false") + "}");
                             }),
          bench::bestzeit_ms(r, [&] {
              gelesen = !gelesen;
              pruefen(store::store_set_message_read(b.speicher(), "a", id, gelesen), "Lesen");
          }));
    // The mere presence of the variable keeps the folder, even with an empty value.
    if (!std::getenv("KELVO_BENCH_BEHALTEN")) fs::remove_all(ordner);
}

void postausgang_messen(const fs::path& basis, int r) {
    const auto teile = zahlen("KELVO_BENCH_POST", "200,5");
    // The first number is the count and is required, as at() throws on an empty list; the second
    // is optional and falls back to 5.
    const long anzahl = teile.at(0);
    const long mb = teile.size() > 1 ? teile[1] : 5;
    const fs::path ordner = basis / "kelvo-bench-mailbefehle-post";
    fs::remove_all(ordner);
    befuellen(ordner, 0);
    {
        auto s = pruefen(store::store_open_in_data_dir(ordner), "Speicher");
        app::MimeNachricht m;
        m.von = "a@x.de";
        m.an = {"b@x.de"};
        m.betreff = "Bericht";
        m.text = "Anbei der Bericht.";
        m.anhaenge = {{"bericht.bin", "application/octet-stream",
                       std::string(static_cast<std::size_t>(mb) * 1024 * 1024, 'x')}};
        for (long i = 0; i < anzahl; ++i) {
            const std::string token = "kp-" + std::to_string(i);
            // Built anew in each pass and dropped at its end, so memory holds one finished mail at
            // a time, while the database grows by all of them: 200 mails of 5 MiB are about 1,000
            // MiB before any encoding.
            const std::string roh = app::mime_build_mixed(m, 1'700'000'000'000 + i, token);
            const core::Mutation send =
                core::mutation::Send{token, std::vector<std::uint8_t>(roh.begin(), roh.end())};
            (void)pruefen(
                store::store_enqueue_outbox(s, token, "a", sync::mutation_als_json(send), i),
                "Postausgang");
        }
    }
    Bruecke b(ordner);
    const double befehl = bench::bestzeit_ms(r, [&] { b.rufen("postausgang", "{}"); });
    const double roh = bench::bestzeit_ms(
        r, [&] { (void)pruefen(store::store_list_pending_outbox(b.speicher(), "a"), "Liste"); });
    zeile("postausgang " + std::to_string(anzahl) + " x " + std::to_string(mb) + " MB", befehl,
          roh);
    if (!std::getenv("KELVO_BENCH_BEHALTEN")) fs::remove_all(ordner);
}

}  // namespace

int main() {
    const char* o = std::getenv("KELVO_BENCH_ORDNER");
    const fs::path basis = o ? fs::path(o) : fs::temp_directory_path();
    const int r = runden();
    for (long n : zahlen("KELVO_BENCH_NACHRICHTEN", "100000,1000000")) postfach_messen(basis, n, r);
    postausgang_messen(basis, r);
    return 0;
}
