/*
 * Runs the outbox functions against a new store per test, and per table case in the table tests,
 * and checks both their answers and the rows they leave, which are read back with plain SQL. An
 * order is queued through one small helper, brought into a state by setting attempts, claiming it
 * or completing it, and then offered to the functions that should accept or refuse it. The
 * accounts `a` and `b` exist in the prepared store, and most tests work on `a` while `b` shows
 * that a query keeps to its account. Times are small made-up numbers passed in by the caller, so
 * age and order do not depend on the clock.
 */
#include "store/mail/outbox.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// Handed in as `max_attempts`; an order at this count or above is no longer picked. Several tests
// write the same bound as a plain 5, in calls as well as in expected rows such as `5|...`, so a
// change here has to follow there.
constexpr std::uint32_t LIMIT = 5;
constexpr std::string_view MOVE = R"({"Move":{"id":"A","to":"F"}})";
// The token `s` inside the payload differs from the tokens the rows are queued under. It shows up
// again in the emptied payload of a done send, which proves that this token is kept from the
// payload and not filled in from the row.
constexpr std::string_view SEND = R"({"Send":{"client_token":"s","raw_mime":[1]}})";
// A read order at the limit is handed to the reconciliation, the flag order below is not; tests
// choose between the two for that difference.
constexpr std::string_view READ = R"({"MarkRead":{"id":"A","read":true}})";
constexpr std::string_view FLAG = R"({"Flag":{"id":"A","flagged":true}})";

// Needs a token that is not in the store yet, since a known one answers false and fails the second
// check. The ASSERT macros need a function returning void, and they leave this helper alone: the
// calling test goes on after a failure here.
void einreihen(Store& s, std::string_view token, std::string_view payload, std::int64_t zeit = 100,
               std::string_view konto = "a") {
    auto r = store_enqueue_outbox(s, token, konto, payload, zeit);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_TRUE(*r) << token;
}

// Keeps the order of the batch, so comparing the result checks the sequence as well as the
// membership.
std::vector<std::string> marken(const std::vector<OutboxBatchRow>& v) {
    std::vector<std::string> r;
    for (const auto& o : v) r.push_back(o.client_token);
    return r;
}

TEST(Outbox, EinreihenIstIdempotent) {
    auto s = speicher_mit_konten();
    einreihen(s, "t", MOVE, 100);
    // Account, payload and time all differ from the first call, so whichever column a second
    // queuing overwrote would show in the joined text read next.
    auto zweiter = store_enqueue_outbox(s, "t", "b", SEND, 200);
    ASSERT_TRUE(zweiter);
    EXPECT_FALSE(*zweiter);
    EXPECT_EQ(test::text(s, "SELECT account || payload || created_at FROM outbox"),
              "a" + std::string(MOVE) + "100");

    // A completed order is not reopened by queuing its token again.
    ASSERT_TRUE(store_complete_outbox_entry(s, "t", 500, std::nullopt));
    EXPECT_FALSE(store_enqueue_outbox(s, "t", "a", MOVE, 600).value());
    // The completion at 500 stands, although the token was offered again at 600.
    EXPECT_EQ(store_get_outbox_result(s, "t").value(), (PostausgangErgebnis{500, std::nullopt}));

    // An account the store does not know is a database error, not the false that a known token
    // gets; callers can tell a refused order from a repeated one.
    auto fremd = store_enqueue_outbox(s, "u", "unbekannt", MOVE, 1);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().kind, StoreError::Kind::Db);
}

