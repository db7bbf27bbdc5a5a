/*
 * Tests the run slot, the check before a tool call and the window listing on local slots, flags
 * and stores, so that no test touches the process-wide state. Times are passed in as plain
 * numbers, which lets a test stand exactly on the edge of a run's end. The window collection and
 * the random source are replaced by lambdas and helpers, so neither a display nor the system's
 * random source is needed. The listing test does start real worker threads and therefore waits for
 * the flag to clear between its steps.
 */
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/json.hpp"
#include "core/testdata/abwarten.hpp"

namespace kelvo::mitarbeiter {
namespace {

// Walks one run through the conditions that decide between active and inactive, comparing the
// dumped JSON as a whole so that extra or missing fields show up too.
TEST(PcSitzung, Status) {
    PcSitzungsslot slot;
    const std::string aus = R"({"active":false})";
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, false, 0, 100)), aus);
    PcSitzungslauf lauf;
    lauf.lauf_id = "s1";
    lauf.gespraech = 7;
    lauf.titel = "Rechner";
    lauf.ende_ms = 1000;
    // The copy stored in the slot shares this flag, so setting it here reaches the stored run.
    auto stopp = lauf.stopp;
    **slot.sperren() = lauf;
    const std::string an =
        R"({"active":true,"conversationId":7,"expiresAt":1000,"sessionId":"s1","title":"Rechner"})";
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 7, 999)), an);
    // Without the filter the conversation is ignored, so 8 still gets the run of 7.
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, false, 8, 999)), an);
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 8, 999)), aus);
    // The end millisecond itself is over.
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 7, 1000)), aus);
    stopp->store(true);
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 7, 999)), aus);
    // A broken slot reads as inactive.
    stopp->store(false);
    (*slot.sperren()).vergiften();
    // The flag is cleared again and 999 lies before the end, so the poisoned slot is the one
    // reason left for an inactive answer.
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, false, 7, 999)), aus);
}

// The preparation refuses every input tool: first by its schema, then for want of a session of
// this conversation, and with one for want of a window image, which is never recorded.
TEST(PcSitzung, VorbereitungDerEingaben) {
    PcSitzungsslot slot;
    // Valid for the click schema; the cases below spoil or extend it one key at a time.
    const nlohmann::json klick = {
        {"snapshotId", "s"}, {"x", 1}, {"y", 2}, {"button", "left"}, {"reason", "OK"}};
    // Takes the object by value, so the shared base stays unchanged; the key is added or
    // overwritten.
    auto mit = [](nlohmann::json a, std::string k, nlohmann::json w) {
        a[k] = std::move(w);
        return a;
    };
    const std::string ohne = "Bitte zuerst eine PC-Sitzung starten.";
    // The slot is empty for the whole table. A call with valid arguments stops at the missing
    // session, one with bad arguments before that, which shows that the schema comes first.
    const struct {
        std::string name;
        nlohmann::json argumente;
        std::optional<std::string> fehler;  // none: goes on; "?": the schema's own text
    } faelle[] = {
        {"computer.click", klick, ohne},
        {"computer.click", mit(klick, "extra", 1), "?"},
        {"computer.click", mit(klick, "x", 8193), "?"},
        {"computer.type_text", {{"snapshotId", "s"}, {"text", ""}, {"reason", "r"}}, "?"},
        {"computer.type_text", {{"snapshotId", "s"}, {"text", "Hallo"}, {"reason", "r"}}, ohne},
        {"computer.press_key", {{"snapshotId", "s"}, {"key", "Enter"}, {"reason", "r"}}, ohne},
        {"computer.press_key", {{"snapshotId", "s"}, {"key", "F4"}, {"reason", "r"}}, "?"},
        {"computer.scroll", mit(mit(klick, "direction", "up"), "button", nullptr), "?"},
        {"computer.observe", nlohmann::json::object(), std::nullopt},
        {"computer.status", nlohmann::json::object(), std::nullopt},
        {"computer.status", {{"x", 1}}, "?"},
        {"mail.lesen", {{"x", 1}}, std::nullopt},
    };
    for (const auto& f : faelle) {
        // Conversation and time have no effect here, because no run is stored to compare them
        // with.
        const auto r = computer_aufruf_vorbereiten(slot, f.name, f.argumente, 7, 500);
        if (!f.fehler) {
            // The streamed part is evaluated only when the expectation fails, that is when r holds
            // a text, so *r is never read from an empty optional.
            EXPECT_FALSE(r) << f.name << " " << *r;
        } else if (*f.fehler == "?") {
            ASSERT_TRUE(r) << f.name << f.argumente.dump();
            // The wording of a schema error is left open; it just must not be the text about the
            // missing session.
            EXPECT_NE(*r, ohne) << f.name << f.argumente.dump();
        } else {
            EXPECT_EQ(r, f.fehler) << f.name << f.argumente.dump();
        }
    }
    const std::string fremd =
        "Keine aktive PC-Sitzung für dieses Gespräch. Bitte die Sitzung in Kelvo starten.";
    PcSitzungslauf lauf;
    lauf.gespraech = 7;
    lauf.ende_ms = 1000;
    **slot.sperren() = lauf;
    // One condition is broken per call: first the conversation, then the time, as 1000 is no
    // longer before the end. The call at 999 for conversation 7 passes both and meets the last
    // refusal.
    EXPECT_EQ(computer_aufruf_vorbereiten(slot, "computer.click", klick, 8, 500), fremd);
    EXPECT_EQ(computer_aufruf_vorbereiten(slot, "computer.click", klick, 7, 1000), fremd);
    EXPECT_EQ(computer_aufruf_vorbereiten(slot, "computer.click", klick, 7, 999),
              "Bitte das Programm zuerst beobachten.");
    // The stored copy holds the same flag, so the run counts as stopped without touching the slot
    // again.
    lauf.stopp->store(true);
    EXPECT_EQ(computer_aufruf_vorbereiten(slot, "computer.click", klick, 7, 999), fremd);
}

