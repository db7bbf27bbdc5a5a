/*
 * Runs the queue against a test store, an in-memory or on-disk index and a local test server for
 * the embedding endpoint. Most tests enqueue rows, run one or more batches and compare the whole
 * report, then look into the queue table and the index for what was kept. In the reports the
 * numbers stand for embedded, to be retried, given up and still open, in that order. State in
 * `rest_` carries over between calls of one test, so the order of batches, saves and deletes
 * inside a test matters.
 */
#include "search/embed_queue.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::search {
namespace {

using namespace std::chrono_literals;
namespace st = store::test;

// Small width shared by the index, the test server and the hand-made vectors; only the test of a
// refused width departs from it.
constexpr std::size_t breite = 4;

Suchindex index_im_speicher() {
    Vektoreinstellungen e;
    e.breite = breite;
    auto index = suchindex_anlegen(e);
    EXPECT_TRUE(index.has_value());
    return std::move(*index);
}

// Enqueues a text under "account/id" and takes the account from the part before the slash. The
// attempt count is written by SQL afterwards, so a test can start just below the limit without
// failing several times. A failed ASSERT leaves only this helper, not the calling test.
void einreihen(store::Store& s, const std::string& key, const std::string& text, std::int64_t zeit,
               std::uint32_t versuche = 0) {
    ASSERT_TRUE(store::store_enqueue_embedding(s, key, key.substr(0, key.find('/')), text, zeit));
    if (versuche > 0) {
        st::sql(s, "UPDATE embed_queue SET attempts = " + std::to_string(versuche) +
                       " WHERE doc_key = '" + key + "'");
    }
}

// A row without a recorded failure answers the text "NULL", which the tests compare with to show
// that no failure was written.
std::string letzter_fehler(store::Store& s, const std::string& key) {
    return st::text(s, "SELECT last_error FROM embed_queue WHERE doc_key = '" + key + "'");
}

std::int64_t versuche(store::Store& s, const std::string& key) {
    return st::zahl(s, "SELECT attempts FROM embed_queue WHERE doc_key = '" + key + "'");
}

// Each test gets its own store, index, held rows and server, so nothing queued or embedded in one
// test reaches another.
class EmbedQueueTest : public ::testing::Test {
  protected:
    // The adapter refers to `platz` instead of copying it, so `platz` must outlive it. In return
    // the tests can read the counters of that same object after a run.
    Einbettadapter adapter_fuer(agent::EinbettPlatz& platz) {
        return [&platz](std::span<const std::string> texte) {
            return agent::embeddings_request(platz, texte);
        };
    }

    store::Store store_ = st::speicher_mit_konten();
    Suchindex index_ = index_im_speicher();
    Einbettrest rest_;
    agent::EinbettTestserver server_{breite};
    // Declared after `server_` because it needs the server's base address; members are built in
    // the order of their declaration.
    agent::EinbettPlatz platz_{agent::einbetter_neu(server_.basis(), "test", std::nullopt, 45s),
                               breite};
};

TEST_F(EmbedQueueTest, EmptyQueueAnswersZeroWithoutACall) {
    auto bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 64, rest_);
    ASSERT_TRUE(bericht.has_value()) << bericht.error().text();
    EXPECT_EQ(*bericht, EinbettBericht{});
    // With no batch to embed the worker returns before it calls the adapter, so the server sees no
    // request.
    EXPECT_TRUE(server_.anfragen().empty());
}