// Once claimed, an order's outcome is unconfirmed: nothing may run, repeat
// or remove it, and the user is told to check with the provider.
TEST(Outbox, BeanspruchtesAuftragIstGesperrt) {
    auto s = speicher_mit_konten();
    einreihen(s, "t", MOVE);
    // The claim lifts the count from 0 straight to the limit and writes the claim text. The count
    // keeps the order out of the functions that take `max_attempts`, the text blocks withdrawal,
    // discard and retry, which take no limit.
    ASSERT_EQ(store_mark_outbox_started(s, "a", "t", LIMIT).value(), 1);
    EXPECT_EQ(test::text(s, "SELECT attempts || '|' || last_error FROM outbox"),
              "5|" + std::string(POSTAUSGANG_BEGONNEN));

    EXPECT_EQ(store_mark_outbox_started(s, "a", "t", LIMIT).value(), 0) << "zweiter Anspruch";
    EXPECT_TRUE(store_next_outbox_batch(s, "a", 50, LIMIT).value().empty()) << "Stapel";
    EXPECT_EQ(store_discard_or_retry_outbox_entry(s, "a", "t", true).value(), 0) << "wiederholen";
    EXPECT_EQ(store_discard_or_retry_outbox_entry(s, "a", "t", false).value(), 0) << "verwerfen";
    EXPECT_FALSE(store_delete_pending_outbox_entry(s, "t").value()) << "zurueckziehen";
    EXPECT_EQ(store_update_pending_outbox_payload(s, "a", "t", SEND, LIMIT).value(), 0);
    EXPECT_FALSE(store_get_pending_outbox_payload(s, "a", "t", LIMIT).value().has_value());

    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM outbox"), 1);
    // A claimed order counts as failed although no attempt was recorded, because its count stands
    // at the limit. Being a move, it also reaches the reconciliation through the stuck list.
    EXPECT_EQ(store_count_failed_outbox(s, "a", LIMIT).value(), 1);
    auto haengend = store_list_stuck_outbox_orders(s, "a", LIMIT);
    ASSERT_TRUE(haengend);
    ASSERT_EQ(haengend->size(), 1u);
    EXPECT_EQ((*haengend)[0].attempts, LIMIT);
}

// The user's withdrawal, discard and retry share one guard on the error text.
TEST(Outbox, ZurueckziehenVerwerfenUndWiederholenNurBeiBestaetigtemStand) {
    struct Fall {
        const char* name;
        std::optional<std::string> last_error;
        bool erlaubt;
    };
    // The cases mark out what counts as doubt: the claim phrase at the start of the text, or one
    // of the unconfirmed phrases anywhere in it. Letters are folded for ASCII alone, so
    // `AUSFüHRUNG BEGONNEN` matches with its small umlaut, while `AUSFÜHRUNG BEGONNEN` does not
    // and stays open to the user.
    const Fall faelle[] = {
        {"nie fehlgeschlagen", std::nullopt, true},
        {"leerer Text", "", true},
        {"gewoehnlicher Fehler", "Server nicht erreichbar", true},
        {"Marker mitten im Text", "Abbruch. Ergebnis beim Anbieter prüfen, bitte", false},
        {"unbestaetigt", "Zeitüberschreitung; Ergebnis noch nicht bestätigt", false},
        {"begonnen", std::string(POSTAUSGANG_BEGONNEN), false},
        {"begonnen am Anfang", "Ausführung begonnen", false},
        {"begonnen nicht am Anfang", "Nicht Ausführung begonnen", true},
        {"ASCII ohne Gross und Klein", "AUSFüHRUNG BEGONNEN", false},
        {"Umlaut gross", "AUSFÜHRUNG BEGONNEN", true},
    };
    for (const auto& f : faelle) {
        // The function must agree with the guards in the SQL statements tried below; a change to
        // one of them alone fails for at least one text.
        EXPECT_EQ(postausgang_ergebnis_unklar(f.last_error), !f.erlaubt) << f.name;
        // 0 withdraws, 1 discards, 2 retries, 3 discards after the user's confirmation. Each
        // combination gets its own store, because a successful call deletes or resets the order:
        // 10 texts times 4 ways make 40 stores.
        for (int art = 0; art < 4; ++art) {
            auto s = speicher_mit_konten();
            einreihen(s, "t", FLAG);
            // Without a text the order stays as queued, with no error and count 0. With one it
            // stands at 5, the limit, so a retry has to bring it back into the batch.
            if (f.last_error) {
                ASSERT_TRUE(store_set_outbox_attempts(s, "t", *f.last_error, 5));
            }
            bool geaendert = false;
            if (art == 0) geaendert = store_delete_pending_outbox_entry(s, "t").value();
            if (art == 1)
                geaendert = store_discard_or_retry_outbox_entry(s, "a", "t", false).value();
            if (art == 2)
                geaendert = store_discard_or_retry_outbox_entry(s, "a", "t", true).value();
            // Confirmed by the user, whatever the doubt: only for the order's own account.
            if (art == 3) {
                EXPECT_EQ(store_discard_unclear_outbox_entry(s, "b", "t").value(), 0);
                geaendert = store_discard_unclear_outbox_entry(s, "a", "t").value();
                EXPECT_TRUE(geaendert) << f.name;
                // The confirmed discard ignores the doubt, so the comparison with `erlaubt` below
                // does not apply to it.
                continue;
            }
            EXPECT_EQ(geaendert, f.erlaubt) << f.name << ", Art " << art;
            const auto rest = zahl(s, "SELECT COUNT(*) FROM outbox");
            // A retry keeps the row whether it is accepted or refused; the other two ways remove
            // it when they are allowed to.
            if (art == 2) {
                EXPECT_EQ(rest, 1);
                if (f.erlaubt) {
                    // `quote` turns a missing error into the text NULL. Joined directly, a null
                    // column would make the whole result null and hide the count.
                    EXPECT_EQ(
                        test::text(s, "SELECT attempts || '|' || quote(last_error) FROM outbox"),
                        "0|NULL");
                    // Resetting the count is what makes the order eligible again; clearing the
                    // text alone would leave it at the limit.
                    EXPECT_EQ(store_next_outbox_batch(s, "a", 50, LIMIT).value().size(), 1u);
                }
            } else {
                EXPECT_EQ(rest, f.erlaubt ? 0 : 1) << f.name << ", Art " << art;
            }
        }
    }
    // A send the provider checks at its server: not in doubt for the user, yet neither
    // repeated nor discarded before the answer.
    EXPECT_FALSE(postausgang_ergebnis_unklar(std::string(POSTAUSGANG_WIRD_GEPRUEFT)));
    auto s = speicher_mit_konten();
    einreihen(s, "t", FLAG);
    ASSERT_TRUE(store_mark_outbox_started(s, "a", "t", LIMIT, POSTAUSGANG_WIRD_GEPRUEFT));
    EXPECT_EQ(store_discard_or_retry_outbox_entry(s, "a", "t", false).value(), 0);
    EXPECT_EQ(store_discard_or_retry_outbox_entry(s, "a", "t", true).value(), 0);
    // Both refused calls must leave the row as the claim wrote it: the count at the limit and the
    // text that was passed in, not the default one.
    EXPECT_EQ(test::text(s, "SELECT attempts || '|' || last_error FROM outbox"),
              std::to_string(LIMIT) + "|" + std::string(POSTAUSGANG_WIRD_GEPRUEFT));
}

