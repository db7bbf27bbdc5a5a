// The planning view's event reads: ten calendars over four weeks with 500
// events each against the fake Exchange, read live (planning.read_events)
// beside the cached read of the same range (planning.read_cached_events),
// and the cached read beside a bare read of the stored cache value.
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 3).

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/planung/kalender.hpp"
#include "app/planung/speicher.hpp"
#include "app/planung/werkzeuge.hpp"
#include "app/werkzeuge/planung.hpp"
#include "auth/speicher.hpp"
#include "bench/bestzeit.hpp"
#include "bench/planungskonten.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

using namespace kelvo;

// The steps build on each other: fill the fake, store the accounts, time the live reads, then the
// cached ones, then the bare store read. If the accounts' store can't be opened there are no ids,
// and main ends with 1.
int main() {
    const int runden = bench::runden_lesen(3);
    ews::test::EwsFake fake;
    const auto anfang = *core::iso_zeit_zu_ms("2024-06-03T00:00:00Z");
    constexpr std::int64_t tag = 86'400'000;
    for (int i = 0; i < 500; ++i) {
        // i % 28 picks the day and i % 20 a half-hour slot, so starts run from 00:00 to 09:30 UTC
        // and the last end stays inside the 28 days asked for. Event 27 falls on 30 June at 03:30;
        // events 0 and 140 share a start.
        const auto start = anfang + (i % 28) * tag + 1'800'000 * (i % 20);
        fake.item(fmt::format(
            "<t:CalendarItem><t:ItemId Id=\"termin-{0}\" ChangeKey=\"DwAAAA{0}\"/>"
            "<t:ParentFolderId Id=\"kalender\" ChangeKey=\"AQ==\"/><t:Subject>Termin {0}"
            "</t:Subject><t:Start>{1}</t:Start><t:End>{2}</t:End><t:IsAllDayEvent>false"
            "</t:IsAllDayEvent><t:Location>Raum {3}</t:Location><t:IsMeeting>false</t:IsMeeting>"
            "<t:CalendarItemType>Single</t:CalendarItemType></t:CalendarItem>",
            i, core::ms_zu_iso_utc(start), core::ms_zu_iso_utc(start + 1'800'000), i % 12));
    }
    platform::test::Testordner ordner;
    const auto daten = ordner.pfad() / "TARVEX";
    auto speicher = std::make_shared<platform::SchluesselbundImSpeicher>();
    // The accounts' sign-in is stored through umgebung.anmeldungen below, so the tools run with
    // this same umgebung work on the keyring that holds it.
    const app::Planungsumgebung umgebung{daten, {std::string(auth::kAnmeldeDienst), speicher}};
    const auto ids =
        bench::planungskonten_anlegen(daten, fake.endpunkt(), umgebung.anmeldungen, 10);
    if (ids.empty()) return 1;
    // One pass over the calendars, returning the sum of their events. An error goes to stderr and,
    // like a null answer, adds nothing, so a failed read shows as a lower count beside its time.
    const auto lesen = [&](std::string_view werkzeug) {
        std::size_t termine = 0;
        for (const auto& id : ids) {
            auto r = app::werkzeugruf::planungswerkzeug_ausfuehren(
                werkzeug, {{"calendarId", id}, {"startMs", anfang}, {"endMs", anfang + 28 * tag}},
                umgebung);
            if (!r)
                std::fprintf(stderr, "%s\n", r.error().c_str());
            else if (!r->is_null())
                termine += (*r)["events"].size();
        }
        return termine;
    };
    std::size_t live_termine = 0, gespeichert_termine = 0;
    // Live goes before cached: the folder is new and main itself writes no events into it. Each
    // round overwrites the count, so it stands for one pass, not for the sum of the rounds.
    const double live =
        bench::bestzeit_ms(runden, [&] { live_termine = lesen("planning.read_events"); });
    const double gespeichert = bench::bestzeit_ms(
        runden, [&] { gespeichert_termine = lesen("planning.read_cached_events"); });
    auto db = app::planning_speicher_oeffnen(daten);
    std::size_t bytes = 0;
    // The same key is read once per calendar, to match the ten tool calls of a pass. bytes keeps
    // the size of one value, not a sum, and stays 0 when nothing is stored.
    const double roh = bench::bestzeit_ms(runden, [&] {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (auto t = store::store_get_meta(*db, app::kPlanungTermineSchluessel); t && *t)
                bytes = (*t)->size();
    });
    std::printf(
        "Planung, 10 Kalender x 4 Wochen x 500 Termine: %zu live, %zu aus dem Cache, Cache %.2f "
        "MB\n"
        "  planning.read_events (live)          %9.2f ms\n"
        "  planning.read_cached_events          %9.2f ms\n"
        "  store_get_meta des Caches (10x)      %9.2f ms\n"
        "  live / Cache                          %9.2f\n"
        "  Cache / store_get_meta                %9.2f\n",
        live_termine, gespeichert_termine, static_cast<double>(bytes) / 1e6, live, gespeichert, roh,
        live / gespeichert, gespeichert / roh);
    return 0;
}
