// `modell_lesen` on the UI thread through the command bridge's entry
// (`Dispatcher::timed_invoke`, timed until the answer arrives) beside what it
// rests on, `store_count_embed_queue` plus one `abgelegte_anmeldung_laden`,
// with the ratio of the two: a tarvex.db whose embedding queue holds
// 1,000,000 rows, and the real keyring of a private session.
//
// KELVO_BENCH_RUECKSTAND picks the queue's size, KELVO_BENCH_ORDNER the
// directory of the data, KELVO_BENCH_RUNDEN the rounds (best of, default 20).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/laufzeit/modellschluessel.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "auth/speicher.hpp"
#include "bench/bestzeit.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "shell/assistenz/assistenzbefehle.hpp"
#include "shell/testdata/befehl_senden.hpp"
#include "store/mail/einbettung.hpp"
#include "store/sqlite.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

// std::exit does not unwind main, so a failed round leaves the filled folder on disk; the next
// run's remove_all clears it.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_modell: %s\n", text.c_str());
    std::exit(1);
}

// Unwraps a result or ends the program with `was` in front of the error. It takes `r` by value so
// that move-only values can be moved out. E is either std::string or a type with text().
template <class T, class E>
T pruefen(std::expected<T, E> r, const char* was) {
    if (!r) {
        if constexpr (std::is_same_v<E, std::string>)
            abbruch(std::string(was) + ": " + r.error());
        else
            abbruch(std::string(was) + ": " + r.error().text());
    }
    // An expected without a value has nothing to move out, so for void the call is purely a check.
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// Builds the database and closes it again: `s` dies at the end of this function, before main opens
// the same folder through kern_oeffnen.
void befuellen(const fs::path& ordner, long n) {
    auto s = pruefen(store::store_open_in_data_dir(ordner), "Speicher");
    pruefen(s.db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
                          "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a'),"
                          "('llm_url', 'http://127.0.0.1:9/v1'), ('llm_modell', 'qwen3')"),
            "Konto");
    auto t = pruefen(store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate),
                     "Transaktion");
    // The recursion counts from 0 to n - 1 inside SQLite, so no row crosses the binding: n = 3
    // gives m0, m1 and m2. The start row comes out before the condition is tested, so n = 0 still
    // yields m0.
    pruefen(s.db().ausfuehren("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i + 1 < ?1) INSERT INTO embed_queue(doc_key, account, text, "
                              "enqueued_at) SELECT 'm' || i, 'a', 'Text ' || i, i FROM n",
                              static_cast<std::int64_t>(n)),
            "Warteschlange");
    pruefen(t.commit(), "Commit");
}

}  // namespace

int main() {
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    auto& sitzung = platform::test::gemeinsame_sitzung();
    // Checked before the database is filled, so a machine without the keyring ends at once and not
    // after a million inserts.
    if (!sitzung.bereit()) abbruch("kein gnome-keyring in privater Sitzung");
    const int runden = bench::runden_lesen(20);
    const char* q = std::getenv("KELVO_BENCH_RUECKSTAND");
    const long n = q ? std::atol(q) : 1'000'000;
    const char* o = std::getenv("KELVO_BENCH_ORDNER");
    // The fixed subfolder keeps remove_all away from whatever else lies in the directory the user
    // named.
    const fs::path ordner = (o ? fs::path(o) : fs::temp_directory_path()) / "kelvo-bench-modell";
    // A folder kept from an earlier run would add its rows to the queue and falsify the size
    // printed below.
    fs::remove_all(ordner);
    befuellen(ordner, n);

    auto speicher = platform::schluesselbund_secret_service();
    const auto ablage = app::modell_ablage(speicher);
    // The key has to be stored before the rounds, because the direct side loads it in each of them
    // and ends the program on an error.
    pruefen(app::modellschluessel_schreiben(ablage, std::string("bench-schluessel")), "Schlüssel");

    core::Laufzeit laufzeit{2};
    auto state = std::make_shared<shell::AppState>();
    state->kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
        std::in_place, pruefen(app::kern_oeffnen(ordner), "Kern"));
    auto ms = std::make_shared<auth::MsAnmeldung>();
    ms->anmeldespeicher = speicher;
    state->microsoft = ms;
    auto zustaende = std::make_shared<shell::Zustaende>();
    zustaende->verwalten(state);
    shell::Befehlstabelle t;
    shell::assistenzbefehle_eintragen(t);
    // The table is moved in, so the commands must be entered before this point. The callback drops
    // whatever it is handed, as no page is listening.
    shell::Dispatcher dispatcher(std::move(t), zustaende, laufzeit,
                                 [](std::string_view, std::uint64_t, std::string_view) {});

    const double befehl = bench::bestzeit_ms(runden, [&] {
        auto antwort = shell::test::befehl_senden(dispatcher, "modell_lesen", "{}");
        if (!antwort) abbruch("modell_lesen unbekannt");
        // get() blocks until the answer is there, so the time covers the whole trip. The checks
        // sit inside the round so that an error reply cannot pass as a fast one.
        auto [art, json] = antwort->get();
        if (art != platform::Antwortart::erfolg) abbruch("modell_lesen: " + json);
    });
    const double roh = bench::bestzeit_ms(runden, [&] {
        // The lock is taken anew in each round and held through both reads, so its cost is part of
        // the direct figure.
        auto k = state->kern->sperren();
        (void)pruefen(store::store_count_embed_queue((*k)->api.haupt.speicher), "Zählen");
        (void)pruefen(auth::abgelegte_anmeldung_laden(ablage, app::kModellSchluesselEintrag),
                      "Schlüssel");
    });
    std::printf("%-40s %12s %12s %8s\n", "", "Befehl ms", "direkt ms", "Faktor");
    // A direct time of 0 prints the factor 0.00x instead of dividing by zero; 3 ms beside 2 ms
    // prints 1.50x.
    std::printf("%-40s %12.3f %12.3f %8.2fx\n",
                ("modell_lesen, " + std::to_string(n) + " in der Warteschlange").c_str(), befehl,
                roh, roh > 0 ? befehl / roh : 0.0);
    (void)app::modellschluessel_schreiben(ablage, std::nullopt);
    // The variable's presence alone keeps the folder, whatever its value.
    if (!std::getenv("KELVO_BENCH_BEHALTEN")) fs::remove_all(ordner);
    return 0;
}