// A done send keeps no message: its payload keeps kind and token for the
// view, and a file made by this version is as large as before the send.
TEST(Outbox, ErledigterVersandGibtSeineNachrichtFrei) {
    // A folder on disk is needed here because the test measures file sizes.
    platform::test::Testordner ordner;
    {
        auto s = store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(store_add_account(*s, "a", "A", "a@x", "imap"));
        einreihen(*s, "klein", SEND);
        // Adds the write-ahead log to the database file, since fresh data may sit in either of
        // them. A file that does not exist sets the error code and counts as nothing.
        const auto groesse = [&] {
            std::uintmax_t n = 0;
            for (const char* name : {"tarvex.db", "tarvex.db-wal"}) {
                std::error_code ec;
                const auto g = std::filesystem::file_size(ordner / name, ec);
                if (!ec) n += g;
            }
            return n;
        };
        // Completed before the baseline is taken, so that `vorher` already contains the tables,
        // the account and one emptied send.
        ASSERT_TRUE(store_complete_outbox_entry(*s, "klein", 1, std::nullopt));
        const auto vorher = groesse();
        // 15 MB of message as Base64.
        const std::string gross = R"({"Send":{"client_token":"g","raw_mime":")" +
                                  std::string(20 * 1024 * 1024, 'A') + "\"}}";
        einreihen(*s, "g", gross);
        // Proves that the large payload really reached the files; without this the comparison at
        // the end could pass without anything having been freed.
        ASSERT_GT(groesse(), vorher + 20u * 1024 * 1024);
        // No `behalten` is passed, so the store itself empties the message from the JSON in the
        // row.
        ASSERT_TRUE(store_complete_outbox_entry(*s, "g", 2, "neu"));
        // The byte array `[1]` of the small send and the long string of the large one both become
        // an empty string.
        EXPECT_EQ(test::text(*s, "SELECT group_concat(payload, '|') FROM outbox"),
                  R"({"Send":{"client_token":"s","raw_mime":""}}|)"
                  R"({"Send":{"client_token":"g","raw_mime":""}})");
        // By default SQLite keeps freed pages in its file and does not shrink a grown log while
        // the database is open, so emptying the payload alone would not meet this bound. The 2 MiB
        // leave room for bookkeeping.
        EXPECT_LT(groesse(), vorher + 2u * 1024 * 1024);
    }
}

