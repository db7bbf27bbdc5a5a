/*
 * Checks the flush that carries queued orders to a mailbox, and the follow-up work after a user's
 * change, against in-memory mailboxes that count calls and can be made to fail. Orders are queued
 * in an account's store, a flush is run, and the tests compare the returned count, the calls at
 * the mailbox, the user's notice and the log. A store failure is provoked by dropping
 * account_settings, which breaks one account and leaves the others usable. The last tests replace
 * the application's lock with a small one that can be poisoned.
 */
#include "app/mail/versand/postausgang.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/testdata/leistungslog.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::app {
namespace {

using core::FolderRole;
using sync::test::Op;
using sync::test::TestPostfach;

// A fixed time handed to queueing and flushing alike, so no result depends on the clock.
constexpr std::int64_t jetzt = 1'700'000'000'000;

// Fills the inbox with m0 up to m(n-1), the same ids that einreihen marks as read, so a mailbox
// needs at least as many mails as orders are queued.
std::shared_ptr<TestPostfach> postfach(int nachrichten) {
    auto p = std::make_shared<TestPostfach>();
    p->ordner_anlegen("INBOX", FolderRole::inbox);
    for (int i = 0; i < nachrichten; ++i) {
        auto m = store::test::nachricht("m" + std::to_string(i), 1, "INBOX");
        m.account.clear();
        p->ablegen(m);
    }
    return p;
}

// Queues one order per mail, each a millisecond after the last, which gives them a definite order.
// Being a void helper it can use ASSERT_TRUE, but a failure there ends only the helper and not the
// calling test.
void einreihen(store::Store& s, std::string_view konto, int n) {
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(sync::outbox_mutation_einreihen(
            s, sync::art::lese, konto, core::mutation::MarkRead{"m" + std::to_string(i), true},
            jetzt + i));
    }
}

// `haupt` must stay declared before `kern`: members are initialised in this order, and the core is
// built from the mailbox.
struct Postausgang : ::testing::Test {
    std::shared_ptr<TestPostfach> haupt = postfach(70);
    Kern kern = test::kern_mit(haupt);

    // Each shared mailbox gets a store of its own with its account entered there. Take references
    // into the list only after the last call, as adding another entry may move the earlier ones.
    void geteilt(const std::string& id, std::shared_ptr<TestPostfach> p) {
        kern.geteilte_postfaecher.emplace_back(id,
                                               Kontozugang{store::test::speicher_mit_konten(), p});
        store::test::sql(kern.geteilte_postfaecher.back().second.speicher,
                         "INSERT INTO accounts VALUES ('" + id + "', 'X', 'x', 'ews')");
    }
};

TEST_F(Postausgang, HoechstensFuenfzigJeLauf) {
    // With nothing queued, a run over all accounts is a success that counts 0.
    EXPECT_EQ(postausgang_alle_abarbeiten(kern, jetzt), 0u);
    einreihen(kern.haupt.speicher, "a", 70);
    // 70 orders take two runs: the first stops at 50, the second does the remaining 20.
    EXPECT_EQ(postausgang_konto_abarbeiten(kern, "a", jetzt), 50u);
    EXPECT_EQ(postausgang_konto_abarbeiten(kern, "a", jetzt), 20u);
    // The account id is matched exactly, so "A" is not the attached "a" and yields an error, not a
    // count of 0.
    EXPECT_EQ(postausgang_konto_abarbeiten(kern, "A", jetzt).error().text(),
              "Dieses Postfach ist nicht angebunden.");
}

TEST_F(Postausgang, ZweitesVonDreiKontenScheitert) {
    auto zweites = postfach(1);
    auto drittes = postfach(1);
    geteilt("zwei", zweites);
    geteilt("drei", drittes);
    auto& z2 = kern.geteilte_postfaecher[0].second;
    auto& z3 = kern.geteilte_postfaecher[1].second;
    einreihen(kern.haupt.speicher, "a", 2);
    einreihen(z2.speicher, "zwei", 1);
    einreihen(z3.speicher, "drei", 1);
    store::test::sql(z2.speicher, "DROP TABLE account_settings");  // the executor's store fails

    std::vector<std::string> gescheitert;
    // The callback names each failing account while the run goes on. The return value is an error
    // nevertheless, so the orders done for the other accounts have to be checked at the mailboxes.
    auto r = postausgang_alle_abarbeiten(kern, jetzt, {},
                                         [&](std::string_view konto, const AppError& f) {
                                             EXPECT_EQ(f.kind, AppError::Kind::Sync);
                                             gescheitert.emplace_back(konto);
                                         });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Sync);
    EXPECT_EQ(haupt->angewandt().size(), 2u);
    // The failing mailbox keeps none behind it from sending.
    EXPECT_EQ(drittes->aufrufe(Op::apply_mutation), 1);
    EXPECT_EQ(gescheitert, std::vector<std::string>{"zwei"});
}

