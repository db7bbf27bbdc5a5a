/*
 * Pins the exact text of ids, URLs, states and error messages, and checks what the readers accept
 * and refuse. The id tests use a session put together by hand, whose scope is hashed from the
 * connection's four values. The table tests run their cases through one loop that compares the
 * error text, with the case shown by `SCOPED_TRACE`. The last test builds a whole adapter and
 * drives its change stream with a stopped wait and with a very short interval.
 */
#include "standards/jmap/adapter.hpp"

#include <gtest/gtest.h>

#include <stop_token>

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/abgleich.hpp"

namespace kelvo::jmap {
namespace {

// Fills in just the account and the scope, which is enough for the id functions. The zero bytes
// between the parts keep their borders apart: without them "ab" and "c" would hash like "a" and
// "bc".
JmapSitzung sitzung_von(const std::string& konto, const std::string& url,
                        const std::string& benutzer, const std::string& account) {
    JmapSitzung s;
    s.account_id = account;
    s.scope = core::sha256_hex(konto + '\0' + url + '\0' + benutzer + '\0' + account);
    return s;
}

TEST(JmapKennung, CarriesTheScopeOfTheConnectionAndReadsOnlyItsExactText) {
    const auto s = sitzung_von("max@example.org", "https://jmap.example/", "max", "u1");
    // The digest is pinned because another order or separator of the parts would change the scope,
    // and ids handed out earlier would then be refused as foreign.
    EXPECT_EQ(s.scope, "bd355f2f6984af81f040b2836bfb52d74521ee3e54aee6c7cf6f1af5a772d91d");
    const std::string id = kennung_bilden(s, "m1", "");
    EXPECT_EQ(id,
              "eyJzY29wZSI6ImJkMzU1ZjJmNjk4NGFmODFmMDQwYjI4MzZiZmI1MmQ3NDUyMWVlM2U1NGFlZTZjN2NmNmYx"
              "YWY1YTc3MmQ5MWQiLCJmb2xk"
              "ZXIiOiJtMSIsImVtYWlsIjoiIn0");
    EXPECT_EQ(kennung_pruefen(s, id), (Kennung{s.scope, "m1", ""}));

    struct Fall {
        std::string text;
        std::string fehler;
    };
    const std::string fremd =
        "Diese Kennung gehört zu einer früheren JMAP-Verbindung. Bitte neu synchronisieren.";
    // The first cases alter the encoding: padding, then two characters that base64url does not
    // use. In the fourth, the 101 bytes of JSON leave 2 over, whose 16 bits sit in three
    // characters of 18 bits; changing the last one from "0" (52) to "1" (53) sets a spare bit, and
    // accepting it would give one object two texts. A repeated key is refused too. The last case
    // is well formed and fails on the scope alone, as the user differs.
    const Fall faelle[] = {
        {id + "=", "Ungültige Objektkennung."},
        {"+" + id.substr(1), "Ungültige Objektkennung."},
        {"/" + id.substr(1), "Ungültige Objektkennung."},
        {id.substr(0, id.size() - 1) + "1", "Ungültige Objektkennung."},  // non-zero bits left over
        {core::base64url_kodieren(R"({"scope":"a","scope":"b","folder":"m"})"),
         "Ungültige Objektkennung."},
        {kennung_bilden(sitzung_von("max@example.org", "https://jmap.example/", "moritz", "u1"),
                        "m1", ""),
         fremd},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.text);
        const auto r = kennung_pruefen(s, f.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), f.fehler);
    }
    // The array form and a missing email read as a folder id.
    EXPECT_EQ(jmap_kennung_lesen(core::base64url_kodieren(R"(["x","m2"])")),
              (Kennung{"x", "m2", ""}));
    // Keys may come in another order and an unknown one is ignored. These cases call
    // `jmap_kennung_lesen` directly, since the scope "x" would not pass `kennung_pruefen`.
    EXPECT_EQ(
        jmap_kennung_lesen(core::base64url_kodieren(R"({"folder":"m","scope":"x","extra":1})")),
        (Kennung{"x", "m", ""}));
}

TEST(JmapVorlage, FillsEveryPlaceholderPercentEncoded) {
    // Encoding works on UTF-8 bytes, so "ä" gives two escapes.
    EXPECT_EQ(prozent_kodieren("a b/ä"), "a%20b%2F%C3%A4");
    // The slash within the blob id is escaped as well, so an id cannot add a path segment, and a
    // placeholder that occurs twice is filled twice. Name and type are not arguments; the function
    // supplies them.
    EXPECT_EQ(jmap_url_vorlage_fuellen("/d/{accountId}/{blobId}/{name}?t={type}&b={blobId}", "a b",
                                       "x/y"),
              "/d/a%20b/x%2Fy/nachricht.eml?t=message%2Frfc822&b=x%2Fy");
    // The tilde has to be escaped before the slash: the other way round, "a~/b" would become
    // "a~~1b" and then "a~0~01b".
    EXPECT_EQ(json_zeiger_maskieren("a~/b"), "a~0~1b");
}

