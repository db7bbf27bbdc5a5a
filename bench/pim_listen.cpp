// The UI-thread commands of the contacts, calendar, notes and task views over
// 10,000 items each, called through `Dispatcher::timed_invoke` as the page
// calls them, beside the store queries they stand on, on the same reader
// connection of a tarvex.db on disk: `kontakte` and `kontakte_suchen` over
// 10,000 contacts, `termine` for one month of 10,000 events, `notizen` for a
// word that one note of 10,000 holds (a full scan) and `aufgabenordner` over
// 10,000 tasks. Prints the best of `KELVO_BENCH_RUNDEN` (default 7) rounds,
// the ratio and whether the command stays under 50 ms.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "bench/bestzeit.hpp"
#include "core/laufzeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/pim/pimbefehle.hpp"
#include "shell/testdata/befehl_senden.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/pim/termine.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

using namespace kelvo;
using kelvo::bench::bestzeit_ms;

namespace {

// Must stay above 4,321, or the note with the searched word is never written. The ids are padded
// to five digits, which keeps them equally long up to 100,000 items.
constexpr int kAnzahl = 10'000;
constexpr std::int64_t kStunde = 3'600'000;
// 2,592,000,000 ms, more than a signed 32-bit integer holds; kStunde's 64-bit type carries the
// product.
constexpr std::int64_t kMonat = 30 * 24 * kStunde;

// Takes a plain bool, so callers cast their results and the message names only the step, not the
// cause.
void pruefen(bool gut, const char* was) {
    if (!gut) {
        std::fprintf(stderr, "%s fehlgeschlagen\n", was);
        std::exit(1);
    }
}

// Indexed with i % 14 below, and kWoerter with i % 10: the divisors are written out, so a list
// that gets shorter needs its divisor changed too.
const char* const kNamen[] = {"Anna", "Bernd", "Carla", "Dieter", "Eva",   "Frank", "Gisela",
                              "Hans", "Ines",  "Jonas", "Karin",  "Lukas", "Mia",   "Nora"};
const char* const kWoerter[] = {"Angebot", "Termin", "Rechnung",  "Projekt", "Einkauf",
                                "Idee",    "Reise",  "Protokoll", "Entwurf", "Liste"};

// Writes one contact, event, note and task for each i. All content derives from i, so every run
// measures the same data.
void fuellen(store::Store& s) {
    pruefen(static_cast<bool>(
                s.db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')")),
            "Konto");
    // One transaction spans the 20 folders and 40,000 items, so they reach the disk with a single
    // commit at the end.
    auto t = store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate);
    pruefen(static_cast<bool>(t), "Transaktion");
    // The ids o0 to o19 are the ones the tasks below refer to with i % 20; only o0 gets the flag
    // set.
    for (int o = 0; o < 20; ++o)
        pruefen(static_cast<bool>(store::store_upsert_aufgabenordner(
                    s, core::PimOrdner{fmt::format("o{}", o), "a", fmt::format("Ordner {}", o),
                                       o == 0})),
                "Aufgabenordner");
    for (int i = 0; i < kAnzahl; ++i) {
        core::Contact c;
        c.id = fmt::format("k{:05}", i);
        c.account = "a";
        c.display_name = fmt::format("{} {}mann", kNamen[i % 14], i);
        // Every hundredth contact, 100 in all, carries the searched name. That stays below the
        // search's limit of 200, so the limit does not cut the result.
        c.organization = i % 100 == 0 ? std::optional<std::string>("Seltenwerk") : std::nullopt;
        c.emails = {fmt::format("p{}@beispiel.de", i)};
        pruefen(static_cast<bool>(store::store_upsert_kontakt(s, c)), "Kontakt");

        core::CalendarEvent e;
        e.id = fmt::format("e{:05}", i);
        e.account = "a";
        e.title = fmt::format("{} {}", kWoerter[i % 10], i);
        // One event a little under every hour: a year of them.
        e.starts_at = static_cast<std::int64_t>(i) * 52 * 60'000;
        // Events start 52 minutes apart but last 60, so each overlaps the next by 8 minutes. The
        // last one starts after about 361 days.
        e.ends_at = e.starts_at + kStunde;
        pruefen(static_cast<bool>(store::store_upsert_termin(s, e)), "Termin");

        core::Note n;
        n.id = fmt::format("n{:05}", i);
        n.account = "a";
        n.titel = fmt::format("{} {}", kWoerter[i % 10], i);
        // The offsets 3 and 7 always pick two different words: i = 0 gives Projekt and Protokoll.
        n.text = fmt::format("Notiz über {} und {} — Stand {}", kWoerter[(i + 3) % 10],
                             kWoerter[(i + 7) % 10], i);
        // The single hit of the notes search; neither the word list nor the rest of the text
        // contains this word.
        if (i == 4'321) n.text += " Quittungsbeleg";
        n.erstellt_ms = i;
        n.geaendert_ms = i;
        pruefen(static_cast<bool>(store::store_upsert_notiz(s, n)), "Notiz");

        core::Task a;
        a.id = fmt::format("t{:05}", i);
        a.account = "a";
        a.title = fmt::format("{} {}", kWoerter[i % 10], i);
        a.completed = i % 3 == 0;
        // Every fourth task stays without a folder, 2,500 in all. Since 20 is a multiple of 4, o0,
        // o4, o8, o12 and o16 remain empty and the other 15 folders hold 500 tasks each: i = 21
        // goes to o1, i = 20 to none.
        if (i % 4 != 0) a.collection = fmt::format("o{}", i % 20);
        pruefen(static_cast<bool>(store::store_upsert_aufgabe(s, a)), "Aufgabe");
    }
    pruefen(static_cast<bool>(t->commit()), "Commit");
}

// One row of the table: a command with its JSON arguments, and the direct queries that are timed
// beside it.
struct Messung {
    const char* befehl;
    std::string argumente;
    std::function<std::size_t()> speicher;  // the store queries; answers the rows
};

}  // namespace

int main() {
    const int runden =
        std::getenv("KELVO_BENCH_RUNDEN") ? std::atoi(std::getenv("KELVO_BENCH_RUNDEN")) : 7;
    // Declared first and so destroyed last, after the reader on the database inside it has been
    // closed.
    platform::test::Testordner ordner;
    {
        // The inner block closes the writing store before the reader is opened on the same file.
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        pruefen(static_cast<bool>(s), "Öffnen");
        fuellen(*s);
    }
    auto leser = store::store_oeffnen(ordner / "tarvex.db");
    pruefen(static_cast<bool>(leser), "Leser");

    shell::Gemeinsames g;
    auto state = std::make_shared<shell::AppState>();
    // The store moves into the lock here, so `leser` must not be used afterwards; both sides reach
    // the connection through state->leser.
    state->leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    state->stand = g.stand;
    auto zustaende = std::make_shared<shell::Zustaende>();
    zustaende->verwalten(state);
    core::Laufzeit laufzeit(1);
    shell::Befehlstabelle tabelle;
    shell::pimbefehle_eintragen(tabelle);
    shell::Dispatcher dispatcher(std::move(tabelle), zustaende, laufzeit,
                                 [](std::string_view, std::uint64_t, std::string_view) {});

    // Sends one command, waits for its answer and returns the length of the JSON. An unknown
    // command or an error answer ends the program, so it never enters the figures.
    auto rufen = [&](const char* befehl, const std::string& argumente) {
        auto antwort = shell::test::befehl_senden(dispatcher, befehl, argumente);
        pruefen(antwort.has_value(), befehl);
        auto r = antwort->get();
        pruefen(r.art == platform::Antwortart::erfolg, befehl);
        return r.json.size();
    };

    // The store side takes the reader as the command does.
    auto unter_leser = [&](auto f) {
        // `z` holds the lock until f has returned, so the store reference is valid only inside f;
        // the callers hand out row counts, nothing that points into the store.
        auto z = state->leser->sperren();
        pruefen(static_cast<bool>(z), "Leser sperren");
        return f(**z);
    };
    // The month runs from day 90 to day 120, well inside the year of events, and about 831 of them
    // start in it.
    const std::int64_t von = 3 * kMonat;
    const Messung messungen[] = {
        {"kontakte", R"({"konto":"a"})",
         [&] {
             return unter_leser([](store::Store& s) {
                 return store::store_list_kontakte(s, "a", std::nullopt)->size();
             });
         }},
        {"kontakte_suchen", R"({"suche":"seltenwerk","konto":"a"})",
         [&] {
             return unter_leser([](store::Store& s) {
                 return store::store_search_kontakte(s, "a", "seltenwerk", std::nullopt, 200)
                     ->size();
             });
         }},
        {"termine", fmt::format(R"({{"vonMs":{},"bisMs":{},"konto":"a"}})", von, von + kMonat),
         [&] {
             // The same bounds as in the command's JSON above; both must change together, or the
             // two sides read different months.
             return unter_leser([&](store::Store& s) {
                 return store::store_list_termine_in_range(s, "a", von, von + kMonat)->size();
             });
         }},
        {"notizen", R"({"suche":"quittungsbeleg","konto":"a"})",
         [&] {
             return unter_leser([](store::Store& s) {
                 return store::store_search_notizen(s, "a", "quittungsbeleg", 200)->size();
             });
         }},
        {"aufgabenordner", R"({"konto":"a"})",
         [&] {
             // Three queries stand against this one command. The two counts are dropped but their
             // time is included; the rows reported are the 20 folders.
             return unter_leser([](store::Store& s) {
                 (void)store::store_count_aufgaben_by_ordner(s, "a");
                 (void)store::store_count_notizen_aufgaben(s, "a");
                 return store::store_list_aufgabenordner(s, "a")->size();
             });
         }},
    };
    std::printf("%-16s %10s %10s %7s %8s %s\n", "Befehl", "Befehl ms", "Speicher ms", "Faktor",
                "Zeilen", "unter 50 ms");
    for (const auto& m : messungen) {
        std::size_t zeilen = 0;
        std::size_t bytes = 0;
        // `bytes` and `zeilen` are overwritten in each round and hold the last round's value when
        // the line is printed.
        const double befehl = bestzeit_ms(runden, [&] { bytes = rufen(m.befehl, m.argumente); });
        const double speicher = bestzeit_ms(runden, [&] { zeilen = m.speicher(); });
        // The comparison is strict, so exactly 50 ms prints NEIN. The verdict is for the reader
        // alone: the exit code stays 0 either way.
        std::printf("%-16s %10.2f %10.2f %7.2f %8zu %s (%zu Bytes)\n", m.befehl, befehl, speicher,
                    befehl / speicher, zeilen, befehl < 50.0 ? "ja" : "NEIN", bytes);
    }
    return 0;
}