TEST(Outbox, ErledigteAuftraegeBleibenUnberuehrt) {
    auto s = speicher_mit_konten();
    einreihen(s, "t", FLAG);
    ASSERT_TRUE(store_complete_outbox_entry(s, "t", 500, "neu"));

    EXPECT_FALSE(store_delete_pending_outbox_entry(s, "t").value());
    EXPECT_EQ(store_discard_or_retry_outbox_entry(s, "a", "t", true).value(), 0);
    EXPECT_EQ(store_discard_or_retry_outbox_entry(s, "a", "t", false).value(), 0);
    EXPECT_EQ(store_discard_unclear_outbox_entry(s, "a", "t").value(), 0);
    EXPECT_EQ(store_mark_outbox_started(s, "a", "t", LIMIT).value(), 0);
    // Neither counting a failure nor setting the count touches a done order.
    EXPECT_EQ(store_record_outbox_failure(s, "t", "spaet", 1).value(), 0u);
    // Setting the count on a done order succeeds without changing a row, so success does not mean
    // that anything was written.
    ASSERT_TRUE(store_set_outbox_attempts(s, "t", "Auftrag unlesbar: x", 5));
    EXPECT_EQ(
        test::text(s, "SELECT attempts || '|' || quote(last_error) || '|' || done_at FROM outbox"),
        "0|NULL|500");
    auto status = store_get_outbox_status(s, "a", "t").value();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->done_at, 500);
    EXPECT_EQ(status->new_id, "neu");
}

TEST(Outbox, FehlversucheZaehlenBisZurGrenze) {
    auto s = speicher_mit_konten();
    einreihen(s, "t", FLAG);
    // After failures 1 to 4 the order is still in the batch; the fifth makes the count equal to
    // the limit and takes it out.
    for (std::uint32_t i = 1; i <= LIMIT; ++i) {
        EXPECT_EQ(store_record_outbox_failure(s, "t", "Fehler " + std::to_string(i), 1).value(), i);
        EXPECT_EQ(store_next_outbox_batch(s, "a", 50, LIMIT).value().size(), i < LIMIT ? 1u : 0u);
    }
    // The same order appears in both numbers: pending includes the failed ones, so the two must
    // not be added up.
    EXPECT_EQ(store_count_outbox_pending_failed(s, LIMIT).value(), (PostausgangZaehlung{1, 1}));
    // A given-up flag order is not the reconciliation's business.
    EXPECT_TRUE(store_list_stuck_outbox_orders(s, "a", LIMIT).value().empty());

    // This call has to answer a count, and an unknown token has none, hence the error. Setting the
    // attempts below answers nothing and passes over the same token.
    auto fehlt = store_record_outbox_failure(s, "unbekannt", "x", 1);
    ASSERT_FALSE(fehlt);
    EXPECT_EQ(fehlt.error().kind, StoreError::Kind::Db);

    ASSERT_TRUE(store_set_outbox_attempts(s, "unbekannt", "x", 5));  // no error, no row
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM outbox"), 1);
}

TEST(Outbox, StapelInReihenfolgeDesEinreihens) {
    auto s = speicher_mit_konten();
    // Queued first but with the latest time, so the time has to decide before the order of queuing
    // does. The tokens at time 100 are named so that sorting by name would swap them. The orders
    // at 50 and 10 are the oldest of all and would lead the batch if the account or the limit were
    // ignored.
    einreihen(s, "spaet", FLAG, 200);
    einreihen(s, "z-zuerst", FLAG, 100);
    einreihen(s, "a-danach", FLAG, 100);
    einreihen(s, "anderes-konto", FLAG, 50, "b");
    einreihen(s, "an-der-grenze", FLAG, 10);
    ASSERT_TRUE(store_set_outbox_attempts(s, "an-der-grenze", "x", 5));
    auto stapel = store_next_outbox_batch(s, "a", 50, LIMIT);
    ASSERT_TRUE(stapel);
    EXPECT_EQ(marken(*stapel), (std::vector<std::string>{"z-zuerst", "a-danach", "spaet"}));
    // The cut comes after the sorting: the two oldest remain, not the two queued first.
    EXPECT_EQ(marken(store_next_outbox_batch(s, "a", 2, LIMIT).value()),
              (std::vector<std::string>{"z-zuerst", "a-danach"}));
    EXPECT_EQ((*stapel)[0], (OutboxBatchRow{"z-zuerst", "a", 0}));

    // A negative count cannot be an attempt count: the whole batch fails.
    sql(s, "UPDATE outbox SET attempts = -1 WHERE client_token = 'spaet'");
    EXPECT_FALSE(store_next_outbox_batch(s, "a", 50, LIMIT));
    // The list for the user still reads all four orders of the account, since its count is signed
    // and holds -1, whereas the batch has an unsigned one.
    auto offen = store_list_pending_outbox(s, "a");
    ASSERT_TRUE(offen);
    EXPECT_EQ(offen->size(), 4u);
}