TEST(JmapEinstellungen, TheChecksOfTheSettings) {
    struct Fall {
        std::string name;
        JmapEinstellungen e;
        std::string fehler;  // empty: passes
    };
    // Starts from settings that pass and lets `f` change them, so a failing case fails for what it
    // changed.
    const auto mit = [](auto f) {
        JmapEinstellungen e;
        e.url = "https://jmap.example/";
        e.benutzer = "max";
        f(e);
        return e;
    };
    const Fall faelle[] = {
        {"gut", mit([](auto&) {}), ""},
        {"http", mit([](auto& e) { e.url = "http://jmap.example/"; }),
         "JMAP benötigt HTTPS ohne Zugangsdaten oder Fragment in der Adresse."},
        {"Zugangsdaten", mit([](auto& e) { e.url = "https://a:b@jmap.example/"; }),
         "JMAP benötigt HTTPS ohne Zugangsdaten oder Fragment in der Adresse."},
        {"kein URL", mit([](auto& e) { e.url = "jmap.example"; }),
         "Bitte eine vollständige JMAP-HTTPS-Adresse eintragen."},
        {"leerer Benutzer", mit([](auto& e) { e.benutzer = "   "; }), "JMAP-Benutzername fehlt."},
        {"Token ohne Benutzer", mit([](auto& e) {
             // An empty user passes with a token, while the case above shows that the default
             // sign-in needs one and that blanks count as missing.
             e.benutzer = "";
             e.anmeldung = JmapAnmeldung::token;
         }),
         ""},
        {"Ursprung mit Pfad", mit([](auto& e) { e.erlaubte_origins = {"https://b.example/jmap"}; }),
         "Zusätzliche JMAP-Dienste als HTTPS-Ursprung ohne Pfad oder Suchparameter eintragen."},
        {"Ursprung ohne Schrägstrich",
         mit([](auto& e) { e.erlaubte_origins = {"https://b.example"}; }), ""},
        {"DAV ohne Benutzer", mit([](auto& e) {
             e.caldav = dav::DavServer{"https://dav.example/", " "};
         }),
         "DAV-Benutzername fehlt."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto r = jmap_einstellungen_pruefen(f.e);
        EXPECT_EQ(r ? std::string() : r.error().text(), f.fehler);
    }
}

TEST(JmapStand, HandsOutAHundredAtATimeAndReadsOnlyAWholeState) {
    // With 250 entries pending, the first batch takes ids 0 to 99 and the new state keeps the
    // other 150, starting at id 100. The rest travels inside the state text itself, so reading
    // that text back is enough to go on.
    Stand s{"sc", "m1", std::nullopt, "st", {}, false};
    for (int i = 0; i < 250; ++i)
        s.pending.emplace_back(core::change::Upsert{std::to_string(i), std::nullopt});
    auto b = stand_stapel_abtrennen(s, true);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->changes.size(), 100u);
    EXPECT_TRUE(b->has_more);
    EXPECT_TRUE(b->reset_baseline);
    const auto rest = stand_lesen(b->new_state);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->pending.size(), 150u);
    EXPECT_TRUE(b->new_state.starts_with(
        R"({"scope":"sc","folder":"m1","min":null,"mail_state":"st","pending":[{"Upsert":{"id":"100","item":null}})"));
    // One character after the JSON makes the whole state unreadable.
    EXPECT_FALSE(stand_lesen(b->new_state + "x"));
    // `min`, `pending` and the last flag may be missing and then take their empty values.
    EXPECT_EQ(stand_lesen(R"({"scope":"a","folder":"b","mail_state":"c"})"),
              (Stand{"a", "b", std::nullopt, "c", {}, false}));
    EXPECT_EQ(jmap_after_text(1'714'550'400'000), "2024-05-01T08:00:00Z");
    EXPECT_EQ(jmap_after_text(1'714'550'400'007), "2024-05-01T08:00:00.007Z");
    // Times before 1970 round down: -1 ms is second -1 plus 999 ms. Rounding towards zero would
    // leave second 0 with a negative fraction.
    EXPECT_EQ(jmap_after_text(-1), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace kelvo::jmap

namespace kelvo::jmap {
namespace {

TEST(JmapAdapter, BuildsWithoutTheNetworkAndTheChangeTimerStopsAtOnce) {
    JmapEinstellungen e;
    e.url = "https://jmap.example/";
    e.benutzer = "max";
    const auto leer = jmap_adapter_neu("max@example.org", e, JmapGeheimnisse{"", "", ""}, "");
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().kind, core::BackendError::Kind::Auth);
    EXPECT_EQ(leer.error().message, "JMAP-Kennwort oder Zugriffstoken fehlt.");
    auto a = jmap_adapter_neu("max@example.org", e, JmapGeheimnisse{"geheim", "", ""}, "");
    ASSERT_TRUE(a);
    auto signal = (*a)->watch_changes("ordner");
    ASSERT_TRUE(signal);
    std::stop_source stop;
    // Stopped before `next` is called, so the test does not sit through the default interval of 60
    // s.
    stop.request_stop();
    auto n = (*signal)->next(stop.get_token());
    // The outer result tells success from error, the inner one an event from the end of the
    // stream; a stop counts as an end, not as an error.
    ASSERT_TRUE(n);
    EXPECT_FALSE(*n);  // a stopped wait ends the stream instead of waiting a minute

    // Each stream names the folder once after its interval and then ends, so that the watcher
    // synchronises and asks again.
    (*a)->abfragetakt_setzen(std::chrono::milliseconds(1));
    auto takt = (*a)->watch_changes("ordner");
    ASSERT_TRUE(takt);
    // No stop is requested on this source, so it is the 1 ms interval that ends the wait.
    std::stop_source weiter;
    auto erst = (*takt)->next(weiter.get_token());
    ASSERT_TRUE(erst && *erst);
    EXPECT_EQ((*erst)->folder, "ordner");
    auto dann = (*takt)->next(weiter.get_token());
    ASSERT_TRUE(dann);
    EXPECT_FALSE(*dann);
}

}  // namespace
}  // namespace kelvo::jmap