TEST_F(EmbedQueueTest, EmbedsTheOldestBatchAndCommits) {
    // Enqueued out of order on purpose: the batch has to follow the times 10, 20, 30 and not the
    // order of insertion.
    einreihen(store_, "a/3", "drei", 30);
    einreihen(store_, "a/1", "eins", 10);
    einreihen(store_, "a/2", "zwei", 20);
    // A document waiting in the writer becomes visible with the step's commit.
    Suchdokument d;
    d.key = "a/1";
    d.account = "a";
    d.subject = "eins";
    ASSERT_TRUE(suchindex_dokument_setzen(index_, d));
    // The document is set but not committed, so it does not count yet. It counts as 1 below only
    // because the batch committed the index.
    ASSERT_EQ(suchindex_dokumentanzahl(index_), 0u);

    auto bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 2, rest_);
    ASSERT_TRUE(bericht.has_value()) << bericht.error().text();
    // All three rows are still in the table, since nothing was saved. Two of them are held in
    // `rest_`, which leaves 3 - 2 = 1 open.
    EXPECT_EQ(*bericht, (EinbettBericht{2, 0, 0, 1}));
    EXPECT_TRUE(suchindex_hat_vektor(index_, "a/1"));
    EXPECT_TRUE(suchindex_hat_vektor(index_, "a/2"));
    EXPECT_FALSE(suchindex_hat_vektor(index_, "a/3"));
    EXPECT_EQ(suchindex_dokumentanzahl(index_), 1u);
    EXPECT_EQ(platz_.token.load(), 6u);
    // Both texts went out in a single request.
    EXPECT_EQ(platz_.aufrufe.load(), 1u);

    // Searching with the server's own vector for "zwei" must find a/2 first, which shows that the
    // answers were not assigned to the wrong entries.
    auto treffer =
        suchindex_vektorsuche(index_, agent::EinbettTestserver::vektor_fuer("zwei", breite), 1);
    ASSERT_TRUE(treffer.has_value());
    ASSERT_EQ(treffer->size(), 1u);
    EXPECT_EQ((*treffer)[0].first, "a/2");

    // The same `rest_` makes this batch start behind a/2, so it takes a/3 alone and not the two
    // held rows again.
    auto rest = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 2, rest_);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, (EinbettBericht{1, 0, 0, 0}));
}

// A batch embedded while the core was let go: what changed in the queue
// meanwhile keeps no vector of the old text, and a success or a failure
// reaches only the rows still queued as they were taken. Dropped, its rows
// are the next batch again.
TEST_F(EmbedQueueTest, BatchTakenEarlierStoresOnlyWhatIsStillQueued) {
    for (const bool gelingt : {true, false}) {
        SCOPED_TRACE(gelingt ? "Vektoren" : "Fehler");
        // Each pass starts with a new store, index and `rest_`; otherwise the second would find
        // vectors and held rows of the first.
        store_ = st::speicher_mit_konten();
        index_ = index_im_speicher();
        rest_ = {};
        for (int i = 1; i <= 4; ++i)
            einreihen(store_, "a/" + std::to_string(i), "text " + std::to_string(i), i * 10);
        EinbettBericht leer;
        auto abruf = embed_queue_abruf_nehmen(store_, index_, 3, rest_, leer);
        ASSERT_TRUE(abruf.has_value()) << abruf.error().text();
        ASSERT_TRUE(abruf->has_value());
        // Three of the four rows are taken, oldest first; a/4 stays behind and counts as open
        // later.
        ASSERT_EQ((*abruf)->texte, (std::vector<std::string>{"text 1", "text 2", "text 3"}));
        const Einbettergebnis vektoren =
            gelingt ? adapter_fuer(platz_)((*abruf)->texte)
                    : Einbettergebnis(std::unexpected(
                          agent::EmbedderError{agent::EmbedderError::Kind::Unreachable, "weg"}));
        ASSERT_EQ(vektoren.has_value(), gelingt);

        // Meanwhile: the first mail went, the second was queued with a new text.
        ASSERT_TRUE(store::store_delete_embed_queue_entry(store_, "a/1"));
        // Queued again with the time 50 in place of 20. The differing time is what tells the
        // storing step that the vector for "text 2" no longer fits.
        einreihen(store_, "a/2", "neu", 50);

        auto bericht = embed_queue_abruf_ablegen(store_, index_, rest_, **abruf, vektoren);
        ASSERT_TRUE(bericht.has_value()) << bericht.error().text();
        // After the deletion three rows remain. On success a/3 is held, so 3 - 1 = 2 are open; on
        // failure nothing is held and all 3 are, with a/3 counted for a retry after its first
        // attempt.
        EXPECT_EQ(*bericht, gelingt ? (EinbettBericht{1, 0, 0, 2}) : (EinbettBericht{0, 1, 0, 3}));
        EXPECT_FALSE(suchindex_hat_vektor(index_, "a/1"));
        EXPECT_FALSE(suchindex_hat_vektor(index_, "a/2"));
        EXPECT_EQ(suchindex_hat_vektor(index_, "a/3"), gelingt);
        // The failure of the old batch must not be charged to the newly queued text, so its
        // attempts and its error stay untouched.
        EXPECT_EQ(versuche(store_, "a/2"), 0);
        EXPECT_EQ(letzter_fehler(store_, "a/2"), "NULL");
        EXPECT_EQ(versuche(store_, "a/3"), gelingt ? 0 : 1);
    }

    // Dropped: the same rows come again.
    store_ = st::speicher_mit_konten();
    rest_ = {};
    for (int i = 1; i <= 4; ++i)
        einreihen(store_, "a/" + std::to_string(i), "text " + std::to_string(i), i * 10);
    EinbettBericht leer;
    auto erster = embed_queue_abruf_nehmen(store_, index_, 3, rest_, leer);
    ASSERT_TRUE(erster.has_value() && erster->has_value());
    // No later batch was taken, so the cursor still points at this batch's last row and goes back
    // to the head.
    embed_queue_abruf_verwerfen(rest_, **erster);
    auto wieder = embed_queue_abruf_nehmen(store_, index_, 3, rest_, leer);
    ASSERT_TRUE(wieder.has_value() && wieder->has_value());
    // Taking a batch moves the texts out of the entries in memory only; the rows in the store keep
    // theirs and give the same texts again.
    EXPECT_EQ((*wieder)->texte, (*erster)->texte);
}