// The overlay of pending values lets the later of two orders win, also
// within one millisecond, whatever order SQLite's plan gives to ties.
TEST(Outbox, OffeneListeOrdnetGleichzeitigeNachEinreihen) {
    auto s = speicher_mit_konten();
    sql(s, "PRAGMA reverse_unordered_selects = ON");
    einreihen(s, "z-zuerst", FLAG, 100);
    einreihen(s, "a-danach", READ, 100);
    einreihen(s, "m-zuletzt", MOVE, 100);
    const auto offen = store_list_pending_outbox(s, "a");
    ASSERT_TRUE(offen);
    std::vector<std::string> reihe;
    for (const auto& o : *offen) reihe.push_back(o.client_token);
    EXPECT_EQ(reihe, (std::vector<std::string>{"z-zuerst", "a-danach", "m-zuletzt"}));
}

TEST(Outbox, OffeneListeUnterscheidetFehlendenVomLeerenFehler) {
    auto s = speicher_mit_konten();
    einreihen(s, "ohne", FLAG, 1);
    einreihen(s, "leer", FLAG, 2);
    // An empty text is a stored failure and must not come back as no failure.
    ASSERT_TRUE(store_set_outbox_attempts(s, "leer", "", 1));
    auto offen = store_list_pending_outbox(s, "a").value();
    ASSERT_EQ(offen.size(), 2u);
    // The expected row leaves `journal` unset: an order that never failed has no kind of failure
    // either.
    EXPECT_EQ(offen[0], (PendingOutboxRow{"ohne", std::string(FLAG), 0, std::nullopt, 1}));
    EXPECT_EQ(offen[1].last_error, std::optional<std::string>(""));
}

TEST(Outbox, NutzlastUmschreibenNurImOffenenZustand) {
    auto s = speicher_mit_konten();
    einreihen(s, "t", MOVE);
    EXPECT_EQ(store_get_pending_outbox_payload(s, "a", "t", LIMIT).value(), std::string(MOVE));
    EXPECT_FALSE(store_get_pending_outbox_payload(s, "b", "t", LIMIT).value().has_value());
    EXPECT_EQ(store_update_pending_outbox_payload(s, "b", "t", SEND, LIMIT).value(), 0);
    // The new payload is even of another kind, a send in place of a move; the store does not
    // compare the two.
    EXPECT_EQ(store_update_pending_outbox_payload(s, "a", "t", SEND, LIMIT).value(), 1);
    EXPECT_EQ(store_get_pending_outbox_payload(s, "a", "t", LIMIT).value(), std::string(SEND));
}

TEST(Outbox, AbschlussSetztAuffrischmarkeNurFuerZuege) {
    struct Fall {
        const char* name;
        std::string_view payload;
        bool marke;
    };
    // The refresh mark needs an id and a target that are both texts. A number as target, a missing
    // id or broken JSON gives no mark, yet the order must still complete.
    const Fall faelle[] = {
        {"Zug", MOVE, true},
        {"Versand", SEND, false},
        {"kein JSON", "{kaputt", false},
        {"Ziel als Zahl", R"({"Move":{"id":"A","to":5}})", false},
        {"ohne Kennung", R"({"Move":{"to":"F"}})", false},
    };
    for (const auto& f : faelle) {
        auto s = speicher_mit_konten();
        einreihen(s, "t", f.payload);
        // Gives the order an old error and a count of 2, so the next check can show that
        // completing clears the error and keeps the count.
        ASSERT_TRUE(store_set_outbox_attempts(s, "t", "alt", 2));
        ASSERT_TRUE(store_complete_outbox_entry(s, "t", 700, "B")) << f.name;
        EXPECT_EQ(test::text(s,
                             "SELECT done_at || '|' || quote(last_error) || '|' || new_id || '|' "
                             "|| attempts FROM outbox"),
                  "700|NULL|B|2")
            << f.name;
        EXPECT_EQ(zahl(s,
                       "SELECT COUNT(*) FROM account_settings WHERE account='a' AND "
                       "key='outgoing_move_refresh:t' AND value='1'"),
                  f.marke ? 1 : 0)
            << f.name;
        // Completing again keeps one mark.
        ASSERT_TRUE(store_complete_outbox_entry(s, "t", 800, "B"));
        EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM account_settings"), f.marke ? 1 : 0) << f.name;
    }
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_complete_outbox_entry(s, "unbekannt", 1, std::nullopt));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM outbox"), 0);
}

