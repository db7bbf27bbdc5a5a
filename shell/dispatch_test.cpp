/*
 * Drives the dispatcher end to end: a table of named commands is built, a call is handed over as
 * the page would send it, and the JSON that comes back is compared with literal text. Each call
 * carries a promise inside its answer callback, so a test waits on the matching future whether the
 * command ran on the calling thread or as a task on the pool. The fixture owns what the
 * dispatchers share: the pool, the registered states, a settable clock, a recording window host
 * and a log guarded by a mutex. A table is filled first, then moved into a dispatcher, and the
 * host is set before calls that need it.
 */
#include "shell/dispatch.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/testdata/abwarten.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "shell/testdata/fensterattrappe.hpp"

namespace kelvo::shell {
namespace {

using namespace std::chrono_literals;
using Uhrzeit = std::chrono::steady_clock::time_point;

// Holds its own strings because the log callback receives string views, which need not outlive the
// callback. The defaulted comparison lets a test compare whole logs as vectors.
struct Eintrag {
    std::string art;
    std::uint64_t ms;
    std::string detail;
    friend bool operator==(const Eintrag&, const Eintrag&) = default;
};

// What the page got back.
struct Ergebnis {
    platform::Antwortart art;
    std::string json;
};

// The call keeps the promise inside its answer callback and the test keeps the future. The future
// makes the pair move-only, so helpers hand it on by value and tests pass the call itself by
// reference.
struct Gerufen {
    platform::Aufruf aufruf;
    std::future<Ergebnis> antwort;
};

// Builds a call from a window with the given label and page number 3; expectations such as
// "main|3|x|host" and "main/3/42" further down rest on these defaults.
Gerufen aufruf(std::string befehl, std::string argumente = "{}", std::string label = "main") {
    std::promise<Ergebnis> versprechen;
    Gerufen g;
    // The future has to be taken before the promise moves into the callback below; afterwards the
    // local promise has no shared state and get_future would throw.
    g.antwort = versprechen.get_future();
    g.aufruf.befehl = std::move(befehl);
    g.aufruf.argumente = std::move(argumente);
    g.aufruf.fenster = platform::Fenster{std::move(label), 3};
    // The lambda is mutable because set_value changes the captured promise. A promise takes one
    // value, so a second answer to the same call would throw instead of passing unnoticed.
    g.aufruf.antwort = platform::Antwort(
        [v = std::move(versprechen)](platform::Antwortart art, std::string json) mutable {
            v.set_value(Ergebnis{art, std::move(json)});
        });
    return g;
}

// Shared state that a command receives by injection. The test reads it through its own shared
// pointer to see that the command got this very object and not a copy.
struct Zaehler {
    std::atomic<int> wert{0};
};
// No test registers this type, so a command asking for it must be answered with an error instead
// of being run.
struct NieRegistriert {};

// A command's own error type that offers its message through text(). The dispatcher is expected to
// answer with that message as a plain JSON string, not with a record holding the key "t".
struct Fehlerwert {
    std::string t;
    [[nodiscard]] std::string text() const { return t; }
};

// A host whose channels record what they are sent, to see what the
// dispatcher asks of it.
class KanalHost final : public test::Fensterattrappe {
  public:
    // Notes window label, page and channel id as one string, for example "main/3/42"; a later
    // request overwrites it. The returned channel writes into this host through a captured
    // pointer, so the host must outlive it. Its sink returns true, which a command can pass on as
    // the result of sending.
    std::shared_ptr<platform::Kanal> kanal(const platform::Fenster& f, std::uint64_t id) override {
        gefragt = f.label + "/" + std::to_string(f.seite) + "/" + std::to_string(id);
        return std::make_shared<platform::Kanal>([this](std::string r) {
            gesendet.push_back(std::move(r));
            return true;
        });
    }
    std::string gefragt;
    std::vector<std::string> gesendet;
};

class DispatchTest : public ::testing::Test {
  protected:
    // The counter is registered before any dispatcher exists. Both pointers are already set here,
    // because their member initialisers run before the constructor's body.
    DispatchTest() : laufzeit_(2) { zustaende_->verwalten(zaehler_); }

    // By default the clock reads jetzt_ and stands still until a test moves it, so measured times
    // are exact. With echte_uhr the clock function stays empty and the dispatcher measures for
    // itself. The callbacks capture the fixture, not the local dispatcher, and so remain valid
    // after it is returned.
    Dispatcher bauen(Befehlstabelle tabelle, bool echte_uhr = false) {
        Dispatcher::Uhr uhr;
        if (!echte_uhr) uhr = [this] { return jetzt_; };
        Dispatcher d(
            std::move(tabelle), zustaende_, laufzeit_,
            [this](std::string_view art, std::uint64_t ms, std::string_view detail) {
                // Commands run on the test's thread and tasks on the pool, so an entry could
                // arrive from either; the lock keeps the vector whole while log() copies it.
                std::lock_guard sperre(m_);
                log_.push_back(Eintrag{std::string(art), ms, std::string(detail)});
            },
            std::move(uhr));
        // Without the host, channels could not be opened, the injected App would carry no window
        // host and vorab would refuse tasks.
        d.fensterhost_setzen(&host_);
        return d;
    }