TEST(PcSitzung, SechsDefinitionenInIhrerReihenfolge) {
    std::vector<std::string> namen;
    for (const auto& d : computer_werkzeugdefinitionen()) namen.push_back(d["name"]);
    EXPECT_EQ(namen, (std::vector<std::string>{"computer.status", "computer.observe",
                                               "computer.click", "computer.type_text",
                                               "computer.press_key", "computer.scroll"}));
    // Index 4 is computer.press_key in the order checked above; its schema must allow exactly 13
    // keys.
    EXPECT_EQ(computer_werkzeugdefinitionen()[4]["schema"]["properties"]["key"]["enum"].size(),
              13u);
}

platform::Desktopfenster fenster(std::string titel, std::string programm = "/usr/bin/xclock") {
    platform::Desktopfenster f;
    f.fenster = 1;
    f.titel = std::move(titel);
    f.programm = std::move(programm);
    f.prozess = 2;
    return f;
}

// The generator is not seeded, but its sequence runs on between calls, so successive keys differ.
// That is enough for a test; nothing here needs real randomness.
bool zufall_ok(std::span<std::uint8_t> ziel) {
    for (auto& b : ziel) b = static_cast<std::uint8_t>(std::rand());
    return true;
}

// Keys are 48 lowercase hexadecimal digits, none drawn for an empty list, and one failing draw
// fails the listing.
TEST(PcSitzung, Zielkennungen) {
    int zuege = 0;
    // Counts the draws and checks that each one asks for the full 24 bytes.
    auto zaehlend = [&](std::span<std::uint8_t> z) {
        ++zuege;
        EXPECT_EQ(z.size(), 24u);
        return zufall_ok(z);
    };
    auto leer = fensterziele_kennzeichnen({}, zaehlend);
    ASSERT_TRUE(leer);
    EXPECT_TRUE(leer->empty());
    EXPECT_EQ(zuege, 0);
    auto zwei = fensterziele_kennzeichnen({fenster("A"), fenster("B")}, zaehlend);
    ASSERT_TRUE(zwei);
    // One draw per window, so two keys never share bytes of the same draw.
    EXPECT_EQ(zuege, 2);
    for (const auto& z : *zwei) {
        EXPECT_EQ(z.id.size(), 48u);
        EXPECT_EQ(z.id.find_first_not_of("0123456789abcdef"), std::string::npos) << z.id;
    }
    EXPECT_EQ((*zwei)[1].fenster.titel, "B");
    int n = 0;
    // The first draw succeeds and the second fails, because ++n gives 1 and then 2. The failure
    // thus comes after one key has been made, and that window must not be returned either.
    auto bricht = [&](std::span<std::uint8_t> z) { return ++n < 2 && zufall_ok(z); };
    auto kaputt = fensterziele_kennzeichnen({fenster("A"), fenster("B")}, bricht);
    ASSERT_FALSE(kaputt);
    EXPECT_EQ(kaputt.error(), kSitzungskennungFehlt);
}

// Waits for a condition another thread brings about, without a fixed pause.
template <class F>
void warten_bis(F bedingung) {
    core::test::abwarten_bis(bedingung, "der Zustand, den ein anderer Faden herbeiführt");
}