// Done orders go once nothing needs them: a week after their completion
// (the caller's bound), unless a move still waits for its refresh or an order
// of the account pending since before the completion may follow it; a moved
// order's settled mark goes with it. Pending orders and other accounts stay.
TEST(Outbox, ErledigteGehenWennNichtsSieBraucht) {
    auto s = speicher_mit_konten();
    // Times are chosen around the bound of 500 used below: `alt` and the two moves finish at 100,
    // `jung` at 900. `fremd` is old enough too but belongs to the other account.
    einreihen(s, "alt", SEND, 1);
    einreihen(s, "jung", SEND, 2);
    einreihen(s, "zug-wartet", R"({"Move":{"id":"B","to":"G"}})", 3);
    einreihen(s, "zug-fertig", MOVE, 4);
    einreihen(s, "fremd", SEND, 5, "b");
    ASSERT_TRUE(store_complete_outbox_entry(s, "alt", 100, std::nullopt));
    ASSERT_TRUE(store_complete_outbox_entry(s, "jung", 900, std::nullopt));
    ASSERT_TRUE(store_complete_outbox_entry(s, "zug-wartet", 100, "B2"));
    ASSERT_TRUE(store_complete_outbox_entry(s, "zug-fertig", 100, "A2"));
    ASSERT_TRUE(store_complete_outbox_entry(s, "fremd", 100, std::nullopt));
    // Takes the refresh mark off one of the two moves; `zug-wartet` keeps its own and is held by
    // it.
    ASSERT_TRUE(store_clear_move_refresh(s, "a", "zug-fertig"));
    sql(s,
        "INSERT INTO account_settings (account, key, value) VALUES "
        "('a', 'outgoing_move_settled:zug-fertig', '1'), ('a', 'outgoing_move_settled:offen', "
        "'1')");
    // Pending since before the old completions: it may still follow the moves.
    einreihen(s, "offen", READ, 50);
    // `offen` was queued at 50 and is still pending, which is before the completions at 100, so it
    // holds back even the old orders that are otherwise free to go.
    auto weg = store_delete_settled_outbox(s, "a", 500);
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(*weg, 0);

    ASSERT_TRUE(store_complete_outbox_entry(s, "offen", 600, std::nullopt));
    weg = store_delete_settled_outbox(s, "a", 500);
    ASSERT_TRUE(weg) << weg.error().text();
    // With `offen` done, `alt` and `zug-fertig` go. `offen` itself finished at 600 and `jung` at
    // 900, both past the bound, and `zug-wartet` still has its refresh mark.
    EXPECT_EQ(*weg, 2);
    EXPECT_EQ(test::text(s,
                         "SELECT group_concat(client_token, ',') FROM (SELECT client_token "
                         "FROM outbox ORDER BY client_token)"),
              "fremd,jung,offen,zug-wartet");
    // The settled mark of `zug-fertig` went with its order, while the one of `offen` stays because
    // that order is still stored.
    EXPECT_EQ(test::text(s,
                         "SELECT group_concat(key, ',') FROM (SELECT key FROM account_settings "
                         "WHERE key LIKE 'outgoing_move_%' ORDER BY key)"),
              "outgoing_move_refresh:zug-wartet,outgoing_move_settled:offen");
}

TEST(Outbox, ZuegeWartenAufAuffrischungBisDieMarkeFaellt) {
    auto s = speicher_mit_konten();
    // Queued before `frueher` but completed after it, at 20 against 10: the list follows the time
    // of completion, not that of queuing.
    einreihen(s, "spaeter", R"({"Move":{"id":"B","to":"G"}})", 1);
    einreihen(s, "frueher", MOVE, 2);
    einreihen(s, "ohne-neu", R"({"Move":{"id":"C","to":"H"}})", 3);
    ASSERT_TRUE(store_complete_outbox_entry(s, "frueher", 10, "A2"));
    ASSERT_TRUE(store_complete_outbox_entry(s, "spaeter", 20, "B2"));
    // A move completed without a new id waits for its refresh as well and is listed with none in
    // that field.
    ASSERT_TRUE(store_complete_outbox_entry(s, "ohne-neu", 30, std::nullopt));
    auto liste = store_list_moves_awaiting_refresh(s, "a");
    ASSERT_TRUE(liste) << liste.error().text();
    const std::vector<MoveRefreshRow> erwartet{{"frueher", "A", "F", "A2"},
                                               {"spaeter", "B", "G", "B2"},
                                               {"ohne-neu", "C", "H", std::nullopt}};
    EXPECT_EQ(*liste, erwartet);
    ASSERT_TRUE(store_clear_move_refresh(s, "a", "frueher"));
    EXPECT_EQ(store_list_moves_awaiting_refresh(s, "a").value().size(), 2u);
    EXPECT_TRUE(store_list_moves_awaiting_refresh(s, "b").value().empty());
}