// A flush after a change goes on past a failing main account: the shared
// mailbox still sends, and the failure reaches the user and the
// performance log by account.
struct Kontenlauf : test::MitLeistungslog {};

TEST_F(Kontenlauf, ErstesKontoScheitertZweitesSendetTrotzdem) {
    // The expected texts are only the beginnings of the notice, as the cause that follows comes
    // from the store. After a send the notice speaks of the message; the other two kinds name the
    // account.
    const struct {
        const char* name;
        Nachlaufart art;
        const char* hinweis;
    } faelle[] = {
        {"still", Nachlaufart::alle_still, "Der Postausgang von a brach ab: Synchronisierung: "},
        {"mit_stand", Nachlaufart::alle_mit_stand,
         "Der Postausgang von a brach ab: Synchronisierung: "},
        {"versand", Nachlaufart::versand,
         "Die Nachricht liegt im Postausgang, ging aber noch nicht hinaus: Synchronisierung: "},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto zweites = postfach(1);
        Kern kern = test::kern_mit(postfach(1));
        kern.geteilte_postfaecher.emplace_back(
            "zwei", Kontozugang{store::test::speicher_mit_konten(), zweites});
        // Refers into the local core and is used only until that core is moved into `b` below.
        auto& geteilt = kern.geteilte_postfaecher.back().second.speicher;
        store::test::sql(geteilt, "INSERT INTO accounts VALUES ('zwei', 'X', 'x', 'ews')");
        einreihen(kern.haupt.speicher, "a", 1);
        einreihen(geteilt, "zwei", 1);
        // Breaks only the main account, which is flushed first; the shared one keeps its table and
        // must still send.
        store::test::sql(kern.haupt.speicher, "DROP TABLE account_settings");
        Betrieb b;
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(kern), {}, {}, {}});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.hinweis = std::make_shared<Hinweisfach>();

        // The checks follow at once, so they rely on the flush being finished when this call
        // returns.
        postausgang_nachlauf_starten(b, nullptr, f.art);

        EXPECT_EQ(zweites->aufrufe(Op::apply_mutation), 1);
        const auto hinweis = hinweis_lesen(*b.hinweis);
        ASSERT_TRUE(hinweis && *hinweis);
        EXPECT_TRUE((*hinweis)->starts_with(f.hinweis)) << **hinweis;
        // The log must name the account in front of the cause, so a failure can be traced to its
        // mailbox.
        EXPECT_NE(log_text().find("\tpostausgang\t0\ta: Synchronisierung: "), std::string::npos)
            << log_text();
    }
}

// The send notice goes once no send waits with an error, on the flush's road and the pass's
// (both through versandhinweis_aufheben): an old cause never stays after the mail went out, and
// while a failed send still waits its notice stays; a notice of another kind is never taken.
TEST_F(Kontenlauf, VersandhinweisGehtErstOhneWartendeGescheiterteSendung) {
    const std::string alt =
        "Die Nachricht liegt im Postausgang, ging aber noch nicht hinaus: Netzwerkfehler: weg";
    Betrieb b;
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{test::kern_mit(postfach(1)), {}, {}, {}});
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.hinweis = std::make_shared<Hinweisfach>();
    // The lock is taken only for this statement. The reference stays usable because the core
    // remains in `b.kern`, and the flush at the end can take the lock itself.
    auto& speicher = (*b.kern->sperren())->api.haupt.speicher;
    // A send with one attempt, a stored error and no completion time: just the state in which the
    // notice has to stay.
    store::test::sql(speicher,
                     "INSERT INTO outbox(client_token, account, payload, attempts, last_error, "
                     "created_at) VALUES ('t', 'a', '{\"Send\":{}}', 1, 'Netzwerkfehler: weg', 1)");
    hinweis_setzen(*b.hinweis, alt);
    versandhinweis_aufheben(b.hinweis.get(), speicher);
    auto hinweis = hinweis_lesen(*b.hinweis);
    ASSERT_TRUE(hinweis && *hinweis);
    EXPECT_EQ(**hinweis, alt);

    // Now no failed send waits any more, so the different notice set next survives because of its
    // kind alone.
    store::test::sql(speicher, "UPDATE outbox SET done_at = 2 WHERE client_token = 't'");
    hinweis_setzen(*b.hinweis, "Ein anderer Hinweis.");
    versandhinweis_aufheben(b.hinweis.get(), speicher);
    hinweis = hinweis_lesen(*b.hinweis);
    ASSERT_TRUE(hinweis && *hinweis);
    EXPECT_EQ(**hinweis, "Ein anderer Hinweis.");

    // A flush that sends takes the old cause away.
    hinweis_setzen(*b.hinweis, alt);
    // The queued order only marks a mail as read. The old notice can go all the same, because the
    // failed send was completed above.
    einreihen(speicher, "a", 1);
    postausgang_nachlauf_starten(b, nullptr, Nachlaufart::versand);
    hinweis = hinweis_lesen(*b.hinweis);
    // The text behind the check is evaluated only if the check fails, and then there is a notice
    // to print.
    EXPECT_FALSE(hinweis && *hinweis) << **hinweis;
}