// A storing that gives way to a waiting command sets one vector at least,
// then stops; the next call goes on where it stopped (a mail removed in
// between is left out), and every row stays queued until its save.
TEST_F(EmbedQueueTest, StoringGivesWayAndGoesOnWhereItStopped) {
    for (int i = 1; i <= 5; ++i)
        einreihen(store_, "a/" + std::to_string(i), "text " + std::to_string(i), i * 10);
    EinbettBericht leer;
    auto abruf = embed_queue_abruf_nehmen(store_, index_, 5, rest_, leer);
    ASSERT_TRUE(abruf.has_value() && abruf->has_value());
    const Einbettergebnis vektoren = adapter_fuer(platz_)((*abruf)->texte);
    ASSERT_TRUE(vektoren.has_value());
    // Asks to give way every time, so each call should store the least it can: one vector.
    const auto immer = [] { return true; };

    auto erst = embed_queue_abruf_ablegen(store_, index_, rest_, **abruf, vektoren, immer);
    ASSERT_TRUE(erst.has_value()) << erst.error().text();
    // `abgeben` is asked only once a vector was set, so a/1 gets through and the loop stops before
    // a/2. Five rows less one held leaves 4 open.
    EXPECT_EQ(*erst, (EinbettBericht{1, 0, 0, 4}));
    EXPECT_EQ((*abruf)->abgelegt, 1u);
    EXPECT_TRUE(suchindex_hat_vektor(index_, "a/1"));
    EXPECT_FALSE(suchindex_hat_vektor(index_, "a/2"));

    // The position carried in the batch is 1, so this call begins with a/2, while its report
    // counts from zero again.
    auto zweit = embed_queue_abruf_ablegen(store_, index_, rest_, **abruf, vektoren, immer);
    ASSERT_TRUE(zweit.has_value()) << zweit.error().text();
    EXPECT_EQ(zweit->eingebettet, 1u);
    EXPECT_EQ((*abruf)->abgelegt, 2u);

    ASSERT_TRUE(store::store_delete_embed_queue_entry(store_, "a/4"));
    auto rest = embed_queue_abruf_ablegen(store_, index_, rest_, **abruf, vektoren);
    ASSERT_TRUE(rest.has_value()) << rest.error().text();
    // From position 2 on, a/3 and a/5 are stored and the deleted a/4 is passed over without
    // counting as a failure. Four rows are left and all four are held, so none is open.
    EXPECT_EQ(*rest, (EinbettBericht{2, 0, 0, 0}));
    EXPECT_EQ((*abruf)->abgelegt, 5u);
    for (const char* key : {"a/1", "a/2", "a/3", "a/5"})
        EXPECT_TRUE(suchindex_hat_vektor(index_, key)) << key;
    EXPECT_FALSE(suchindex_hat_vektor(index_, "a/4"));
    EXPECT_EQ(rest_.ungesichert.size(), 4u);
    // No save has happened, so setting the vectors alone deleted no row.
    EXPECT_EQ(st::zahl(store_, "SELECT count(*) FROM embed_queue"), 4);
}