// Each listing replaces the stored targets with new keys; a failing listing keeps them; one
// listing runs at a time, also past a time-out, until its collection ends.
TEST(PcSitzung, FensterlisteErsetztDieZiele) {
    core::Gesperrt<PcFensterstand> stand;
    // Local to the test, yet written by the detached workers, so the test must not end before the
    // last worker has cleared it.
    std::atomic<bool> laeuft{false};
    Fensterabfrage abfrage{.laeuft = laeuft,
                           .sammeln =
                               [] {
                                   return std::vector<platform::Desktopfenster>{
                                       fenster("Uhr"), fenster("Rechnung", "/opt/Tool/Haupt")};
                               },
                           .zufall = &zufall_ok};
    auto eins = pc_fenster_auflisten(stand, abfrage, 10);
    ASSERT_TRUE(eins) << eins.error();
    ASSERT_EQ(eins->size(), 2u);
    // Only the last part of the program path is shown.
    EXPECT_EQ((*eins)[0]["application"], "xclock");
    EXPECT_EQ((*eins)[1]["application"], "Haupt");
    EXPECT_EQ((*eins)[1]["title"], "Rechnung");
    // The worker delivers its result before it clears the flag. Without this wait the next call
    // could still be refused as running.
    warten_bis([&] { return !laeuft.load(); });
    auto zwei = pc_fenster_auflisten(stand, abfrage, 20);
    ASSERT_TRUE(zwei);
    EXPECT_NE((*zwei)[0]["id"], (*eins)[0]["id"]);
    {
        // The block gives the lock back before the next listing has to take it.
        auto s = stand.sperren();
        EXPECT_EQ((*s)->gelistet_ms, 20);
        // The key handed to the caller is the one stored, so a later choice can be matched to its
        // window.
        EXPECT_EQ((*s)->fenster[0].id, (*zwei)[0]["id"]);
    }
    warten_bis([&] { return !laeuft.load(); });

    abfrage.sammeln = [] {
        return std::expected<std::vector<platform::Desktopfenster>, std::string>(
            std::unexpected(std::string(platform::kProgrammNichtErreichbar)));
    };
    auto fehler = pc_fenster_auflisten(stand, abfrage, 30);
    ASSERT_FALSE(fehler);
    EXPECT_EQ(fehler.error(), platform::kProgrammNichtErreichbar);
    // Time 30 was not recorded: the failed listing left the list of time 20 in place.
    EXPECT_EQ((*stand.sperren())->gelistet_ms, 20);
    warten_bis([&] { return !laeuft.load(); });

    // A collection that hangs: the first call gives up, calls meanwhile are refused.
    auto los = std::make_shared<std::promise<void>>();
    // A shared future, because std::function needs a copyable callable and a plain future cannot
    // be copied.
    abfrage.sammeln = [f = los->get_future().share()] {
        f.wait();
        return std::vector<platform::Desktopfenster>{};
    };
    // The collection blocks until it is released below, so even one millisecond is certain to run
    // out, however slow the machine is.
    abfrage.frist = std::chrono::milliseconds(1);
    auto haengt = pc_fenster_auflisten(stand, abfrage, 40);
    ASSERT_FALSE(haengt);
    EXPECT_EQ(haengt.error(), kPcAbfrageZeitueberschreitung);
    // The first call has returned, but its worker still holds the flag, so this one is refused at
    // once and starts no second thread.
    auto noch = pc_fenster_auflisten(stand, abfrage, 41);
    ASSERT_FALSE(noch);
    EXPECT_EQ(noch.error(), kPcAbfrageLaeuft);
    los->set_value();
    // Besides letting the late result arrive, this keeps the local flag alive until the worker has
    // written to it for the last time.
    warten_bis([&] { return !laeuft.load(); });
    // The released collection returned an empty list. Two windows still stored show that a late
    // result does not replace them.
    EXPECT_EQ((*stand.sperren())->fenster.size(), 2u);
}

// Stopping a conversation ends only its own run, and sets the run's stop flag first.
TEST(PcSitzung, GespraechBeendetNurSeinenLauf) {
    PcSitzungsslot slot;
    PcSitzungslauf lauf;
    lauf.gespraech = 7;
    lauf.ende_ms = 1000;
    // Kept outside the slot, so the flag can still be read once the run has been removed.
    auto stopp = lauf.stopp;
    **slot.sperren() = lauf;
    pc_sitzung_des_gespraechs_beenden(slot, 8);
    // A foreign conversation changes neither the slot nor the flag.
    EXPECT_TRUE(**slot.sperren());
    EXPECT_FALSE(stopp->load());
    pc_sitzung_des_gespraechs_beenden(slot, 7);
    EXPECT_FALSE(**slot.sperren());
    EXPECT_TRUE(stopp->load());
    pc_sitzung_des_gespraechs_beenden(slot, 7);  // nothing left: no failure
}

}  // namespace
}  // namespace kelvo::mitarbeiter
