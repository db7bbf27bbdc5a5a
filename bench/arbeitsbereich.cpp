// The workspace tools: workspace.unread_mail scanning 10,000 read rows newer than its period
// beside 50 bare page queries of 200 rows on the same reader, and
// workspace.find_meeting_times over 20 calendars, 32 days and 200 events each beside the 20
// calendar reads alone: live against the fake Exchange, and over answers held in memory (which
// shows the search's own cost).
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 3).

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/mail/mail_seite.hpp"
#include "app/planung/kalender.hpp"
#include "app/planung/termine.hpp"
#include "auth/ms_konfiguration.hpp"
#include "auth/speicher.hpp"
#include "bench/bestzeit.hpp"
#include "bench/planungskonten.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "mitarbeiter/arbeitsbereich/besprechung.hpp"
#include "mitarbeiter/arbeitsbereich/ungelesen.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

using namespace kelvo;
using nlohmann::json;

// Each measured tool is paired with the plain reads it rests on, and the ratio of the two is the
// result. A setup step that fails ends the run with 1 before any result is printed, while a tool
// that fails during measuring only leaves its count at 0 or prints its error to stderr.
int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(3);
    platform::test::Testordner ordner;
    const auto beginn = *core::iso_zeit_zu_ms("2025-03-09T23:00:00Z");  // 10 March, Berlin
    {
        // The store that writes the rows lives only in this block, so it is closed before the
        // reader opens the same directory further down.
        auto db = store::store_open_in_data_dir(ordner.pfad());
        if (!db) return 1;
        std::string sql =
            "BEGIN;INSERT INTO accounts VALUES ('a','A','a@x.de','imap');"
            "INSERT INTO folders(id,account,name,role) VALUES ('inbox','a','Posteingang','inbox');";
        // The first row lies exactly 7 days after beginn, at midnight on 17 March in Berlin, and
        // each further row 1 ms later. The searched period stops there, so all rows are newer than
        // it. With 10,050 rows, 50 remain behind the 10,000 that the pages cover.
        for (int i = 0; i < 10'050; ++i)
            sql +=
                "INSERT INTO messages(id,account,folder,thread,from_email,subject,received_at,"
                "is_read) VALUES ('n" +
                std::to_string(i) + "','a','inbox','t','x@x.de','Betreff'," +
                std::to_string(beginn + 7 * 86'400'000LL + i) + ",1);";
        if (!db->db().stapel(sql + "COMMIT;")) return 1;
    }
    app::Betrieb betrieb;
    betrieb.datenordner = ordner.pfad();
    auto leser = store::store_open_in_data_dir(ordner.pfad());
    if (!leser) return 1;
    betrieb.leser =
        std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));

    const json ungelesen_argumente{{"account", "a"},
                                   {"timeZone", "Europe/Berlin"},
                                   {"fromLocal", "2025-03-10"},
                                   {"toLocal", "2025-03-17"}};
    std::uint64_t gesehen = 0;
    const double werkzeug = bench::bestzeit_ms(runden, [&] {
        auto r = mitarbeiter::ungelesene_mails_lesen(betrieb, ungelesen_argumente);
        gesehen = r ? (*r)["scanned"].get<std::uint64_t>() : 0;
    });
    std::size_t zeilen = 0;
    const double seiten = bench::bestzeit_ms(runden, [&] {
        // Reset per round, otherwise the rounds would add up: 50 full pages give 10,000 rows.
        zeilen = 0;
        for (std::uint32_t s = 0; s < 50; ++s) {
            auto z = betrieb.leser->sperren();
            auto seite = app::ordner_mails_seite(**z, "a", std::nullopt, s * 200, 200);
            if (seite) zeilen += seite->messages.size();
        }
    });

    // 20 calendars over 32 days, 200 events each: short meetings spread over the working days.
    constexpr int kKalender = 20;
    std::vector<json> antworten;
    for (int k = 0; k < kKalender; ++k) {
        json termine = json::array();
        for (int t = 0; t < 200; ++t) {
            // Day t % 32, nine hours after that day's start, plus a half-hour slot from 0 to 15.
            // For t = 33 and k = 2 that is day 1 and slot 233 % 16 = 9, so 13:30 on 11 March.
            // Since k shifts the slot by one, the 20 calendars together occupy all sixteen half
            // hours from 9:00 to 17:00 on each of the 32 days. Days are counted as 24 hours, so
            // from 30 March on the events lie an hour later in Berlin time.
            const auto start = beginn + (t % 32) * 86'400'000LL + 9 * 3'600'000LL +
                               ((t * 7 + k) % 16) * 1'800'000LL;
            termine.push_back({{"allDay", t % 50 == 0},
                               {"endMs", start + 1'800'000},
                               {"id", "t" + std::to_string(t)},
                               {"startMs", start}});
        }
        antworten.push_back({{"account", "a"},
                             {"cached", false},
                             {"calendarId", "k" + std::to_string(k)},
                             {"events", std::move(termine)},
                             {"fetchedAtMs", 1},
                             {"warnings", json::array()}});
    }
    mitarbeiter::Werkzeugumgebung u{.betrieb = betrieb,
                                    .werkzeuge = mitarbeiter::test::leeres_register()};
    // Stands in for a calendar read: the digits after the first letter are the index, so "k7"
    // returns antworten[7], and the period is ignored. The answer is copied on each call, a cost
    // that falls on the search and on the bare reads alike. It captures by reference, so antworten
    // has to outlive u.
    u.kalender_lesen = [&](std::string_view id, std::int64_t,
                           std::int64_t) -> mitarbeiter::Ergebnis<json> {
        return antworten[std::stoul(std::string(id.substr(1)))];
    };
    json ids = json::array();
    for (int k = 0; k < kKalender; ++k) ids.push_back("k" + std::to_string(k));
    const json suche{{"calendarIds", ids},
                     {"timeZone", "Europe/Berlin"},
                     {"fromLocal", "2025-03-10"},
                     {"toLocal", "2025-04-11"},
                     {"durationMinutes", 30},
                     {"stepMinutes", 15},
                     {"limit", 50}};
    std::size_t slots = 0;
    std::size_t termine = 0;
    // A round takes about 2 ms: many rounds in turns, so that a passing load does not decide
    // the ratio.
    const auto [finden, lesen] = bench::bestzeiten_ms(
        std::max(runden, 200),
        [&] {
            auto r = mitarbeiter::besprechungszeiten_finden(u, suche);
            slots = r ? (*r)["slots"].size() : 0;
        },
        [&] {
            // Counts 20 times 200, so 4,000, in each round. The bounds passed below can be 0
            // because the lambda above does not look at them.
            termine = 0;
            for (const auto& id : ids) {
                auto r = u.kalender_lesen(id.get<std::string>(), 0, 0);
                if (r) termine += (*r)["events"].size();
            }
        });

    // The same search live: 20 planning calendars (the main mailbox and 19 shared ones) against
    // the fake Exchange, each with 200 events over the 32 days.
    ews::test::EwsFake fake;
    // The slots follow the formula above without k. Unlike the answers in memory, none of these
    // events is marked all-day.
    for (int t = 0; t < 200; ++t) {
        const auto start =
            beginn + (t % 32) * 86'400'000LL + 9 * 3'600'000LL + ((t * 7) % 16) * 1'800'000LL;
        fake.item(fmt::format(
            "<t:CalendarItem><t:ItemId Id=\"termin-{0}\" ChangeKey=\"DwAAAA{0}\"/>"
            "<t:ParentFolderId Id=\"kalender\" ChangeKey=\"AQ==\"/><t:Subject>Termin {0}"
            "</t:Subject><t:Start>{1}</t:Start><t:End>{2}</t:End><t:IsAllDayEvent>false"
            "</t:IsAllDayEvent><t:IsMeeting>false</t:IsMeeting>"
            "<t:CalendarItemType>Single</t:CalendarItemType></t:CalendarItem>",
            t, core::ms_zu_iso_utc(start), core::ms_zu_iso_utc(start + 1'800'000)));
    }
    platform::test::Testordner planungsordner;
    // The same in-memory keychain goes to the sign-in and to the account setup, so what one stores
    // the other can find.
    auto speicher = std::make_shared<platform::SchluesselbundImSpeicher>();
    app::Betrieb planungsbetrieb;
    planungsbetrieb.datenordner = planungsordner.pfad();
    planungsbetrieb.microsoft =
        std::make_shared<auth::MsAnmeldung>(auth::MsAnmeldung{{}, {}, speicher});
    json live_ids = json::array();
    for (auto& id :
         bench::planungskonten_anlegen(planungsordner.pfad(), fake.endpunkt(),
                                       {std::string(auth::kAnmeldeDienst), speicher}, kKalender))
        live_ids.push_back(std::move(id));
    if (live_ids.empty()) return 1;
    mitarbeiter::Werkzeugumgebung live{.betrieb = planungsbetrieb,
                                       .werkzeuge = mitarbeiter::test::leeres_register()};
    // u had its kalender_lesen set by hand; live gets its calendar access here, so this has to
    // come before the search and the bare reads below.
    mitarbeiter::planungszugang_setzen(live);
    json live_suche = suche;
    live_suche["calendarIds"] = live_ids;
    bool vollstaendig = false;
    const double live_finden = bench::bestzeit_ms(runden, [&] {
        auto r = mitarbeiter::besprechungszeiten_finden(live, live_suche);
        vollstaendig = r && (*r)["complete"] == true;
        if (!r) std::fprintf(stderr, "%s\n", r.error().text.c_str());
    });
    // Midnight on 11 April in Berlin, already summer time and so 22:00 UTC, while beginn was 23:00
    // UTC. The bare reads thus cover the same local days as the search, which makes 767 hours, not
    // 768.
    const auto ende = *core::iso_zeit_zu_ms("2025-04-10T22:00:00Z");
    const double live_lesen = bench::bestzeit_ms(runden, [&] {
        for (const auto& id : live_ids)
            if (auto r = live.kalender_lesen(id.get<std::string>(), beginn, ende); !r)
                std::fprintf(stderr, "%s\n", r.error().text.c_str());
    });

    // The counts show whether the work was really done: the 50 pages should report 10,000 rows and
    // the calendars in memory 4,000 events.
    std::printf(
        "Arbeitsbereich: %llu Zeilen geprüft, %zu Zeilen in 50 Seiten; %zu Termine, %zu "
        "Zeitfenster\n"
        "  workspace.unread_mail (10.000 Zeilen)   %9.2f ms\n"
        "  50 x ordner_mails_seite zu 200          %9.2f ms\n"
        "  Werkzeug / Seiten                        %9.2f\n"
        "  workspace.find_meeting_times (20 x 32 T) %9.2f ms\n"
        "  20 Kalenderantworten allein              %9.2f ms\n"
        "  Suche / Antworten                        %9.2f\n"
        "  live gegen Exchange (vollständig: %s)     %9.2f ms\n"
        "  20 Live-Lesungen allein                  %9.2f ms\n"
        "  Suche / Lesungen                         %9.2f\n",
        static_cast<unsigned long long>(gesehen), zeilen, termine, slots, werkzeug, seiten,
        werkzeug / seiten, finden, lesen, finden / lesen, vollstaendig ? "ja" : "nein", live_finden,
        live_lesen, live_finden / live_lesen);
    return 0;
}
