// The run of a folder's sync: stop and deadline, large tokens, pages and mail read ahead, the texts
// handed on.

#include "sync/ordner_abgleich.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include "platform/testdata/testordner.hpp"
#include "store/abgleich.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "store/mail/volltext.hpp"
#include "sync/auftrag.hpp"
#include "sync/test_hilfen.hpp"
#include "sync/test_ordner_abgleich.hpp"

namespace kelvo::sync {
namespace {

using namespace abgleichtest;
using test::post;
using test::Umgebung;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

TEST(SyncPass, StopAndDeadlineEndTheRunBetweenPages) {
    Umgebung u;
    u.postfach.seitengroesse_setzen(2);
    for (int i = 0; i < 10; ++i) u.postfach.ablegen(post("m" + std::to_string(i)));

    // A deadline already passed: no provider call at all.
    u.ctx.grenze.frist = std::chrono::steady_clock::now();
    EXPECT_EQ(laufen(u.ctx).pages, 0u);
    EXPECT_EQ(u.postfach.aufrufe(test::Op::sync_folder), 0);

    // A stop requested during the second request ends the run after that page.
    std::stop_source stop;
    u.ctx.grenze = Laufgrenze{stop.get_token(), std::nullopt};
    u.postfach.vor_aufruf(test::Op::sync_folder, [&, n = 0](const auto&) mutable {
        if (++n == 2) stop.request_stop();
    });
    const auto o = laufen(u.ctx);
    EXPECT_EQ(o.pages, 2u);
    EXPECT_EQ(u.ids().size(), 4u);
    EXPECT_EQ(u.text("SELECT completed_at FROM sync_state WHERE collection='INBOX'"), "NULL");

    // The next run goes on from the stored token.
    u.ctx.grenze = {};
    const auto rest = laufen(u.ctx);
    EXPECT_EQ(rest.stored, 6u);
    EXPECT_EQ(u.ids().size(), 10u);
    EXPECT_EQ(u.zahl("SELECT completed_at FROM sync_state WHERE collection='INBOX'"), 5'000);
}

TEST(SyncPass, SlowProviderIsLeftAtTheDeadline) {
    Umgebung u;
    u.postfach.seitengroesse_setzen(1);
    for (int i = 0; i < 50; ++i) u.postfach.ablegen(post("m" + std::to_string(i)));
    u.postfach.verzoegerung(test::Op::sync_folder, std::chrono::milliseconds(20));
    u.ctx.grenze = Laufgrenze::fuer(std::chrono::milliseconds(100));
    const auto o = laufen(u.ctx);
    EXPECT_LT(o.pages, 50u);
    EXPECT_GE(o.pages, 1u);
}

// A provider that keeps its whole listing in the token (as the IMAP one
// does): `n` messages handed out 100 per page, every token holding 200 bytes
// per message plus 200 per change still waiting. Storing every page's token
// wrote pages × token size; the bytes written must stay within the first and
// last token plus a fixed share per change, and every way out of the run
// leaves the last applied page's token stored.
TEST(SyncPass, LargeTokensCostTheirChangesNotTheirPages) {
    constexpr int n = 2'000;
    const auto token = [](int ausgegeben) {
        std::string t = "S" + std::to_string(ausgegeben) + ":";
        t.append(200 * n + 200 * (n - ausgegeben), 'x');
        return t;
    };
    const auto gegeben = [](const std::optional<std::string>& t) {
        return t ? std::stoi(t->substr(1)) : 0;
    };
    const struct {
        const char* name;
        int stop_nach;     // pages after which a stop is requested (0: none)
        int fehler_bei;    // request that fails (0: none)
        int erwartet_bis;  // messages handed out when the run ends
    } faelle[] = {
        {"to the end", 0, 0, n},
        {"stopped after page 7", 7, 0, 700},
        {"provider fails at request 13", 0, 13, 1'200},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umgebung u;
        store::test::sql(u.store,
                         "CREATE TEMP TABLE geschrieben (n INTEGER);"
                         "CREATE TEMP TRIGGER g1 AFTER INSERT ON main.sync_state BEGIN "
                         "INSERT INTO geschrieben VALUES (length(NEW.state)); END;"
                         "CREATE TEMP TRIGGER g2 AFTER UPDATE OF state ON main.sync_state BEGIN "
                         "INSERT INTO geschrieben VALUES (length(NEW.state)); END;");
        std::stop_source stop;
        Skript p;
        int anfragen = 0;
        p.seite = [&](const core::SyncAnfrage& a) -> core::BackendResult<core::SyncBatch> {
            if (++anfragen == f.fehler_bei)
                return std::unexpected(core::BackendError::network("weg"));
            const int von = gegeben(a.stand);
            const int bis = std::min(von + 100, n);
            std::vector<core::Change> changes;
            for (int i = von; i < bis; ++i)
                changes.push_back(upsert(post("m" + std::to_string(i))));
            if (anfragen == f.stop_nach) stop.request_stop();
            return core::SyncBatch{std::move(changes), token(bis), bis < n, von == 0};
        };
        Kontext ctx{"a", u.store, p, Laufgrenze{stop.get_token(), std::nullopt}};
        const auto o = sync_folder_step(std::nullopt, ctx, "INBOX", 5'000, false);
        EXPECT_EQ(o.has_value(), f.fehler_bei == 0);
        EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(f.erwartet_bis));
        EXPECT_EQ(u.text("SELECT state FROM sync_state"), token(f.erwartet_bis));
        const auto seiten = (f.erwartet_bis + 99) / 100;
        EXPECT_LE(static_cast<std::size_t>(u.zahl("SELECT sum(n) FROM geschrieben")),
                  token(100).size() + token(f.erwartet_bis).size() +
                      TOKEN_BYTES_JE_AENDERUNG * static_cast<std::size_t>(f.erwartet_bis + seiten));

        // The next run goes on from there and ends as a run without the break.
        ctx.grenze = {};
        const auto rest = laufen(ctx);
        EXPECT_EQ(rest.stored, static_cast<std::uint64_t>(n - f.erwartet_bis));
        EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(n));
        EXPECT_EQ(u.text("SELECT state FROM sync_state"), token(n));
        EXPECT_EQ(u.zahl("SELECT completed_at FROM sync_state"), 5'000);
    }
}

// Pages are read ahead of the mail they name: a server whose first page after
// a fetch of mail costs work in the size of the folder (Dovecot rewrites its
// index) pays that once per VORLAUF_AENDERUNGEN changes, not once per stapel.
// The mail is still fetched once per id in the feed's order, and the run ends
// with the last page's token.
TEST(SyncPass, PagesAreReadAheadOfTheirMail) {
    constexpr int n = 3'000;
    Umgebung u;
    Skript p;
    std::string folge;  // 's' a page request, 'f' a fetch of mail
    p.seite = [&](const core::SyncAnfrage& a) -> core::BackendResult<core::SyncBatch> {
        folge.push_back('s');
        return hunderter_seite(n, a);
    };
    p.abruf =
        [&](const std::vector<std::string>& ids) -> core::BackendResult<std::vector<core::Item>> {
        folge.push_back('f');
        std::vector<core::Item> items;
        for (const auto& id : ids) items.emplace_back(post(id));
        return items;
    };
    Kontext ctx{"a", u.store, p};
    const auto o = laufen(ctx);
    EXPECT_EQ(o.stored, static_cast<std::uint64_t>(n));
    EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(n));
    std::vector<std::string> abgerufen, erwartet;
    for (const auto& a : p.abrufe) abgerufen.insert(abgerufen.end(), a.begin(), a.end());
    for (int i = 0; i < n; ++i) erwartet.push_back("m" + std::to_string(i));
    EXPECT_EQ(abgerufen, erwartet);
    EXPECT_EQ(u.text("SELECT state FROM sync_state"), std::to_string(n));
    // The first stapel's page, then one run of pages per read-ahead.
    std::size_t laeufe = 0;
    for (std::size_t i = 0; i < folge.size(); ++i)
        if (folge[i] == 's' && (i == 0 || folge[i - 1] == 'f')) ++laeufe;
    EXPECT_LE(laeufe, 1 + (n + VORLAUF_AENDERUNGEN - 1) / VORLAUF_AENDERUNGEN) << folge;
}

// The mail of later stapels is fetched while the store writes an earlier one,
// but the provider is asked by one thread at a time and in the feed's order:
// a stapel whose flags change names a message the store lacks has it fetched
// by the pass before the fetch of the next stapel's mail starts.
TEST(SyncPass, FetchesAheadTakeTurnsWithThePassOwnFetch) {
    Umgebung u;
    Skript p;
    const auto ids = [](char art, int von, int bis) {
        std::vector<core::Change> c;
        for (int i = von; i < bis; ++i)
            c.push_back(core::change::Upsert{art + std::to_string(i), std::nullopt});
        return c;
    };
    // Stapels of 100, 200 and 400 changes, the second with the unknown flags change.
    p.seite = [&](const core::SyncAnfrage& a) {
        if (!a.stand) return core::SyncBatch{ids('a', 0, ERSTER_STAPEL), "1", true, false};
        if (*a.stand == "1") {
            auto c = ids('b', 1, 2 * ERSTER_STAPEL);
            c.insert(c.begin(), core::change::Flags{"fehlt", true, false, {}, {}, {}});
            return core::SyncBatch{std::move(c), "2", true, false};
        }
        return core::SyncBatch{ids('c', 0, 4 * ERSTER_STAPEL), "3", false, false};
    };
    std::mutex m;
    std::condition_variable cv;
    std::vector<char> folge;  // the first letter of each fetch's first id
    int gleichzeitig = 0, hoechstens = 0;
    p.abruf = [&](const std::vector<std::string>& gefragt) {
        {
            std::lock_guard l(m);
            hoechstens = std::max(hoechstens, ++gleichzeitig);
        }
        std::vector<core::Item> aus;
        for (const auto& id : gefragt) aus.emplace_back(post(id));
        {
            std::lock_guard l(m);
            --gleichzeitig;
            folge.push_back(gefragt.front()[0]);
        }
        cv.notify_all();
        return aus;
    };
    // Each stapel's mail comes in requests of up to ABRUF_JE_ANFRAGE.
    const auto anfragen = [](char art, std::size_t mails) {
        return std::string((mails + ABRUF_JE_ANFRAGE - 1) / ABRUF_JE_ANFRAGE, art);
    };
    const auto b = anfragen('b', 2 * ERSTER_STAPEL - 1);
    Kontext ctx{"a", u.store, p};
    // The store holds the first stapel back until the second's mail has come,
    // so the third's fetch would be free to start before the pass asks.
    ctx.gespeichert = [&](std::span<const std::string> geschrieben, store::GeschriebeneTexte&) {
        if (geschrieben.front()[0] != 'a') return;
        std::unique_lock l(m);
        cv.wait(l, [&] { return folge.size() >= 1 + b.size(); });
    };
    const auto o = laufen(ctx);
    EXPECT_EQ(o.stored, static_cast<std::uint64_t>(7 * ERSTER_STAPEL));
    EXPECT_EQ(std::string(folge.begin(), folge.end()),
              "a" + b + "f" + anfragen('c', 4 * ERSTER_STAPEL));
    EXPECT_EQ(hoechstens, 1);
}

// The texts a stapel hands to its listener from memory equal, rows and order,
// what reading its ids back gives once it committed, for the mails that could
// make them differ: no text body, empty fields, odd bytes, a long body, an id
// written twice in one stapel and again in the next, a stored row replaced,
// one the feed's copy may not replace (its delete waits), one deleted again,
// one whose item names another id, ids past one read's chunk.
TEST(SyncPass, HandedTextsEqualTheRowsReadBack) {
    Umgebung u;
    auto alt = post("ersetzt");
    alt.account = "a";
    alt.subject = "Alter Betreff";
    ASSERT_TRUE(store::store_upsert_message(u.store, alt));
    alt.id = "gesperrt";
    ASSERT_TRUE(store::store_upsert_message(u.store, alt));
    ASSERT_TRUE(
        outbox_mutation_einreihen(u.store, "weg", "a", core::mutation::Delete{"gesperrt"}, 1));

    const auto mit = [](std::string id, auto&& aendern) {
        auto m = post(std::move(id));
        aendern(m);
        return upsert(m);
    };
    std::vector<core::Change> eins, zwei, drei;
    eins.push_back(mit("html", [](auto& m) {
        m.body_text.reset();
        m.body_html = "<p>nur <b>HTML</b></p>";
    }));
    eins.push_back(mit("multipart", [](auto& m) {
        m.body_html = "<p>Text von multipart</p>";
        m.has_attachments = true;
    }));
    eins.push_back(mit("zeichen", [](auto& m) {
        static constexpr char betreff[] = "Grüße \xff\xfe a\0b";
        m.subject = std::string(betreff, sizeof betreff - 1);
        m.from.name = "Jürgen Ä";
        m.body_text = "日本語 \x80 Ende";
    }));
    eins.push_back(mit("leer", [](auto& m) {
        m.subject.clear();
        m.body_text = "";
        m.from = core::Address{"", "leer@x.de"};
    }));
    eins.push_back(mit("ohne-name", [](auto& m) {
        m.from = core::Address{std::nullopt, "nn@x.de"};
        m.body_text.reset();
    }));
    eins.push_back(mit("lang", [](auto& m) { m.body_text = std::string(1 << 20, 'x'); }));
    eins.push_back(mit("doppelt", [](auto& m) { m.subject = "erst"; }));
    eins.push_back(mit("ersetzt", [](auto&) {}));
    eins.push_back(mit("gesperrt", [](auto& m) { m.subject = "Neu"; }));
    eins.push_back(mit("weg", [](auto&) {}));
    eins.push_back(core::change::Delete{"weg"});
    eins.push_back(core::change::Upsert{"abgerufen", std::nullopt});
    eins.push_back(core::change::Upsert{"anders", core::Item{post("anders-2")}});
    eins.push_back(mit("doppelt", [](auto& m) { m.subject = "dann"; }));
    while (eins.size() < ERSTER_STAPEL)
        eins.push_back(upsert(post("f" + std::to_string(eins.size()))));
    zwei.push_back(mit("doppelt", [](auto& m) { m.subject = "zuletzt"; }));
    while (zwei.size() < 2 * ERSTER_STAPEL)
        zwei.push_back(upsert(post("h" + std::to_string(zwei.size()))));
    // Past one read of 400 ids, with an id in both chunks.
    for (int i = 0; i < 450; ++i) drei.push_back(upsert(post("g" + std::to_string(i % 430))));

    Skript p;
    p.seite = [&](const core::SyncAnfrage& a) {
        if (!a.stand) return core::SyncBatch{eins, "1", true, false};
        if (*a.stand == "1") return core::SyncBatch{zwei, "2", true, false};
        return core::SyncBatch{drei, "3", false, false};
    };
    p.abruf = [](const std::vector<std::string>& ids) {
        std::vector<core::Item> aus;
        for (const auto& id : ids) aus.push_back(core::Item{post(id)});
        return aus;
    };
    Kontext ctx{"a", u.store, p};
    std::size_t aus_dem_speicher = 0, stapel = 0;
    ctx.gespeichert = [&](std::span<const std::string> ids, store::GeschriebeneTexte& texte) {
        ++stapel;
        aus_dem_speicher += texte.size();
        auto gelesen =
            store::store_get_message_texts_by_ids(u.store, "a", {ids.begin(), ids.end()});
        auto gegeben = store::store_get_message_texts_nach_schreiben(u.store, "a", ids, texte);
        ASSERT_TRUE(gelesen && gegeben);
        EXPECT_EQ(*gegeben, *gelesen) << "stapel " << stapel;
    };
    laufen(ctx);
    EXPECT_EQ(stapel, 3u);
    EXPECT_GT(aus_dem_speicher, 500u);
    EXPECT_EQ(u.text("SELECT subject FROM messages WHERE id='doppelt'"), "zuletzt");
    EXPECT_EQ(u.text("SELECT subject FROM messages WHERE id='gesperrt'"), "Alter Betreff");
}

// The stapels that reach the feed's end are written in transactions of at most
// AENDERUNGEN_AM_ENDE changes, each storing the token of its own last page: a run whose
// transaction fails goes on from the one before it, not from further on. A feed longer than
// one read-ahead keeps its larger stapels until the read-ahead that reaches its end.
TEST(SyncPass, TheFeedsEndIsWrittenInSmallStapelsEachWithItsOwnToken) {
    struct Fall {
        const char* name;
        int mails;
        std::vector<std::size_t> transaktionen;
        std::size_t scheitert;  // the transaction that fails in the second run, from 1
    };
    const std::vector<Fall> faelle = {
        {"one read-ahead", 1'000, {100, 200, 200, 200, 200, 100}, 4},
        {"two read-aheads", 3'000, {100, 200, 400, 500, 500, 500, 200, 200, 100, 200, 100}, 9},
    };
    // The mail named by pages of 100 ids, fetched as an IMAP server's is.
    const auto befuellen = [](Umgebung& x, int mails) {
        x.postfach.seitengroesse_setzen(100);
        x.postfach.nur_ids_setzen(true);
        for (int i = 0; i < mails; ++i) x.postfach.ablegen(post("m" + std::to_string(10'000 + i)));
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umgebung u;
        befuellen(u, f.mails);
        std::vector<std::size_t> groessen;
        u.ctx.beim_schreiben = [&](std::span<const std::string> ids) {
            groessen.push_back(ids.size());
            return std::expected<void, store::StoreError>{};
        };
        EXPECT_EQ(laufen(u.ctx).stored, static_cast<std::uint64_t>(f.mails));
        EXPECT_EQ(groessen, f.transaktionen);
        EXPECT_EQ(u.ids().size(), static_cast<std::size_t>(f.mails));

        // Once more from nothing, a transaction of the cut stapels failing: the next run takes
        // up exactly the mail of that one and those after it.
        Umgebung w;
        befuellen(w, f.mails);
        int n = 0;
        w.ctx.beim_schreiben =
            [&](std::span<const std::string>) -> std::expected<void, store::StoreError> {
            if (++n == static_cast<int>(f.scheitert))
                return std::unexpected(store::StoreError::db("voll"));
            return {};
        };
        EXPECT_FALSE(sync_folder_step(std::nullopt, w.ctx, "INBOX", 5'000, true));
        std::size_t vorher = 0;
        for (std::size_t i = 0; i + 1 < f.scheitert; ++i) vorher += f.transaktionen[i];
        EXPECT_EQ(w.ids().size(), vorher);
        EXPECT_EQ(laufen(w.ctx).stored, static_cast<std::uint64_t>(f.mails) - vorher);
        EXPECT_EQ(w.ids().size(), static_cast<std::size_t>(f.mails));
    }
}

// Mail that came during a listing (its page marked so) is written in a transaction of its own,
// apart from the listed pages of its stapel, and the full-text index takes it ahead of the
// backlog: a batch of a single note finds it while more waits than a search would catch up
// itself. Whether it comes first, where it shares the first stapel, or behind listed pages in a
// later one, and whether its mail came with the page or was fetched; found once in the end.
TEST(SyncPass, ArrivalsAreWrittenAloneAndIndexedAheadOfTheListing) {
    struct Fall {
        const char* name;
        std::size_t seite;  // its place among the pages
        bool abruf;
    };
    constexpr int kListe = 2'500;
    for (const auto& fall :
         {Fall{"als erste Seite", 0, false}, Fall{"hinter gelisteten Seiten", 2, false},
          Fall{"abgerufen", 2, true}}) {
        SCOPED_TRACE(fall.name);
        platform::test::Testordner ordner;
        auto s = store::store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(s) << s.error().text();
        ASSERT_TRUE(s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')"));
        auto neu = post("neu");
        neu.subject = "Eingetroffen";
        std::vector<core::SyncBatch> seiten;
        for (int i = 0; i < kListe; i += 100) {
            std::vector<core::Change> changes;
            for (int k = i; k < i + 100; ++k)
                changes.push_back(upsert(post("m" + std::to_string(k))));
            seiten.push_back(core::SyncBatch{std::move(changes), {}, true, false});
        }
        seiten.insert(seiten.begin() + static_cast<std::ptrdiff_t>(fall.seite),
                      core::SyncBatch{{fall.abruf ? core::Change{core::change::Upsert{"neu", {}}}
                                                  : upsert(neu)},
                                      {},
                                      true,
                                      false,
                                      true});
        seiten.front().reset_baseline = true;
        seiten.back().has_more = false;
        for (std::size_t i = 0; i < seiten.size(); ++i) seiten[i].new_state = std::to_string(i + 1);
        Skript p;
        p.seite = [&](const core::SyncAnfrage& a) {
            return seiten[a.stand ? std::stoul(*a.stand) : 0];
        };
        p.abruf = [&](const std::vector<std::string>& ids) {
            std::vector<core::Item> aus;
            for (const auto& id : ids)
                if (id == "neu") aus.push_back(core::Item{neu});
            return aus;
        };
        Kontext ctx{"a", *s, p};
        std::vector<std::vector<std::string>> transaktionen;
        ctx.beim_schreiben =
            [&](std::span<const std::string> ids) -> std::expected<void, store::StoreError> {
            transaktionen.emplace_back(ids.begin(), ids.end());
            return {};
        };
        laufen(ctx);
        EXPECT_EQ(store::test::zahl(*s, "SELECT count(*) FROM messages"), kListe + 1);
        EXPECT_THAT(transaktionen, ::testing::Contains(std::vector<std::string>{"neu"}));
        const auto gefunden = [&] {
            auto n = store::store_count_mail_search_hits(*s, "eingetroffen",
                                                         store::Suchbereich::alles(), {});
            EXPECT_TRUE(n) << n.error().text();
            return n ? *n : -1;
        };
        auto rest = store::store_volltext_anwenden(*s, 1, false);
        ASSERT_TRUE(rest) << rest.error().text();
        ASSERT_GT(*rest, store::kVolltextNachziehenHoechstens);
        EXPECT_EQ(gefunden(), 1);
        for (auto r = rest; r && *r > 0;) r = store::store_volltext_anwenden(*s, 1'000, true);
        EXPECT_EQ(gefunden(), 1);
        EXPECT_EQ(store::test::zahl(*s, "SELECT count(*) FROM volltext_notizen"), 0);
    }
}

}  // namespace
}  // namespace kelvo::sync