// Saved rows deleted a few at a time: those still waiting for their delete
// count as neither open nor embedded again, the rows of vectors set after the
// save stay, and the next batch starts at the queue's head only once none is
// held and none after it waits.
TEST_F(EmbedQueueTest, SavedRowsGoInPieces) {
    for (int i = 0; i < 5; ++i)
        einreihen(store_, "a/" + std::to_string(i), "text " + std::to_string(i), i);
    const auto zeilen = [&] { return st::zahl(store_, "SELECT count(*) FROM embed_queue"); };
    // Takes a/0 to a/3 and leaves a/4, the newest, for a later batch.
    auto bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 4, rest_);
    ASSERT_TRUE(bericht) << bericht.error().text();
    ASSERT_EQ(bericht->eingebettet, 4u);
    // Before the save nothing goes.
    auto weg = embed_queue_gesichert(store_, index_, rest_, 2);
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(*weg, 0);
    EXPECT_EQ(rest_.ungesichert.size(), 4u);
    // After this save the index reports a newer state, which covers the four vectors set so far.
    ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index_, true));

    // All four rows move to `zu_loeschen`, but only two may be deleted at once. Three rows remain
    // in the table, two of them held, so one is open.
    weg = embed_queue_gesichert(store_, index_, rest_, 2);
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(*weg, 2);
    EXPECT_EQ(rest_.zu_loeschen.size(), 2u);
    EXPECT_TRUE(rest_.nach.has_value());
    EXPECT_EQ(zeilen(), 3);
    auto offen = embed_queue_offen(store_, rest_);
    ASSERT_TRUE(offen);
    EXPECT_EQ(*offen, 1u);

    // The next batch takes what is open, not the rows still to be deleted.
    bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 4, rest_);
    ASSERT_TRUE(bericht) << bericht.error().text();
    EXPECT_EQ(bericht->eingebettet, 1u);
    EXPECT_EQ(rest_.ungesichert.size(), 1u);

    // There was no new save, so the unsaved rows are not looked through again; the call only
    // deletes the two left from before.
    weg = embed_queue_gesichert(store_, index_, rest_, 2);
    ASSERT_TRUE(weg);
    EXPECT_EQ(*weg, 2);
    EXPECT_TRUE(rest_.zu_loeschen.empty());
    // The vector set after the save keeps its row, and it is not taken again.
    EXPECT_EQ(rest_.ungesichert.size(), 1u);
    EXPECT_EQ(zeilen(), 1);
    EXPECT_TRUE(rest_.nach.has_value());
    // Nothing waits behind a/4 and a/4 itself is held, so the cursor stays. If it went back to the
    // head here, a/4 would be embedded a second time. One row less one held gives 0 open.
    bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 4, rest_);
    ASSERT_TRUE(bericht) << bericht.error().text();
    EXPECT_EQ(*bericht, (EinbettBericht{0, 0, 0, 0}));
    EXPECT_TRUE(rest_.nach.has_value());

    ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index_, true));
    // The second save covers a/4, so its row can go. Without a limit argument all saved rows are
    // deleted at once.
    weg = embed_queue_gesichert(store_, index_, rest_);
    ASSERT_TRUE(weg);
    EXPECT_EQ(*weg, 1);
    EXPECT_EQ(zeilen(), 0);
    // Five rows cost two requests, four texts and then one, so no held row was sent again.
    EXPECT_EQ(server_.anfragen().size(), 2u);
}