TEST(Outbox, HaengendeAuftraegeNurLesenUndZiehen) {
    auto s = speicher_mit_konten();
    // All five orders get 7 attempts, above the limit of 5, so the limit has to work as a lower
    // bound and not as an exact value. Just the move and the read order belong in the stuck list;
    // the broken one starts like a move but cannot be read as JSON.
    const std::pair<const char*, std::string_view> auftraege[] = {{"zug", MOVE},
                                                                  {"lesen", READ},
                                                                  {"flagge", FLAG},
                                                                  {"versand", SEND},
                                                                  {"kaputt", "{\"Move\":"}};
    std::int64_t zeit = 1;
    for (auto [token, payload] : auftraege) {
        einreihen(s, token, payload, zeit++);
        ASSERT_TRUE(store_set_outbox_attempts(s, token, "aufgegeben", 7));
    }
    einreihen(s, "unter-grenze", MOVE, zeit++);
    auto liste = store_list_stuck_outbox_orders(s, "a", LIMIT);
    ASSERT_TRUE(liste) << liste.error().text();
    ASSERT_EQ(liste->size(), 2u);
    // `unbekannt` is false and not none, because setting the attempts stores the default kind of
    // failure with the text.
    EXPECT_EQ((*liste)[0], (StuckOutboxRow{"zug", std::string(MOVE), 7, "aufgegeben", 1, false}));
    EXPECT_EQ((*liste)[1].client_token, "lesen");
    // The failed count takes in all five whatever their payload, and the sixth order, with no
    // attempts, adds to the pending number alone.
    EXPECT_EQ(store_count_failed_outbox(s, "a", LIMIT).value(), 5);
    EXPECT_EQ(store_count_outbox_pending_failed(s, LIMIT).value(), (PostausgangZaehlung{6, 5}));
}

TEST(Outbox, StatusKopfZaehltZeichenNichtBytes) {
    auto s = speicher_mit_konten();
    // The head is 32 characters: 15 up to the opening quote of the id, then 17 umlauts. Those take
    // two bytes each in UTF-8, so a cut after 32 bytes would end in the middle of the ninth.
    const std::string lang = R"({"Move":{"id":"äöüäöüäöüäöüäöüäöüäöü","to":"F"}})";
    einreihen(s, "t", lang);
    einreihen(s, "kurz", "{}");
    auto status = store_get_outbox_status(s, "a", "t").value();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->payload_head, R"({"Move":{"id":"äöüäöüäöüäöüäöüäö)");
    EXPECT_EQ(status->attempts, 0u);
    EXPECT_FALSE(status->done_at);
    EXPECT_EQ(store_get_outbox_status(s, "a", "kurz").value()->payload_head, "{}");
    EXPECT_FALSE(store_get_outbox_status(s, "b", "t").value().has_value());
    // A pending order has a result row too, with its fields empty; a value here means that the
    // token is known, not that the order is done.
    EXPECT_TRUE(store_get_outbox_result(s, "t").value().has_value());
    EXPECT_FALSE(store_get_outbox_result(s, "fehlt").value().has_value());
}