    // Runs a call through the handler and waits for its answer.
    Ergebnis rufen(Dispatcher& d, std::string befehl, std::string argumente = "{}") {
        // Built before the name is moved into the call on the next line, since it labels the wait
        // further down.
        const std::string was = "die Antwort auf " + befehl;
        auto g = aufruf(std::move(befehl), std::move(argumente));
        // A false return leaves the answer open. Answering it as unknown here fulfils the promise;
        // otherwise the wait below would have nothing to wait for.
        if (!d.timed_invoke(g.aufruf)) g.aufruf.antwort.unbekannt(g.aufruf.befehl);
        core::test::abwarten(g.antwort, was);
        return g.antwort.get();
    }

    // The same call with its arguments read ahead as the bridge does; the answer's JSON.
    std::string vorgelesen_rufen(Dispatcher& d, const std::string& befehl,
                                 const std::string& argumente) {
        // The text travels along with the value read ahead, as both come from the same string. The
        // command must be in the table: an unmatched call would stay unanswered and get() would
        // block.
        auto g = aufruf(befehl, argumente);
        g.aufruf.vorgelesen = argumente_vorlesen(befehl, argumente);
        EXPECT_TRUE(d.timed_invoke(g.aufruf));
        return g.antwort.get().json;
    }

    std::vector<Eintrag> log() {
        // Returns a copy made under the lock, so a test compares a snapshot that a later entry
        // cannot change.
        std::lock_guard sperre(m_);
        return log_;
    }