TEST_F(EmbedQueueTest, AdapterWithTooFewVectorsStoresNothing) {
    einreihen(store_, "a/1", "eins", 1);
    einreihen(store_, "a/2", "zwei", 2);
    // Starts with four failures, so the failure below is its fifth and reaches the limit.
    einreihen(store_, "a/3", "drei", 3, 4);
    // Answers two vectors whatever it is asked, bypassing the client and its own check, so the
    // worker's comparison of the two counts is what gets tested.
    const Einbettadapter zwei_vektoren = [](std::span<const std::string>) {
        return std::expected<std::vector<std::vector<float>>, agent::EmbedderError>(
            std::vector<std::vector<float>>(2, std::vector<float>(breite, 1.0f)));
    };
    auto bericht = embed_queue_abarbeiten(store_, index_, zwei_vektoren, 64, rest_);
    ASSERT_TRUE(bericht.has_value());
    // The entry on its fifth failure is given up; the others are worth another try.
    EXPECT_EQ(*bericht, (EinbettBericht{0, 2, 1, 3}));
    // The whole batch is refused, not just the entry that lacks a vector: nothing tells which
    // texts the two vectors belong to.
    for (const char* key : {"a/1", "a/2", "a/3"}) {
        EXPECT_EQ(letzter_fehler(store_, key), "Modell lieferte 2 Vektoren für 3 Texte") << key;
    }
    EXPECT_EQ(versuche(store_, "a/3"), 5);
    EXPECT_EQ(suchindex_vektoranzahl(index_), 0u);
}

TEST_F(EmbedQueueTest, EndpointWithTooFewVectorsStoresNothing) {
    einreihen(store_, "a/1", "eins", 1);
    einreihen(store_, "a/2", "zwei", 2);
    einreihen(store_, "a/3", "drei", 3);
    // Here the wrong number comes from the server and passes through the client, unlike in the
    // test before.
    server_.antworten(agent::EinbettTestserver::zu_wenige(breite, 1));
    auto bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz_), 64, rest_);
    ASSERT_TRUE(bericht.has_value());
    // The client refuses the answer itself: a reported error, not worth a retry.
    EXPECT_EQ(*bericht, (EinbettBericht{0, 0, 3, 3}));
    for (const char* key : {"a/1", "a/2", "a/3"}) {
        EXPECT_EQ(
            letzter_fehler(store_, key),
            "Modell meldet einen Fehler: Antwort des Modells unlesbar: 2 Vektoren für 3 Texte")
            << key;
        EXPECT_EQ(versuche(store_, key), 1) << key;
    }
    EXPECT_EQ(suchindex_vektoranzahl(index_), 0u);
    // An answer the client refused does not raise its count of calls.
    EXPECT_EQ(platz_.aufrufe.load(), 0u);
}

TEST_F(EmbedQueueTest, VectorOfTheWrongWidthIsRefusedPerEntry) {
    // The server and the client agree on a width of 6, so the answer passes the client, and it is
    // the index with its width of 4 that refuses each vector.
    agent::EinbettTestserver breiter{breite + 2};
    agent::EinbettPlatz platz(agent::einbetter_neu(breiter.basis(), "test", std::nullopt, 45s),
                              breite + 2);
    einreihen(store_, "a/1", "eins", 1);
    einreihen(store_, "a/2", "zwei", 2);
    auto bericht = embed_queue_abarbeiten(store_, index_, adapter_fuer(platz), 64, rest_);
    ASSERT_TRUE(bericht.has_value());
    // The number of vectors is right, so both entries reach the index. Each refusal counts as
    // given up at the first attempt, yet both rows remain and count as open.
    EXPECT_EQ(*bericht, (EinbettBericht{0, 0, 2, 2}));
    EXPECT_EQ(letzter_fehler(store_, "a/1"), "Falsche Vektorlänge: erwartet 4, bekommen 6");
    EXPECT_EQ(suchindex_vektoranzahl(index_), 0u);
}