TEST_F(Postausgang, AuffrischungsfehlerZaehltNicht) {
    einreihen(kern.haupt.speicher, "a", 1);
    ASSERT_TRUE(sync::outbox_mutation_einreihen(kern.haupt.speicher, sync::art::ruecke, "a",
                                                core::mutation::Move{"m5", "INBOX"}, jetzt));
    // Only fetching the message again fails, not the change itself. Both orders therefore count as
    // done.
    haupt->fehler(Op::fetch_message, core::BackendError::network("weg"), 5);
    EXPECT_EQ(postausgang_konto_abarbeiten(kern, "a", jetzt), 2u);
}

// Stands in for the shell's lock and core: the access dereferences to a core
// that holds the application's core as `api`.
struct Schalenkern {
    Kern& api;
};
// Calling it locks the mutex and gives access to the core, or nothing when poisoned. It holds a
// mutex and so cannot be copied, which is why callers get it by reference.
struct Sperre {
    explicit Sperre(Kern* k, bool v = false) : kern{*k}, vergiftet(v) {}
    Schalenkern kern;
    bool vergiftet;
    std::mutex m;
    // Owns the lock, so the core stays locked for exactly as long as the access object lives.
    struct Zugriff {
        std::unique_lock<std::mutex> lock;
        Schalenkern* kern;
        Schalenkern& operator*() const { return *kern; }
    };
    std::optional<Zugriff> operator()() {
        // Locked before the flag is read; on the poisoned path the lock is released again on
        // return.
        std::unique_lock lock(m);
        if (vergiftet) return std::nullopt;
        return Zugriff{std::move(lock), &kern};
    }
};

TEST_F(Postausgang, NachlaufStempelregeln) {
    struct Fall {
        const char* name;
        Stempelregel regel;
        int auftraege;
        bool scheitert;
        int stempel;
    };
    // `immer` stamps even when the flush fails. `bei_erfolg_mit_anzahl` needs both success and at
    // least one order: 0 orders give 0 stamps, 1 order gives 1, and 1 failing order gives 0. `nie`
    // does not stamp even after a success.
    const Fall faelle[] = {
        {"entwurf_scheitert_trotzdem_eins", Stempelregel::immer, 1, true, 1},
        {"loeschen_ohne_auftrag", Stempelregel::bei_erfolg_mit_anzahl, 0, false, 0},
        {"loeschen_mit_auftrag", Stempelregel::bei_erfolg_mit_anzahl, 1, false, 1},
        {"loeschen_scheitert", Stempelregel::bei_erfolg_mit_anzahl, 1, true, 0},
        {"gelesen", Stempelregel::nie, 1, false, 0},
    };
    for (const auto& f : faelle) {
        // Mailbox, core and lock are new in each round, so a dropped table or leftover order does
        // not reach the next case.
        auto p = postfach(1);
        auto k = test::kern_mit(p);
        einreihen(k.haupt.speicher, "a", f.auftraege);
        if (f.scheitert) store::test::sql(k.haupt.speicher, "DROP TABLE account_settings");
        std::atomic<int> stempel = 0;
        Sperre sperre(&k);
        postausgang_nachlauf(sperre, f.regel, [&] { ++stempel; });
        EXPECT_EQ(stempel, f.stempel) << f.name;
    }
}

TEST_F(Postausgang, VergifteterKernTutNichts) {
    einreihen(kern.haupt.speicher, "a", 1);
    std::atomic<int> stempel = 0;
    Sperre sperre(&kern, true);
    // Uses the rule that otherwise stamps even on failure, so the count of 0 can only come from
    // the missing access to the core.
    postausgang_nachlauf(sperre, Stempelregel::immer, [&] { ++stempel; });
    EXPECT_EQ(stempel, 0);
    EXPECT_EQ(haupt->aufrufe(Op::apply_mutation), 0);
    // The caller supplies the text for a poisoned lock, and it comes back unchanged as the error.
    EXPECT_EQ(postausgang_anstossen(sperre, "kaputt").error().text(), "kaputt");

    sperre.vergiftet = false;
    // The order queued at the start is still waiting, since the poisoned calls did not touch it,
    // and is now done as the only one.
    EXPECT_EQ(postausgang_anstossen(sperre, "kaputt"), 1u);
}

}  // namespace
}  // namespace kelvo::app