    core::Laufzeit laufzeit_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::shared_ptr<Zaehler> zaehler_ = std::make_shared<Zaehler>();
    KanalHost host_;
    // Starts at the clock's epoch. The absolute value is irrelevant, as the log carries
    // differences between two readings.
    Uhrzeit jetzt_{};
    std::mutex m_;
    std::vector<Eintrag> log_;
};

// Arguments read ahead by the transport are taken as they are; the text is
// not read again (browser mode reads it off the UI thread).
TEST_F(DispatchTest, VorgeleseneArgumenteGelten) {
    Befehlstabelle t;
    t.ui("zahl_test", [](std::int64_t x) { return x; }, {"x"});
    auto d = bauen(std::move(t));
    auto g = aufruf("zahl_test", R"({"x":1})");
    // Text and value differ on purpose: the text says 1, the value read ahead says 2. The answer
    // "2" therefore shows which of them reached the command.
    g.aufruf.vorgelesen = argumente_vorlesen("x_test", R"({"x":2})");
    ASSERT_TRUE(d.timed_invoke(g.aufruf));
    core::test::abwarten(g.antwort, "die Antwort");
    EXPECT_EQ(g.antwort.get().json, "2");

    // Read ahead or not, arguments that are no object are refused alike.
    auto liste = aufruf("zahl_test");
    // The text of this call is the default "{}", which would lead to a complaint about the absent
    // "x". Matching the answer to a plain "[1]" shows that the refusal comes from the value read
    // ahead.
    liste.aufruf.vorgelesen = argumente_vorlesen("x_test", "[1]");
    ASSERT_TRUE(d.timed_invoke(liste.aufruf));
    EXPECT_EQ(liste.antwort.get().json, rufen(d, "zahl_test", "[1]").json);
}

// The page's file bytes are read ahead as bytes, not as a value per number;
// the body sees the same bytes, and whatever is not exactly the two keys
// with bytes takes the general road with its texts.
TEST_F(DispatchTest, DateiinhaltWirdAlsBytesVorgelesen) {
    Befehlstabelle t;
    t.ui("datei_ansehen",
         [](std::string name, std::vector<std::uint8_t> inhalt) {
             // Returns name, byte count and last byte, so a lost or altered byte changes the
             // answer. The -1 keeps an empty content apart from one that ends in a zero byte.
             return name + ":" + std::to_string(inhalt.size()) + ":" +
                    std::to_string(inhalt.empty() ? -1 : inhalt.back());
         },
         {"name", "inhalt"});
    auto d = bauen(std::move(t));
    const auto mit_vorlesen = [&](const std::string& argumente) {
        return vorgelesen_rufen(d, "datei_ansehen", argumente);
    };
    // Looks inside the std::any directly, because the answers alone cannot tell bytes from an
    // array of numbers. The pointer form of any_cast yields null for another type, and the second
    // half of the assertion checks that reading succeeded.
    const auto vorgelesen = argumente_vorlesen("datei_ansehen", R"({"name":"a","inhalt":[0,255]})");
    const auto* j = std::any_cast<core::json::ReadResult<nlohmann::json>>(&vorgelesen);
    ASSERT_TRUE(j && *j);
    EXPECT_TRUE((**j)["inhalt"].is_binary());
    // Both ways of reading must give the same answer, be it a result or an error text. The first
    // two shapes hold bytes in either key order; the others have 256, which exceeds a byte, a
    // string in place of the array, a repeated key and an absent key.
    for (const std::string argumente :
         {R"({"name":"a","inhalt":[0,255]})", R"({"inhalt":[],"name":"a"})",
          R"({"name":"a","inhalt":[1,256]})", R"({"name":"a","inhalt":"AAE="})",
          R"({"name":"a","inhalt":[1],"inhalt":[2]})", R"({"name":"a"})"})
        EXPECT_EQ(mit_vorlesen(argumente), rufen(d, "datei_ansehen", argumente).json) << argumente;
    // The loop would also pass if both ways were wrong in the same manner, so one answer is
    // pinned: two bytes, the last of them 255.
    EXPECT_EQ(mit_vorlesen(R"({"name":"a","inhalt":[0,255]})"), R"("a:2:255")");
}

// A recording read ahead straight into bytes answers as the general reader
// would; any other shape takes the general road and its texts.
TEST_F(DispatchTest, AufnahmeVorgelesen) {
    Befehlstabelle t;
    t.ui("diktat_hier",
         [](std::vector<std::uint8_t> aufnahme) {
             return std::to_string(aufnahme.size()) + ":" +
                    std::to_string(aufnahme.empty() ? -1 : aufnahme.back());
         },
         {"aufnahme"});
    auto d = bauen(std::move(t));
    const auto mit_vorlesen = [&](const std::string& argumente) {
        return vorgelesen_rufen(d, "diktat_hier", argumente);
    };
    // White space around keys, colons, commas and numbers must not push a valid recording off the
    // direct reader.
    EXPECT_EQ(aufnahme_lesen(" { \"aufnahme\" : [ 82 , 73,70,70 ] } "),
              (std::vector<std::uint8_t>{82, 73, 70, 70}));
    // The direct reader accepts just the first two texts. It declines a value over 255, a leading
    // zero, a fraction, a string, a repeated or additional key, an empty object and a text lacking
    // its closing brace. Declining is no error in itself: the answer must still equal that of the
    // general reader, which the second check compares.
    for (const std::string argumente :
         {R"({"aufnahme":[82,73,70,70]})", R"({"aufnahme":[]})", R"({"aufnahme":[1,256]})",
          R"({"aufnahme":[01]})", R"({"aufnahme":[1.0]})", R"({"aufnahme":"UklGRg=="})",
          R"({"aufnahme":[1],"aufnahme":[2]})", R"({"aufnahme":[1],"x":1})", R"({})",
          R"({"aufnahme":[1])"}) {
        EXPECT_EQ(aufnahme_lesen(argumente).has_value(),
                  argumente == R"({"aufnahme":[82,73,70,70]})" || argumente == R"({"aufnahme":[]})")
            << argumente;
        EXPECT_EQ(mit_vorlesen(argumente), rufen(d, "diktat_hier", argumente).json) << argumente;
    }
    EXPECT_EQ(mit_vorlesen(R"({"aufnahme":[82,73,70,70]})"), R"("4:70")");
}

TEST_F(DispatchTest, NamenPassenNurGenau) {
    Befehlstabelle t;
    t.ui("suche", [] { return std::string("gefunden"); });
    // This name has 31 characters, the longest one matched here. The case with one more byte
    // shares all 31 of them, so a lookup that compared a cut-off name would wrongly find it.
    t.ui("abcdefghijklmnopqrstuvwxyz_abcd", [] { return 31; });
    auto d = bauen(std::move(t));
    struct Fall {
        const char* name;
        std::string befehl;
        bool gefunden;
    };
    // Each miss differs from a registered name by one small change. The null byte case needs the
    // explicit length 6: built from the bare literal, the string would end before the null byte,
    // become "suche" and match.
    const Fall faelle[] = {
        {"genau", "suche", true},
        {"grosser_anfang", "Suche", false},
        {"versalien", "SUCHE", false},
        {"ein_buchstabe_zu_kurz", "such", false},
        {"buchstabe_angehaengt", "suchen", false},
        {"leerzeichen_angehaengt", "suche ", false},
        {"leerzeichen_vorn", " suche", false},
        {"nullbyte_angehaengt", std::string("suche\0", 6), false},
        {"leer", "", false},
        {"laengster_name", "abcdefghijklmnopqrstuvwxyz_abcd", true},
        {"ein_byte_laenger", "abcdefghijklmnopqrstuvwxyz_abcde", false},
    };
    for (const auto& f : faelle) {
        auto g = aufruf(f.befehl);
        EXPECT_EQ(d.timed_invoke(g.aufruf), f.gefunden) << f.name;
        // A call that matched nothing is left to the host, unanswered.
        EXPECT_EQ(g.aufruf.antwort.offen(), !f.gefunden) << f.name;
    }
}

TEST_F(DispatchTest, LangsameAufrufeWerdenProtokolliert) {
    Befehlstabelle t;
    std::chrono::microseconds dauer{};
    // The command itself moves the fixture's clock, so the dispatcher sees exactly the chosen
    // duration between its readings, without any real waiting.
    t.ui("dauert_test", [&] { jetzt_ += dauer; });
    auto d = bauen(std::move(t));
    struct Fall {
        const char* name;
        std::chrono::microseconds dauer;
        std::vector<Eintrag> log;
    };
    // The limit is inclusive and compared in finer units than milliseconds: 49.9 ms leaves no
    // entry, 50 ms does. The logged value is cut, not rounded, so 120.999 ms appears as 120.
    const Fall faelle[] = {
        {"knapp_darunter", 49'900us, {}},
        {"genau_50", 50'000us, {{"kommando", 50, "dauert_test"}}},
        {"abgeschnitten", 120'999us, {{"kommando", 120, "dauert_test"}}},
        {"schnell", 0us, {}},
    };
    for (const auto& f : faelle) {
        log_.clear();
        dauer = f.dauer;
        EXPECT_EQ(rufen(d, "dauert_test").json, "null") << f.name;
        EXPECT_EQ(log(), f.log) << f.name;
    }
}

TEST_F(DispatchTest, AuchUnbekannteNamenWerdenGemessen) {
    // A clock that moves 70 ms between any two readings.
    auto d = bauen(Befehlstabelle{});
    Dispatcher langsam(
        Befehlstabelle{}, zustaende_, laufzeit_,
        [this](std::string_view art, std::uint64_t ms, std::string_view detail) {
            std::lock_guard sperre(m_);
            log_.push_back(Eintrag{std::string(art), ms, std::string(detail)});
        },
        [this] { return jetzt_ += 70ms; });
    auto g = aufruf("Gibt_Es_Nicht_Und_Ist_Viel_Zu_Lang_Fuer_Die_Tabelle");
    EXPECT_FALSE(langsam.timed_invoke(g.aufruf));
    EXPECT_EQ(log(), (std::vector<Eintrag>{
                         {"kommando", 70, "Gibt_Es_Nicht_Und_Ist_Viel_Zu_Lang_Fuer_Die_Tabelle"}}));
    // This dispatcher's clock stands still, so the call measures 0 ms and the log keeps the single
    // entry from before.
    auto schnell = aufruf("gibt_es_nicht");
    EXPECT_FALSE(d.timed_invoke(schnell.aufruf));
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(DispatchTest, AufgabenKehrenSofortZurueckUndWerdenNieProtokolliert) {
    // Holds the task inside its body until the test lets go. It is captured by reference and must
    // stay alive until the task has passed wait().
    std::latch los(1);
    Befehlstabelle t;
    t.aufgabe("lange_aufgabe",
              [&](std::string text) {
                  los.wait();
                  return text + "!";
              },
              {"text"});
    t.aufgabe("kaputte_aufgabe", [](std::int64_t) { return 1; }, {"zahl"});
    // The real clock is needed here: with the standing one, an empty log would prove nothing about
    // the task's running time.
    auto d = bauen(std::move(t), true);

    auto g = aufruf("lange_aufgabe", R"({"text":"fertig"})");
    EXPECT_TRUE(d.timed_invoke(g.aufruf));
    // The handler has returned while the task still waits.
    EXPECT_EQ(g.antwort.wait_for(50ms), std::future_status::timeout);
    // Together with the 50 ms wait above, the task is held for at least 110 ms, well over the 50
    // ms limit. Were its running time measured, the log checked below would have an entry.
    std::this_thread::sleep_for(60ms);
    los.count_down();
    core::test::abwarten(g.antwort, "die Antwort");
    EXPECT_EQ(g.antwort.get().json, "\"fertig!\"");
    EXPECT_TRUE(log().empty());

    // Argument failures of a task are answered from the task.
    auto k = rufen(d, "kaputte_aufgabe", R"({"zahl":"7"})");
    EXPECT_EQ(k.art, platform::Antwortart::fehler);
}

// Whichever call answers first, a command on the UI thread or a task on the pool, is reported
// once, when the page already has that answer; the answers after it report nothing.
TEST_F(DispatchTest, ErsteAntwortWirdEinmalGemeldet) {
    for (const bool ui_zuerst : {true, false}) {
        SCOPED_TRACE(ui_zuerst ? "ui" : "aufgabe");
        std::latch los(1);
        Befehlstabelle t;
        t.ui("zahl_test", [](std::int64_t x) { return x; }, {"x"});
        t.aufgabe("lange_aufgabe",
                  [&](std::string text) {
                      los.wait();
                      return text;
                  },
                  {"text"});
        auto d = bauen(std::move(t), true);
        // Atomic because the notice may be raised on a different thread from the one that reads
        // the count at the end.
        std::atomic<int> meldungen{0};
        std::promise<bool> gemeldet;
        auto lang = aufruf("lange_aufgabe", R"({"text":"spaet"})");
        auto zahl = aufruf("zahl_test", R"({"x":7})");
        d.nach_erster_antwort([&] {
            // fetch_add returns the old count, so the first notice alone goes on. A repeated one
            // is still counted for the final check but does not set the promise twice, which would
            // throw.
            if (meldungen.fetch_add(1) > 0) return;
            auto& erste = ui_zuerst ? zahl.antwort : lang.antwort;
            // A wait of zero only asks for the state: the future must already be ready when the
            // notice arrives, otherwise the notice came ahead of the answer.
            gemeldet.set_value(erste.wait_for(0s) == std::future_status::ready);
        });
        // The task starts first in both rounds and hangs on the latch. Either the UI command then
        // overtakes it, or the latch opens and the task answers before the command is even called.
        ASSERT_TRUE(d.timed_invoke(lang.aufruf));
        if (ui_zuerst)
            ASSERT_TRUE(d.timed_invoke(zahl.aufruf));
        else
            los.count_down();
        // Taking the future after the notice may have come is fine, as the promise keeps its value
        // until it is fetched.
        auto meldung = gemeldet.get_future();
        core::test::abwarten(meldung, "die Meldung des UI-Threads");
        EXPECT_TRUE(meldung.get());
        // Now the other call gets its turn. Its answer and that of the further call below must
        // leave the count at 1.
        if (ui_zuerst)
            los.count_down();
        else
            ASSERT_TRUE(d.timed_invoke(zahl.aufruf));
        EXPECT_EQ(lang.antwort.get().json, "\"spaet\"");
        EXPECT_EQ(zahl.antwort.get().json, "7");
        EXPECT_EQ(rufen(d, "zahl_test", R"({"x":1})").json, "1");
        EXPECT_EQ(meldungen.load(), 1);
    }
}

TEST_F(DispatchTest, ArgumenteWerdenInReihenfolgeGelesen) {
    // Counts runs of the body, so a refused call can be shown not to have reached it.
    int gelaufen = 0;
    Befehlstabelle t;
    // Names belong to parameters by position, not by spelling: "aufbewahrungTage" feeds the
    // parameter menge. The optional parameter accepts an absent key as well as null, and both
    // become "-".
    t.ui("lesen_test",
         [&](std::string text, std::optional<std::string> wahl, std::int64_t zahl,
             std::uint32_t menge) {
             ++gelaufen;
             return text + "|" + wahl.value_or("-") + "|" + std::to_string(zahl) + "|" +
                    std::to_string(menge);
         },
         {"text", "wahl", "zahl", "aufbewahrungTage"});
    auto d = bauen(std::move(t));
    const std::string v = "Befehl „lesen_test“: Argument ";
    struct Fall {
        const char* name;
        std::string argumente;
        platform::Antwortart art;
        std::string json;
    };
    // Unknown keys such as "mehr" are ignored. Arguments are read left to right and the first
    // failure ends it: in "erster_fehler_zaehlt" all but the optional one are unusable, yet just
    // "text" is reported. 4294967296 is one above the largest u32. Expected values are JSON text,
    // so a quote within a message is escaped for JSON and again for C++.
    const Fall faelle[] = {
        {"alles_da", R"({"text":"a","wahl":"b","zahl":-5,"aufbewahrungTage":30,"mehr":[1]})",
         platform::Antwortart::erfolg, "\"a|b|-5|30\""},
        {"wahl_fehlt", R"({"text":"a","zahl":1,"aufbewahrungTage":0})",
         platform::Antwortart::erfolg, "\"a|-|1|0\""},
        {"wahl_null", R"({"text":"a","wahl":null,"zahl":1,"aufbewahrungTage":0})",
         platform::Antwortart::erfolg, "\"a|-|1|0\""},
        {"text_null", R"({"text":null,"zahl":1,"aufbewahrungTage":0})",
         platform::Antwortart::fehler,
         "\"" + v + "„text“ ist ungültig: invalid type: null, expected a string\""},
        {"text_fehlt", R"({"zahl":1,"aufbewahrungTage":0})", platform::Antwortart::fehler,
         "\"" + v + "„text“ fehlt.\""},
        {"zahl_als_text", R"({"text":"a","zahl":"5","aufbewahrungTage":0})",
         platform::Antwortart::fehler,
         "\"" + v + "„zahl“ ist ungültig: invalid type: string \\\"5\\\", expected i64\""},
        {"negativ_ohne_vorzeichen", R"({"text":"a","zahl":1,"aufbewahrungTage":-1})",
         platform::Antwortart::fehler,
         "\"" + v + "„aufbewahrungTage“ ist ungültig: invalid value: integer `-1`, expected u32\""},
        {"bruch", R"({"text":"a","zahl":1,"aufbewahrungTage":2.5})", platform::Antwortart::fehler,
         "\"" + v +
             "„aufbewahrungTage“ ist ungültig: invalid type: floating point `2.5`, expected u32\""},
        {"zu_gross", R"({"text":"a","zahl":1,"aufbewahrungTage":4294967296})",
         platform::Antwortart::fehler,
         "\"" + v +
             "„aufbewahrungTage“ ist ungültig: invalid value: integer `4294967296`, expected "
             "u32\""},
        {"erster_fehler_zaehlt", R"({"text":1,"zahl":"x"})", platform::Antwortart::fehler,
         "\"" + v + "„text“ ist ungültig: invalid type: integer `1`, expected a string\""},
        {"kein_objekt", R"(["a"])", platform::Antwortart::fehler,
         "\"Befehl „lesen_test“: Die Argumente müssen ein JSON-Objekt sein.\""},
        {"kein_json", "{text", platform::Antwortart::fehler,
         "\"Befehl „lesen_test“: Die Argumente müssen ein JSON-Objekt sein.\""},
    };
    for (const auto& f : faelle) {
        gelaufen = 0;
        auto e = rufen(d, "lesen_test", f.argumente);
        EXPECT_EQ(e.art, f.art) << f.name;
        EXPECT_EQ(e.json, f.json) << f.name;
        EXPECT_EQ(gelaufen, f.art == platform::Antwortart::erfolg ? 1 : 0) << f.name;
    }
}

TEST_F(DispatchTest, ErgebnisseUndFehlerWerdenUnveraendertKodiert) {
    Befehlstabelle t;
    t.ui("ohne_ergebnis", [] {});
    t.ui("leer_erfolg", []() -> std::expected<void, std::string> { return {}; });
    t.ui("freigabe_alt", []() -> std::expected<void, std::string> {
        return std::unexpected(
            "Die Freigabe ist abgelaufen. Bitte im Chat neu vorbereiten lassen.");
    });
    t.ui("mit_textfehler", []() -> std::expected<int, Fehlerwert> {
        return std::unexpected(Fehlerwert{"Kein Postfach verbunden."});
    });
    // The kinds reach the edge and become their text here, once.
    t.ui("mit_appfehler",
         []() -> app::AppResult<int> { return std::unexpected(app::AppError::not_found("m1")); });
    t.ui("mit_anbieterfehler", []() -> app::AppResult<void> {
        return std::unexpected(app::AppError::sync_adapter(core::BackendError::network("weg")));
    });
    t.ui("mit_mitarbeiterfehler", []() -> kontext::Ergebnis<int> {
        return std::unexpected(
            kontext::Mitarbeiterfehler{kontext::Fehlerart::freigabekarte, "Freigabe verändert."});
    });
    // A record with a text field stays the record.
    t.ui("mit_fehlersatz", []() -> std::expected<std::string, app::VerbindungsfehlerDto> {
        return std::unexpected(app::VerbindungsfehlerDto{"Nein", std::nullopt});
    });
    // Unlike the record above, which keeps its declared order, a nlohmann::json object sorts its
    // keys. The expected text thus begins with "freigabe" although "text" is written first here.
    t.ui("mit_datensatz", []() -> std::expected<int, nlohmann::json> {
        return std::unexpected(nlohmann::json{{"text", "Nein"}, {"freigabe", nullptr}});
    });
    // Pieces reach a transport that cannot send them as they come joined; a piece that
    // fails answers its failure alone.
    t.ui("in_stuecken", []() -> app::AppResult<platform::Stueckantwort> {
        // The opening piece is "[1"; the calls then yield ",2", ",2", "]" and finally nothing,
        // which ends the sequence. Joined, that is "[1,2,2]". The counter lives in the lambda, so
        // the lambda must be mutable.
        return platform::Stueckantwort{
            "[1", [n = 0]() mutable -> std::expected<std::optional<std::string>, std::string> {
                if (++n < 3) return ",2";
                if (n == 3) return "]";
                return std::nullopt;
            }};
    });
    t.ui("stueck_bricht", []() -> app::AppResult<platform::Stueckantwort> {
        // The failure is already JSON text with its own quotes and is passed on unchanged, whereas
        // the plain error strings above gain their quotes on the way out. The opening "[1" must
        // not show up in the answer.
        return platform::Stueckantwort{
            "[1", []() -> std::expected<std::optional<std::string>, std::string> {
                return std::unexpected("\"Der Speicher ist gerade nicht lesbar.\"");
            }};
    });
    t.ui("liste_test", [] { return std::vector<std::string>{"ä", "\"b\""}; });
    t.ui("optional_test", [] { return std::optional<std::uint64_t>{}; });
    t.ui("wirft_test", []() -> int { throw std::runtime_error("kaputt"); });
    t.aufgabe(
        "wirft_eigen", []() -> int { throw std::runtime_error("kaputt"); },
        "Das Speichern brach ab: ");
    auto d = bauen(std::move(t));
    struct Fall {
        const char* befehl;
        platform::Antwortart art;
        std::string json;
    };
    const Fall faelle[] = {
        {"ohne_ergebnis", platform::Antwortart::erfolg, "null"},
        {"leer_erfolg", platform::Antwortart::erfolg, "null"},
        {"freigabe_alt", platform::Antwortart::fehler,
         "\"Die Freigabe ist abgelaufen. Bitte im Chat neu vorbereiten lassen.\""},
        {"mit_textfehler", platform::Antwortart::fehler, "\"Kein Postfach verbunden.\""},
        {"mit_appfehler", platform::Antwortart::fehler, "\"Nachricht m1 nicht gefunden\""},
        {"mit_anbieterfehler", platform::Antwortart::fehler,
         "\"Synchronisierung: Adapter: Netzwerkfehler: weg\""},
        {"mit_mitarbeiterfehler", platform::Antwortart::fehler, "\"Freigabe verändert.\""},
        {"mit_fehlersatz", platform::Antwortart::fehler, R"({"text":"Nein","freigabe":null})"},
        {"mit_datensatz", platform::Antwortart::fehler, R"({"freigabe":null,"text":"Nein"})"},
        {"in_stuecken", platform::Antwortart::erfolg, "[1,2,2]"},
        {"stueck_bricht", platform::Antwortart::fehler,
         "\"Der Speicher ist gerade nicht lesbar.\""},
        {"liste_test", platform::Antwortart::erfolg, R"(["ä","\"b\""])"},
        {"optional_test", platform::Antwortart::erfolg, "null"},
        {"wirft_test", platform::Antwortart::fehler,
         "\"Befehl „wirft_test“ brach unerwartet ab: kaputt\""},
        {"wirft_eigen", platform::Antwortart::fehler, "\"Das Speichern brach ab: kaputt\""},
    };
    for (const auto& f : faelle) {
        auto e = rufen(d, f.befehl);
        EXPECT_EQ(e.art, f.art) << f.befehl;
        EXPECT_EQ(e.json, f.json) << f.befehl;
    }
}

// A task that throws answers its entry's abort text: the generic text, a
// prefix (an empty one leaves the runtime's text alone) or a fixed text,
// for a standard exception and for anything else thrown.
TEST_F(DispatchTest, AbbruchtexteJeEintrag) {
    // Throws either a standard exception or a bare int, which carries no message and is reported
    // as "unbekannter Fehler". The return type is spelled out because a body without a return
    // statement would otherwise be deduced as void.
    auto wirft = [](std::string art) -> int {
        if (art == "fremd") throw 42;
        throw std::runtime_error("Platte voll");
    };
    Befehlstabelle t;
    t.aufgabe("ohne_text", wirft, {"art"});
    t.aufgabe("mit_vorsatz", wirft, {"art"}, "Das Nachziehen brach ab: ");
    t.aufgabe("leerer_vorsatz", wirft, {"art"}, "");
    t.aufgabe("fester_text", wirft, {"art"}, Abbruchtext::fest("Die Regelabfrage ist abgerissen."));
    // A command without arguments takes its abort text directly after the body, with no list of
    // names between them.
    t.aufgabe(
        "fest_ohne_argument", []() -> int { throw std::runtime_error("x"); },
        Abbruchtext::fest("Das Löschen der Regel ist abgerissen."));
    auto d = bauen(std::move(t));
    struct Fall {
        const char* befehl;
        const char* art;
        const char* text;
    };
    const Fall faelle[] = {
        {"ohne_text", "std", "Befehl „ohne_text“ brach unerwartet ab: Platte voll"},
        {"ohne_text", "fremd", "Befehl „ohne_text“ brach unerwartet ab: unbekannter Fehler"},
        {"mit_vorsatz", "std", "Das Nachziehen brach ab: Platte voll"},
        {"mit_vorsatz", "fremd", "Das Nachziehen brach ab: unbekannter Fehler"},
        {"leerer_vorsatz", "std", "Platte voll"},
        {"leerer_vorsatz", "fremd", "unbekannter Fehler"},
        {"fester_text", "std", "Die Regelabfrage ist abgerissen."},
        {"fester_text", "fremd", "Die Regelabfrage ist abgerissen."},
        {"fest_ohne_argument", "std", "Das Löschen der Regel ist abgerissen."},
    };
    for (const auto& f : faelle) {
        // Gives {"art":"std"} or {"art":"fremd"}. The command without arguments gets the key too
        // and ignores it.
        auto e = rufen(d, f.befehl, std::string(R"({"art":")") + f.art + "\"}");
        EXPECT_EQ(e.art, platform::Antwortart::fehler) << f.befehl << " " << f.art;
        EXPECT_EQ(e.json, core::json::quote(f.text)) << f.befehl << " " << f.art;
    }
}

TEST_F(DispatchTest, EingesetzteParameterKommenNichtAusDemJson) {
    Befehlstabelle t;
    // Window, state and App are recognised by their types and take no place in the list of names,
    // so "text" belongs to the fourth parameter.
    t.ui("fenster_test",
         [](platform::Fenster f, Zustand<Zaehler> z, App app, std::string text) {
             ++z->wert;
             return f.label + "|" + std::to_string(f.seite) + "|" + text + "|" +
                    (app.fenster != nullptr ? "host" : "ohne");
         },
         {"text"});
    t.ui("zustand_fehlt", [](Zustand<NieRegistriert>) {});
    // A channel does need a name, because its id comes from the JSON; the object itself is then
    // requested from the host.
    t.ui("kanal_test", [](Kanal kanal) { return kanal->senden("1"); }, {"channel"});
    auto d = bauen(std::move(t));

    // A key named like an injected parameter changes nothing.
    auto e = rufen(d, "fenster_test", R"({"text":"x","window":"kel-chat","state":1})");
    EXPECT_EQ(e.json, "\"main|3|x|host\"");
    EXPECT_EQ(zaehler_->wert.load(), 1);

    auto z = rufen(d, "zustand_fehlt");
    EXPECT_EQ(z.json, "\"Befehl „zustand_fehlt“: Zustand „state“ ist nicht verfügbar.\"");

    // The number after the prefix becomes the id, so the host is asked for "main/3/42". The sent
    // "1" arrives wrapped with a running index, here 0. A text without that prefix is refused as
    // an argument error.
    auto k = rufen(d, "kanal_test", R"({"channel":"__CHANNEL__:42"})");
    EXPECT_EQ(k.json, "true");
    EXPECT_EQ(host_.gefragt, "main/3/42");
    EXPECT_EQ(host_.gesendet, (std::vector<std::string>{R"({"index":0,"message":1})"}));
    auto schlecht = rufen(d, "kanal_test", R"({"channel":"kanal 42"})");
    EXPECT_EQ(schlecht.art, platform::Antwortart::fehler);
}

// The bridge's thread starts only task commands, and only once the host is set (a task reads
// it for its channels); every other call stays untouched for the UI thread.
TEST_F(DispatchTest, VorabNurAufgabenNachDemHost) {
    // A function rather than one table, because a table is moved into its dispatcher and two
    // dispatchers are built here.
    const auto tabelle = [] {
        Befehlstabelle t;
        t.aufgabe("echo_aufgabe", [](std::string text) { return text; }, {"text"});
        t.ui("echo_ui", [](std::string text) { return text; }, {"text"});
        return t;
    };
    Dispatcher ohne_host(tabelle(), zustaende_, laufzeit_, {});
    auto frueh = aufruf("echo_aufgabe", R"({"text":"a"})");
    EXPECT_FALSE(ohne_host.vorab(frueh.aufruf));
    // The name must not have been moved out by the refused attempt, since the caller passes the
    // same call on afterwards.
    EXPECT_EQ(frueh.aufruf.befehl, "echo_aufgabe");

    auto d = bauen(tabelle());
    struct Fall {
        const char* befehl;
        bool genommen;
    };
    // The last name ends in a registered task's name but carries a prefix, and has to be declined
    // like an unknown one.
    for (const Fall& f : {Fall{"echo_aufgabe", true}, Fall{"echo_ui", false},
                          Fall{"gibt_es_nicht", false}, Fall{"plugin:echo_aufgabe", false}}) {
        SCOPED_TRACE(f.befehl);
        auto g = aufruf(f.befehl, R"({"text":"b"})");
        ASSERT_EQ(d.vorab(g.aufruf), f.genommen);
        if (!f.genommen) {
            // Untouched: the UI thread's way still answers it.
            EXPECT_EQ(g.aufruf.befehl, f.befehl);
            if (!d.timed_invoke(g.aufruf)) g.aufruf.antwort.unbekannt(g.aufruf.befehl);
        }
        core::test::abwarten(g.antwort, "die Antwort");
        const auto e = g.antwort.get();
        // The two unknown names are answered as well, through unbekannt, which lets the wait above
        // end; their content is not compared here.
        if (f.genommen || std::string_view(f.befehl) == "echo_ui") {
            EXPECT_EQ(e.json, "\"b\"");
        }
    }
}

TEST(Befehlstabelle, FalscheEintraegeSindEinBaufehler) {
    // The threadsafe style runs the test binary anew for each death test instead of carrying on in
    // a plain fork, which matters in a process where other tests start pool threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is matched against what the dying process writes to stderr. A capital
    // letter is refused, and so is "kurz", while "suche" passes in the last line. There the
    // repeated name is what ends the process: commands and tasks share one set of names.
    EXPECT_DEATH(Befehlstabelle().ui("Suche", [] {}), "ungültiger Name");
    EXPECT_DEATH(Befehlstabelle().ui("kurz", [] {}), "ungültiger Name");
    EXPECT_DEATH(Befehlstabelle().ui("suche", [] {}).aufgabe("suche", [] {}), "doppelt");
}

}  // namespace
}  // namespace kelvo::shell