TEST_F(EmbedQueueTest, FailuresOfTheEndpointByKind) {
    int freier_port = 0;
    {
        // Exists only to obtain a port; the server is gone at the end of this block, before the
        // port is used as one where nobody answers.
        platform::HttpTestserver weg;
        freier_port = weg.port();
    }
    const std::string unerreichbar = "http://127.0.0.1:" + std::to_string(freier_port) + "/v1";
    struct Fall {
        const char* name;
        std::optional<agent::EinbettTestserver::Antwort> antwort;  // none: nobody listens
        const char* fehler_beginnt;
        // Counted as erneut, else aufgegeben, for entries with 0, 3 and 4 attempts before.
        std::array<bool, 3> erneut;
    };
    const Fall faelle[] = {
        {"unerreichbar", std::nullopt, "Modell nicht erreichbar: ", {true, true, false}},
        {"status_503",
         agent::EinbettTestserver::mit_status(503, "voll"),
         "Modell nicht erreichbar: Modell meldet einen Fehler (503): voll",
         {true, true, false}},
        {"status_429",
         agent::EinbettTestserver::mit_status(429, "langsam"),
         "Modell nicht erreichbar: Modell meldet einen Fehler (429): langsam",
         {true, true, false}},
        {"status_400",
         agent::EinbettTestserver::mit_status(400, "kaputt"),
         "Modell meldet einen Fehler (400): kaputt",
         {false, false, false}},
    };
    // Each case has its own store, client and `rest`. The index is shared, which works because no
    // case sets a vector.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        store::Store s = st::speicher_mit_konten();
        einreihen(s, "a/0", "null", 1, 0);
        einreihen(s, "a/3", "drei", 2, 3);
        einreihen(s, "a/4", "vier", 3, 4);
        // Already at the limit of 5, so it is not part of the batch, but it still counts as open.
        einreihen(s, "a/5", "fünf", 4, 5);
        if (f.antwort) server_.antworten(*f.antwort);
        agent::EinbettPlatz platz(agent::einbetter_neu(f.antwort ? server_.basis() : unerreichbar,
                                                       "t", std::nullopt, 45s),
                                  breite);

        Einbettrest rest;
        auto bericht = embed_queue_abarbeiten(s, index_, adapter_fuer(platz), 64, rest);
        ASSERT_TRUE(bericht.has_value());
        // Adds up the flags: {true, true, false} gives 2, so the report expects 2 to retry and 3 -
        // 2 = 1 given up. For the status 400 it is 0 and 3. Four rows stay open in each case.
        const auto erneut = static_cast<std::uint64_t>(f.erneut[0] + f.erneut[1] + f.erneut[2]);
        EXPECT_EQ(*bericht, (EinbettBericht{0, erneut, 3 - erneut, 4}));
        for (const char* key : {"a/0", "a/3", "a/4"}) {
            const std::string fehler = letzter_fehler(s, key);
            EXPECT_TRUE(fehler.starts_with(f.fehler_beginnt)) << key << ": " << fehler;
            // No prefix is said twice.
            EXPECT_EQ(fehler.find("Modell nicht erreichbar: Modell nicht erreichbar"),
                      std::string::npos);
        }
        EXPECT_EQ(versuche(s, "a/4"), 5);
        // An entry at the limit is never taken again, yet stays in the queue.
        EXPECT_EQ(letzter_fehler(s, "a/5"), "NULL");
        // The cursor stands behind a/4, and only a/5 lies after it, which is at the limit. This
        // round therefore takes nothing, sends the cursor back to the head and just counts what is
        // left.
        auto naechster = embed_queue_abarbeiten(s, index_, adapter_fuer(platz), 64, rest);
        ASSERT_TRUE(naechster.has_value());
        EXPECT_EQ(naechster->offen, 4u);
        EXPECT_EQ(versuche(s, "a/4"), 5);
        EXPECT_EQ(versuche(s, "a/5"), 5);
    }
}

TEST_F(EmbedQueueTest, FillSkipsWhatNeedsNoVector) {
    // Stores a mail with the given time, folder and subject; the times decide which mails are
    // among the newest.
    const auto speichern = [&](std::string id, std::int64_t zeit, std::string folder,
                               std::string betreff) {
        auto m = st::nachricht(std::move(id), zeit, std::move(folder));
        m.subject = std::move(betreff);
        ASSERT_TRUE(store::store_upsert_message(store_, m));
    };
    speichern("abwesend", 600, "inbox", "Automatische Antwort: Urlaub");
    speichern("spam", 500, "junk", "Gewinn");
    speichern("hat-vektor", 400, "inbox", "Schon da");
    speichern("wartet", 300, "inbox", "Wartet schon");
    speichern("neu", 200, "inbox", "Angebot");
    speichern("zu-alt", 100, "inbox", "Jenseits der Grenze");
    einreihen(store_, "a/wartet", "alter Text", 1);
    ASSERT_TRUE(suchindex_vektor_setzen(index_, "a/hat-vektor", std::vector<float>(breite, 1.0f)));

    // The limit of 5 leaves out the sixth and oldest mail. Of the five read, one falls away by its
    // folder, one by its vector, one by its waiting row and one by its subject, so only "neu" is
    // queued.
    auto anzahl = embed_queue_befuellen(store_, index_, "a", 5, 777, {"junk"});
    ASSERT_TRUE(anzahl.has_value()) << anzahl.error().text();
    EXPECT_EQ(*anzahl, 1u);
    // The automatic mail is never queued.
    EXPECT_EQ(st::zahl(store_, "SELECT count(*) FROM embed_queue"), 2);
    EXPECT_EQ(st::zahl(store_, "SELECT count(*) FROM embed_queue WHERE doc_key='a/abwesend'"), 0);
    // The waiting row keeps the text it was queued with, though the stored mail reads differently:
    // filling does not refresh rows.
    EXPECT_EQ(st::text(store_, "SELECT text FROM embed_queue WHERE doc_key='a/wartet'"),
              "alter Text");
    // The text to embed is the subject, a line break and the body.
    EXPECT_EQ(st::text(store_, "SELECT text FROM embed_queue WHERE doc_key='a/neu'"),
              "Angebot\nText von neu");
    EXPECT_EQ(st::zahl(store_, "SELECT enqueued_at FROM embed_queue WHERE doc_key='a/neu'"), 777);
}