// Completed moves as (token, from, to, new id, done at); the second table
// names the id looked up and the answer.
TEST(Outbox, ZuegeVerfolgen) {
    struct Zug {
        std::string von, nach, neu;
        std::int64_t erledigt;
    };
    struct Fall {
        const char* name;
        std::vector<Zug> zuege;
        std::optional<MoveTarget> erwartet;
    };
    // A move onto its own id ends there and is an answer, while a circle over two ids has no end
    // and gives none. Where two completed moves start from the same id, the later one counts, here
    // the one done at 5.
    const Fall faelle[] = {
        {"nie bewegt", {}, std::nullopt},
        {"ein Zug", {{"A", "F1", "B", 1}}, MoveTarget{"B", "F1"}},
        {"Kette", {{"A", "F1", "B", 1}, {"B", "F2", "C", 2}}, MoveTarget{"C", "F2"}},
        {"auf sich selbst", {{"A", "F1", "A", 1}}, MoveTarget{"A", "F1"}},
        {"Kreis", {{"A", "F1", "B", 1}, {"B", "F2", "A", 2}}, std::nullopt},
        {"leere neue Kennung", {{"A", "F1", "", 1}}, std::nullopt},
        {"neuester Zug gilt", {{"A", "F1", "B", 1}, {"A", "F2", "C", 5}}, MoveTarget{"C", "F2"}},
    };
    for (const auto& f : faelle) {
        auto s = speicher_mit_konten();
        int n = 0;
        for (const auto& z : f.zuege) {
            auto token = "z" + std::to_string(n++);
            einreihen(s, token, R"({"Move":{"id":")" + z.von + R"(","to":")" + z.nach + "\"}}");
            ASSERT_TRUE(store_complete_outbox_entry(s, token, z.erledigt, z.neu));
        }
        auto r = store_follow_completed_moves(s, "a", "A");
        ASSERT_TRUE(r) << f.name << ": " << r.error().text();
        EXPECT_EQ(*r, f.erwartet) << f.name;
        EXPECT_FALSE(store_follow_completed_moves(s, "b", "A").value().has_value()) << f.name;
    }
}

TEST(Outbox, ZuegeVerfolgenHoertNach127SchrittenAuf) {
    for (int schritte : {127, 128}) {
        auto s = speicher_mit_konten();
        // One transaction around the whole chain spares a commit for each write, which also means
        // that queuing and completing must work inside a transaction the caller has opened.
        ASSERT_TRUE(s.db().stapel("BEGIN"));
        // Builds m0 to m1 to m2 and so on. 127 moves end at m127; with 128 the answer is none, not
        // the place reached after 127 hops, which would be a wrong folder to act on.
        for (int i = 0; i < schritte; ++i) {
            auto token = "z" + std::to_string(i);
            einreihen(s, token, R"({"Move":{"id":"m)" + std::to_string(i) + R"(","to":"F"}})");
            ASSERT_TRUE(store_complete_outbox_entry(s, token, i, "m" + std::to_string(i + 1)));
        }
        ASSERT_TRUE(s.db().stapel("COMMIT"));
        auto r = store_follow_completed_moves(s, "a", "m0");
        ASSERT_TRUE(r);
        if (schritte == 127)
            EXPECT_EQ(*r, (MoveTarget{"m127", "F"}));
        else
            EXPECT_FALSE(r->has_value());
    }
}

TEST(Outbox, BeschaedigteNutzlastStoertKeineAbfrage) {
    auto s = speicher_mit_konten();
    einreihen(s, "kaputt", "nicht json", 1);
    // At 9 attempts the order is past the limit, so its unreadable payload is the one thing that
    // keeps it off the stuck list.
    ASSERT_TRUE(store_set_outbox_attempts(s, "kaputt", "x", 9));
    einreihen(s, "erledigt-kaputt", "{\"Move\":", 2);
    // Completing succeeds despite the cut-off JSON but sets no refresh mark, as neither id nor
    // target can be read. SQLite's JSON functions raise an error on such text, so the queries
    // below have to guard against it to answer at all.
    ASSERT_TRUE(store_complete_outbox_entry(s, "erledigt-kaputt", 5, "X"));
    EXPECT_TRUE(store_list_stuck_outbox_orders(s, "a", LIMIT).value().empty());
    EXPECT_FALSE(store_follow_completed_moves(s, "a", "A").value().has_value());
    EXPECT_TRUE(store_list_moves_awaiting_refresh(s, "a").value().empty());
    // A refresh mark set by hand on a damaged order still lists, without id and target.
    ASSERT_TRUE(store_set_account_setting(s, "a", move_refresh_key("erledigt-kaputt"), "1"));
    // `X` still appears because the new id comes from the row's own column, while id and target
    // would have to come from the payload.
    auto liste = store_list_moves_awaiting_refresh(s, "a");
    ASSERT_TRUE(liste) << liste.error().text();
    EXPECT_EQ(*liste,
              (std::vector<MoveRefreshRow>{{"erledigt-kaputt", std::nullopt, std::nullopt, "X"}}));
}

}  // namespace
}  // namespace kelvo::store
