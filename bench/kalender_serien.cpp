// The month view of a calendar with 500 weekly series, each a year long (26,000 occurrences in
// all), expanded on this computer as a CalDAV listing does it (`ical_kalender_lesen`,
// `vorkommen_aufloesen` and the events of the occurrences in the loaded range of March 2027),
// beside reading the same range from a store that holds the 26,000 occurrences as single
// events (`store_list_termine_in_range`). The goal is at most twice the single-event time; best
// of KELVO_BENCH_RUNDEN=20 rounds, with the ratio.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/bestzeit.hpp"
#include "core/zeit/zeit.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/serie.hpp"
#include "store/konten.hpp"
#include "store/pim/termine.hpp"
#include "store/store.hpp"

namespace {

using namespace kelvo;

constexpr int kSerien = 500;
constexpr int kWochen = 52;
constexpr std::int64_t kVon = 1'803'254'400'000;  // 2027-02-22 00:00 UTC, the grid's Monday
constexpr std::int64_t kBis = 1'806'883'200'000;  // 2027-04-05 00:00 UTC

std::string serie(int i) {
    const int stunde = 7 + i % 12;
    const int tag = 4 + i % 5;  // Monday 4 January 2027 to Friday
    char beginn[64], ende[64];
    std::snprintf(beginn, sizeof beginn, "202701%02dT%02d0000", tag, stunde);
    std::snprintf(ende, sizeof ende, "202701%02dT%02d3000", tag, stunde);
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//DE\r\nBEGIN:VEVENT\r\nUID:serie-" +
           std::to_string(i) + "\r\nDTSTAMP:20261201T000000Z\r\nSUMMARY:Termin " +
           std::to_string(i) + "\r\nDTSTART;TZID=Europe/Berlin:" + beginn +
           "\r\nDTEND;TZID=Europe/Berlin:" + ende +
           "\r\nRRULE:FREQ=WEEKLY;COUNT=" + std::to_string(kWochen) +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(20);
    std::vector<std::string> texte;
    for (int i = 0; i < kSerien; ++i) texte.push_back(serie(i));

    std::size_t aus_serien = 0;
    const double serien_ms = bench::bestzeit_ms(runden, [&] {
        std::vector<core::CalendarEvent> termine;
        for (const auto& text : texte) {
            auto baum = formats::ical_kalender_lesen(text);
            bench::pruefen(baum.has_value(), "Kalender lesen");
            auto vorkommen = formats::vorkommen_aufloesen(*baum, kVon, kBis);
            bench::pruefen(vorkommen.has_value(), "Serie aufloesen");
            std::optional<core::CalendarEvent> vorlage;
            std::size_t vorlage_von = 0;
            for (const auto& v : *vorkommen) {
                if (!vorlage || vorlage_von != v.komponente) {
                    auto t = formats::termin_aus_ical(baum->events[v.komponente].properties, "k",
                                                      "kal", "id");
                    bench::pruefen(t.has_value(), "Termin bauen");
                    vorlage = std::move(*t);
                    vorlage_von = v.komponente;
                }
                auto t = *vorlage;
                t.starts_at = v.beginn_ms;
                t.ends_at = v.ende_ms;
                termine.push_back(std::move(t));
            }
        }
        aus_serien = termine.size();
    });

    // The same occurrences as single events in the store.
    auto speicher = store::store_open_in_memory();
    bench::pruefen(speicher.has_value(), "Speicher");
    bench::pruefen(
        store::store_add_account(*speicher, "k", "Konto", "k@bench.example", "imap").has_value(),
        "Konto");
    std::size_t gespeichert = 0;
    for (const auto& text : texte) {
        auto baum = formats::ical_kalender_lesen(text);
        auto alle = formats::vorkommen_aufloesen(*baum, 0, 4'102'444'800'000);
        bench::pruefen(alle.has_value(), "Serie aufloesen");
        for (const auto& v : *alle) {
            auto t = formats::termin_aus_ical(baum->events[v.komponente].properties, "k", "kal",
                                              "einzeln-" + std::to_string(gespeichert++));
            t->starts_at = v.beginn_ms;
            t->ends_at = v.ende_ms;
            t->recurrence.reset();
            bench::pruefen(store::store_upsert_termin(*speicher, *t).has_value(),
                           "Termin speichern");
        }
    }
    std::size_t aus_speicher = 0;
    const double einzeln_ms = bench::bestzeit_ms(runden, [&] {
        auto zeilen = store::store_list_termine_in_range(*speicher, "k", kVon, kBis);
        bench::pruefen(zeilen.has_value(), "Abfrage");
        aus_speicher = zeilen->size();
    });
    bench::pruefen(aus_serien == aus_speicher, "gleich viele Termine");

    std::printf(
        "Monatsansicht, %d Wochenserien (%zu Vorkommen gespeichert), %zu Termine im Bereich\n",
        kSerien, gespeichert, aus_serien);
    std::printf("  Serien hier aufgeloest:   %8.2f ms\n", serien_ms);
    std::printf("  Einzeltermine im Speicher: %8.2f ms\n", einzeln_ms);
    std::printf("  Verhaeltnis: %.2f (Ziel: hoechstens 2)\n", serien_ms / einzeln_ms);
    return 0;
}