TEST_F(EmbedQueueTest, FillCutsTheTextAtTwoThousandCharacters) {
    auto m = st::nachricht("lang", 1);
    m.subject = "Lang";
    m.body_text = std::string(3000, 'x');
    ASSERT_TRUE(store::store_upsert_message(store_, m));
    ASSERT_TRUE(embed_queue_befuellen(store_, index_, "a", 10, 1, {}));
    // The limit applies to subject and body together: the body alone has 3000 characters, and the
    // whole text ends up at 2000.
    EXPECT_EQ(st::zahl(store_, "SELECT length(text) FROM embed_queue WHERE doc_key='a/lang'"),
              2000);
}

TEST_F(EmbedQueueTest, CleanUpRunsOnce) {
    einreihen(store_, "a/1", "Automatische Antwort: Urlaub\nBin weg", 1);
    // The phrase stands in the second line only. The clean-up looks at the first line, so this row
    // has to stay.
    einreihen(store_, "a/2", "Angebot\nAutomatische Antwort: im Text", 2);
    // Belongs to another account and bears a different kind of automatic subject; the clean-up
    // covers the whole queue, not one account.
    einreihen(store_, "b/3", "Undeliverable: Ihre Nachricht\n", 3);
    auto erst = embed_queue_autoantworten_entfernen(store_);
    ASSERT_TRUE(erst.has_value()) << erst.error().text();
    EXPECT_EQ(*erst, 2u);
    EXPECT_EQ(st::zahl(store_, "SELECT count(*) FROM embed_queue"), 1);
    EXPECT_EQ(st::text(store_, "SELECT value FROM meta WHERE key='embed_autoantwort_geputzt'"),
              "2");

    // Queued after the marker was set. The next call answers 0 and leaves it alone, because the
    // marker alone decides whether the queue is walked.
    einreihen(store_, "a/4", "Out of Office: zurück am Montag", 4);
    auto dann = embed_queue_autoantworten_entfernen(store_);
    ASSERT_TRUE(dann.has_value());
    EXPECT_EQ(*dann, 0u);
    EXPECT_EQ(st::zahl(store_, "SELECT count(*) FROM embed_queue"), 2);

    // A store cleaned while the sync still queued automatic mails is cleaned once more.
    ASSERT_TRUE(store::store_set_meta(store_, "embed_autoantwort_geputzt", "1"));
    auto wieder = embed_queue_autoantworten_entfernen(store_);
    ASSERT_TRUE(wieder.has_value()) << wieder.error().text();
    // The old marker value "1" does not match the current one, so the queue is walked again. It
    // removes a/4 and leaves a/2.
    EXPECT_EQ(*wieder, 1u);
    EXPECT_EQ(st::zahl(store_, "SELECT count(*) FROM embed_queue"), 1);
}

