#include "standards/jmap/push.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/base64url.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"

#include "standards/jmap/testdata/attrappentest.hpp"

namespace kelvo::jmap {
namespace {

using E = Ereignisstrom::Ereignis;
using Kind = core::BackendError::Kind;

// Every way a server may write its lines, each cut at every byte: the same events.
TEST(Ereignisstrom, ZeilenendenKommentareUndTeilungGebenDieselbenEreignisse) {
    struct Fall {
        std::string name, text;
        std::vector<E> erwartet;
    };
    const std::vector<Fall> faelle{
        {"LF", "event: state\ndata: {\"a\":1}\n\n", {{"state", "{\"a\":1}"}}},
        {"CRLF", "event: state\r\ndata: x\r\n\r\n", {{"state", "x"}}},
        {"CR", "event: state\rdata: x\r\r", {{"state", "x"}}},
        {"ohne Typ und mehrzeilig", "data: a\ndata:b\n\n", {{"message", "a\nb"}}},
        {"Kommentar und Ping",
         ": offen\n\nevent: ping\ndata: {\"interval\":30}\n\n",
         {{"ping", "{\"interval\":30}"}}},
        {"BOM und fremde Felder",
         "\xEF\xBB\xBFid: 7\nretry: 10\nevent: state\ndata: y\n\n",
         {{"state", "y"}}},
        {"ohne Daten kein Ereignis", "event: state\n\nevent: state\ndata\n\n", {{"state", ""}}},
        {"unvollständig wartet", "event: state\ndata: z\n", {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (std::size_t schnitt = 0; schnitt <= f.text.size(); ++schnitt) {
            Ereignisstrom s;
            auto a = s.lesen(std::string_view(f.text).substr(0, schnitt));
            auto b = s.lesen(std::string_view(f.text).substr(schnitt));
            ASSERT_TRUE(a && b);
            a->insert(a->end(), b->begin(), b->end());
            EXPECT_EQ(*a, f.erwartet) << "geteilt bei " << schnitt;
        }
    }
    // One event without end cannot grow without bound.
    Ereignisstrom klein(64);
    EXPECT_TRUE(klein.lesen("data: " + std::string(40, 'x') + "\n"));
    auto zu_gross = klein.lesen("data: " + std::string(40, 'x') + "\n");
    ASSERT_FALSE(zu_gross);
    EXPECT_EQ(zu_gross.error().kind, core::BackendError::Kind::Protocol);
}

TEST(Ereignisstrom, NurEinNeuerMailstandDesKontos) {
    struct Fall {
        std::string daten;
        std::optional<std::string> stand;
    };
    const std::vector<Fall> faelle{
        {R"({"@type":"StateChange","changed":{"u1":{"Email":"s7","Mailbox":"m2"}}})", "s7"},
        {R"({"@type":"StateChange","changed":{"u2":{"Email":"s7"}}})", std::nullopt},
        {R"({"@type":"StateChange","changed":{"u1":{"Mailbox":"m2"}}})", std::nullopt},
        {R"({"@type":"StateChange","changed":{"u1":{"Email":7}}})", std::nullopt},
        {R"({"@type":"Other","changed":{"u1":{"Email":"s7"}}})", std::nullopt},
        {R"({"changed":[]})", std::nullopt},
        {"kein JSON", std::nullopt},
        // As the stream hands it over, with the line feed of its last data line.
        {"{\"@type\":\"StateChange\",\"changed\":{\"u1\":{\"Email\":\"s8\"}}}\n", "s8"},
        // Nested far deeper than any event: refused, not followed down the stack.
        {std::string(200'000, '[') + std::string(200'000, ']'), std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(jmap_mailstand_aus_ereignis(f.daten, "u1"), f.stand) << f.daten;
}

constexpr const char* kQuelle =
    "/jmap/eventsource/?types={types}&closeafter={closeafter}&ping={ping}";
std::string zustand(const std::string& stand) {
    return "event: state\r\ndata: {\"@type\":\"StateChange\",\"changed\":{\"u1\":{\"Email\":\"" +
           stand + "\"}}}\r\n\r\n";
}

// Push over the event source: the stream ends at the first new mail state (a
// state seen before, as a server sends on connecting, is no news) and names
// the folder; the interval never has to run out. A stop ends a quiet stream.
TEST_F(JmapAttrappeTest, EinNeuerMailstandKommtUeberDenPushKanal) {
    attrappe.sitzung["eventSourceUrl"] = kQuelle;
    auto a = adapter();
    a->abfragetakt_setzen(std::chrono::hours(1));
    attrappe.ereignisse = {": hallo\n\n", "event: ping\ndata: {\"interval\":30}\n\n",
                           zustand("s1")};
    auto erst = a->watch_changes("ordner");
    ASSERT_TRUE(erst);
    std::stop_source stop;
    auto hinweis = (*erst)->next(stop.get_token());
    ASSERT_TRUE(hinweis && *hinweis) << (hinweis ? "Ende" : hinweis.error().debug());
    EXPECT_EQ((*hinweis)->folder, "ordner");
    auto ende = (*erst)->next(stop.get_token());
    ASSERT_TRUE(ende);
    EXPECT_FALSE(*ende);

    // The known state again, then a new one.
    attrappe.ereignisse = {zustand("s1"), zustand("s2")};
    auto zweit = a->watch_changes("ordner");
    ASSERT_TRUE(zweit);
    auto neu = (*zweit)->next(stop.get_token());
    ASSERT_TRUE(neu && *neu);

    std::vector<test::Aufruf> quellen;
    for (const auto& q : attrappe.aufrufe())
        if (q.pfad.starts_with("/jmap/eventsource/")) quellen.push_back(q);
    ASSERT_EQ(quellen.size(), 2u);
    EXPECT_EQ(quellen[0].pfad, "/jmap/eventsource/?types=Email&closeafter=no&ping=30");
    EXPECT_EQ(quellen[0].anmeldung, "Basic bWF4OmdlaGVpbQ==");

    // Only the known state: the stream stays open until the watcher stops.
    attrappe.ereignisse = {zustand("s2")};
    auto still = a->watch_changes("ordner");
    ASSERT_TRUE(still);
    const auto quellenzahl = [&] {
        return std::ranges::count_if(attrappe.aufrufe(), [](const test::Aufruf& q) {
            return q.pfad.starts_with("/jmap/eventsource/");
        });
    };
    std::jthread anhalten([&] {
        while (quellenzahl() < 3) std::this_thread::yield();
        stop.request_stop();
    });
    auto gestoppt = (*still)->next(stop.get_token());
    ASSERT_TRUE(gestoppt);
    EXPECT_FALSE(*gestoppt);
}

// A server whose event source streams nothing is polled from then on; a
// refused sign-in stops the watcher with its text.
TEST_F(JmapAttrappeTest, OhneEreignisstromWirdAbgefragt) {
    attrappe.sitzung["eventSourceUrl"] = kQuelle;
    struct Fall {
        long status;
        bool danach_abfrage;
        std::optional<core::BackendError::Kind> fehler;
    };
    // Cyrus's 204 is met against Cyrus itself.
    for (const auto& f : {Fall{404, true, std::nullopt}, Fall{405, true, std::nullopt},
                          Fall{503, false, std::nullopt}, Fall{401, false, Kind::Auth}}) {
        SCOPED_TRACE(f.status);
        attrappe.ereignis_status = f.status;
        auto a = adapter();
        a->abfragetakt_setzen(std::chrono::milliseconds(1));
        auto s = a->watch_changes("ordner");
        ASSERT_TRUE(s);
        EXPECT_NE(dynamic_cast<JmapPushSignal*>(s->get()), nullptr);
        auto r = (*s)->next({});
        if (f.fehler) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, *f.fehler);
            EXPECT_EQ(r.error().message, jmap_anmeldung_fehlt_text);
        } else {
            ASSERT_TRUE(r && *r) << (r ? "Ende" : r.error().debug());
            EXPECT_EQ((*r)->folder, "ordner");
        }
        auto weiter = a->watch_changes("ordner");
        ASSERT_TRUE(weiter);
        EXPECT_EQ(dynamic_cast<JmapPushSignal*>(weiter->get()) == nullptr, f.danach_abfrage);
    }
    // An event source at another origin is never asked.
    attrappe.sitzung["eventSourceUrl"] = "https://anderswo.example/ereignisse";
    attrappe.vergessen();
    auto a = adapter();
    auto s = a->watch_changes("ordner");
    ASSERT_TRUE(s);
    EXPECT_EQ(dynamic_cast<JmapPushSignal*>(s->get()), nullptr);
}

}  // namespace
}  // namespace kelvo::jmap