// A crash between the two renames of a save leaves a key map one save
// behind the vector file. At the next start the vector part is rebuilt from
// the queue, and search by meaning answers as before.
TEST_F(EmbedQueueTest, VectorFilesOfTwoSavesAreEmbeddedAgain) {
    platform::test::Testordner ordner;
    Vektoreinstellungen e;
    e.breite = breite;
    const auto oeffnen = [&] {
        auto index = suchindex_am_ordner_oeffnen(ordner.pfad(), e);
        EXPECT_TRUE(index.has_value()) << index.error().text();
        return std::move(*index);
    };
    // A full round of filling, embedding, saving and deleting. The save must come before
    // `embed_queue_gesichert`, which lets go only of rows whose vectors are covered by a save.
    // `rest` is new each time, as nothing is held any more once a round is done.
    const auto einbetten = [&](Suchindex& index) {
        ASSERT_TRUE(embed_queue_befuellen(store_, index, "a", 100, 1, {}));
        Einbettrest rest;
        auto bericht = embed_queue_abarbeiten(store_, index, adapter_fuer(platz_), 64, rest);
        ASSERT_TRUE(bericht) << bericht.error().text();
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        ASSERT_TRUE(embed_queue_gesichert(store_, index, rest));
    };
    const auto speichern = [&](std::string id, std::string betreff) {
        auto m = st::nachricht(std::move(id), 100);
        m.subject = std::move(betreff);
        ASSERT_TRUE(store::store_upsert_message(store_, m));
    };
    speichern("rechnung", "Rechnung März");
    speichern("termin", "Termin am Montag");
    speichern("angebot", "Angebot Druckerpapier");
    // Embedded once up front, so the searches before and after the damage use the very same vector
    // and their results can be compared.
    const auto anfrage = agent::embeddings_request(platz_, std::vector<std::string>{"Rechnung"});
    ASSERT_TRUE(anfrage) << anfrage.error().text();
    // Answers the keys in the order of the hits. The limit of 10 is above the six mails stored, so
    // the full ranking is compared and not just its top.
    const auto treffer = [&](Suchindex& index) {
        auto t = suchindex_vektorsuche(index, anfrage->front(), 10);
        EXPECT_TRUE(t);
        std::vector<std::string> keys;
        for (const auto& [key, score] : *t) keys.push_back(key);
        return keys;
    };

    std::vector<std::string> vorher;
    {
        // The index lives only in this block, so it is closed before the files are exchanged
        // beneath it.
        auto index = oeffnen();
        einbetten(index);
        // Keeps the key map of the first save, three mails, before the second save replaces it.
        std::filesystem::copy_file(ordner / "vektoren.schluessel.json", ordner / "alt.json");
        // As many new ones as the file holds: the second save writes both files anew.
        speichern("mahnung", "Mahnung zur Rechnung");
        speichern("zahlung", "Zahlung der Rechnung");
        speichern("gutschrift", "Gutschrift zum Angebot");
        einbetten(index);
        vorher = treffer(index);
        ASSERT_EQ(vorher.size(), 6u);
    }
    // The vector file of the second save, the key map of the first.
    std::filesystem::rename(ordner / "alt.json", ordner / "vektoren.schluessel.json");

    // Has to start before the index is opened, or a message written during the opening would be
    // missed.
    testing::internal::CaptureStderr();
    auto index = oeffnen();
    // The load state waits for the files, read after the opening.
    EXPECT_EQ(suchindex_ladestand(index).name(), "verworfen");
    // Taken only after the load state was asked for, so that a message written while the files are
    // read is included.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(vektoren_unpassend), std::string::npos);
    // The vector part was discarded and the earlier rows were deleted after their saves, so
    // filling finds neither a vector nor a waiting row for the six mails and queues them all.
    einbetten(index);
    EXPECT_EQ(treffer(index), vorher);
    EXPECT_EQ(suchindex_vektoranzahl(index), 6u);
}

// Only the half named by `kind` shows up in the text, with its prefix in front; the other half is
// left empty in both cases.
TEST(QueueFehler, DisplayTexts) {
    EXPECT_EQ(queuefehler_text({QueueError::Kind::Store, store::StoreError::db("voll"), {}}),
              "Speicher: Datenbankfehler: voll");
    EXPECT_EQ(queuefehler_text({QueueError::Kind::Index, {}, SearchError::dimension(4, 6)}),
              "Index: Falsche Vektorlänge: erwartet 4, bekommen 6");
}

}  // namespace
}  // namespace kelvo::search
