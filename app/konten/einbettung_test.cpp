// The embedding drain after sync_now: the pass answers with the queue still
// full, the drain empties it batch by batch on the runtime's timer, and the
// next pass reports what the drain embedded; `status` sees its figures live.
// On disk the drain's commits and vector saves run after each hold of the core.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "agent/einbett_testserver.hpp"
#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/einzelordner.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/konten/konten.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zitat.hpp"
#include "platform/testdata/testordner.hpp"
#include "search/embed_queue.hpp"
#include "search/nachtrag.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

std::shared_ptr<sync::test::TestPostfach> postfach_mit_150_mails() {
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    sync::test::standardordner_anlegen(*postfach);
    for (int i = 0; i < 150; ++i) postfach->ablegen(sync::test::post("m" + std::to_string(i)));
    return postfach;
}

TEST(Einbettungsnachlauf, LeertDieWarteschlangeNachDerAntwort) {
    for (const bool platte : {false, true}) {
        SCOPED_TRACE(platte ? "auf Platte" : "im Speicher");
        platform::test::Testordner ordner;
        Kern kern = test::kern_mit(postfach_mit_150_mails());
        if (platte) kern.index = test::index_auf_platte(ordner / "index");
        Betrieb b = test::betrieb_mit(std::move(kern));
        core::Laufzeit laufzeit(2);
        // Read under the core, as the drain writes under it.
        const auto zahlen = [&] {
            auto k = b.kern->sperren();
            if (!k) return std::pair<std::int64_t, std::size_t>{-1, 0};
            return std::pair{
                store::test::zahl((**k).api.haupt.speicher, "SELECT count(*) FROM embed_queue"),
                static_cast<std::size_t>(search::suchindex_vektoranzahl((**k).api.index))};
        };

        auto r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->upserted, 150u);
        EXPECT_EQ(r->embedded, 0u);
        EXPECT_EQ(r->embedBacklog, 150u);

        core::test::abwarten_bis([&] { return zahlen().first == 0; }, "die leere Warteschlange");
        EXPECT_EQ(zahlen(), (std::pair<std::int64_t, std::size_t>{0, 150}));
        {
            auto k = b.kern->sperren();
            ASSERT_TRUE(k);
            // The rows went only once their vectors were written.
            EXPECT_EQ(search::suchindex_ausstehend((**k).api.index), 0u);
            EXPECT_EQ(search::suchindex_vektorsicherungen((**k).api.index), platte ? 1u : 0u);
        }
        // The drain left its figures for a status taken while the core is busy.
        {
            auto gehalten = b.kern->sperren();
            StatusDto status;
            status.embedBacklog = 0;
            indexzahlen_einsetzen(*b.indexzahlen, status);
            EXPECT_EQ(status.indexedDocuments, 150u);
            EXPECT_EQ(status.indexedVectors, 150u);
            EXPECT_EQ(status.vectorStart, "neu");
            EXPECT_TRUE(status.semanticReady);
        }

        r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->upserted, 0u);
        EXPECT_EQ(r->embedded, 150u);
        EXPECT_EQ(r->embedBacklog, 0u);
        laufzeit.anhalten();
    }
}

// With an embedding endpoint the drain waits for its answer with the core let
// go: while the endpoint computes the first batch a command can take the
// core, and afterwards every mail has the endpoint's vector.
TEST(Einbettungsnachlauf, BefehlNimmtDenKernWaehrendDerEndpunktRechnet) {
    constexpr std::size_t breite = 8;
    agent::EinbettTestserver server(breite);
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern_griff;
    std::atomic<bool> erste{true};
    std::atomic<int> kern_frei{-1};
    server.antworten([&](const nlohmann::json& anfrage, httplib::Response& res) {
        // The command's attempt, made while the drain waits for this answer. Tried for a
        // while: the test's own look at the queue holds the core for moments too, and a
        // drain that held it while waiting would hold it until this answer goes.
        if (erste.exchange(false)) {
            const auto z =
                kern_griff->versuchen_bis(std::chrono::milliseconds(5), std::chrono::seconds(10));
            kern_frei = z && *z ? 1 : 0;
        }
        res.set_content(agent::EinbettTestserver::vektoren_fuer(anfrage, breite).dump(),
                        "application/json");
    });

    Kern kern = test::kern_mit(postfach_mit_150_mails());
    kern.index = test::index_im_speicher(breite);
    kern.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu(server.basis(), "einbett", std::nullopt, std::chrono::seconds(30)),
        breite);
    Betrieb b = test::betrieb_mit(std::move(kern));
    kern_griff = b.kern;
    core::Laufzeit laufzeit(2);

    auto r = sync_now(b, &laufzeit);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->embedBacklog, 150u);

    const auto offen = [&] {
        auto k = b.kern->sperren();
        return k ? store::test::zahl((**k).api.haupt.speicher, "SELECT count(*) FROM embed_queue")
                 : -1;
    };
    core::test::abwarten_bis([&] { return offen() == 0; }, "die leere Warteschlange");
    EXPECT_EQ(offen(), 0) << [&] {
        auto k = b.kern->sperren();
        return k ? store::test::text((**k).api.haupt.speicher,
                                     "SELECT coalesce(max(last_error), '') FROM embed_queue")
                 : std::string();
    }();
    EXPECT_EQ(kern_frei.load(), 1) << "der Kern war gehalten, während der Endpunkt rechnete";
    r = sync_now(b, &laufzeit);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->embedded, 150u);
    {
        auto k = b.kern->sperren();
        ASSERT_TRUE(k);
        const auto& index = (**k).api.index;
        EXPECT_EQ(search::suchindex_vektoranzahl(index), 150u);
        // The vector the endpoint gave the first text is stored.
        const auto anfragen = server.anfragen();
        ASSERT_FALSE(anfragen.empty());
        const auto text =
            nlohmann::json::parse(anfragen.front().body).at("input").at(0).get<std::string>();
        auto treffer = search::suchindex_vektorsuche(
            index, agent::EinbettTestserver::vektor_fuer(text, breite), 1);
        ASSERT_TRUE(treffer && treffer->size() == 1u);
        EXPECT_NEAR((*treffer)[0].second, 1.0f, 1e-4f);
    }
    laufzeit.anhalten();
}

// The ids the layer's file names, each with how many records of it its pieces hold.
std::map<std::uint64_t, int> schichteintraege(const std::filesystem::path& datei,
                                              std::size_t breite) {
    std::map<std::uint64_t, int> ids;
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return ids;
    const std::string bytes((std::istreambuf_iterator<char>(ein)), {});
    // The reader wants the bytes aligned as the mapped file is.
    std::vector<std::uint64_t> ausgerichtet((bytes.size() + 7) / 8);
    std::memcpy(ausgerichtet.data(), bytes.data(), bytes.size());
    auto r = search::nachtrag_lesen(
        {reinterpret_cast<const std::uint8_t*>(ausgerichtet.data()), bytes.size()}, breite,
        [&](const search::Nachtragseintrag& e) { ++ids[e.id]; });
    EXPECT_TRUE(r) << r.error();
    return ids;
}

// A kernel over an empty mailbox with the standard folders, its index on disk in `ordner`
// and the endpoint of `server` for embedding.
Kern kern_mit_endpunkt(const std::shared_ptr<sync::test::TestPostfach>& postfach,
                       const std::filesystem::path& ordner, const agent::EinbettTestserver& server,
                       std::size_t breite) {
    sync::test::standardordner_anlegen(*postfach);
    Kern kern = test::kern_mit(postfach);
    kern.index = test::index_auf_platte(ordner / "index", breite);
    kern.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu(server.basis(), "einbett", std::nullopt, std::chrono::seconds(30)),
        breite);
    return kern;
}

// The queue empty and every vector saved.
bool ruhig(Betrieb& b) {
    auto k = b.kern->sperren();
    if (!k) return false;
    auto& api = (**k).api;
    return store::test::zahl(api.haupt.speicher, "SELECT count(*) FROM embed_queue") == 0 &&
           search::suchindex_ausstehend(api.index) == 0;
}

// A long day in rounds: new mail arrives, its pass queues it and the drain
// embeds it at the endpoint, and while a batch is out there the next pass
// comes, saves the vectors stored so far and starts the drain again. Each
// text reaches the endpoint once, the queue is empty once its vectors are
// saved, and each piece of the layer holds only its save's changes (no id
// twice in the file).
TEST(Einbettungsnachlauf, VieleRundenBettenJedenTextEinmalEin) {
    constexpr std::size_t breite = 8;
    constexpr int runden = 6;
    constexpr int je_runde = 150;
    agent::EinbettTestserver server(breite);
    // The second request of a round waits at the gate until the test's second pass has run.
    std::mutex m;
    std::condition_variable cv;
    int anfragen = 0;
    int wartet_bei = -1;
    bool am_tor = false, offen = false;
    server.antworten([&](const nlohmann::json& anfrage, httplib::Response& res) {
        {
            std::unique_lock l(m);
            if (++anfragen == wartet_bei) {
                am_tor = true;
                cv.notify_all();
                cv.wait_for(l, std::chrono::seconds(30), [&] { return offen; });
                am_tor = offen = false;
            }
        }
        res.set_content(agent::EinbettTestserver::vektoren_fuer(anfrage, breite).dump(),
                        "application/json");
    });

    platform::test::Testordner ordner;
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    Kern kern = kern_mit_endpunkt(postfach, ordner.pfad(), server, breite);
    Betrieb b = test::betrieb_mit(std::move(kern));
    core::Laufzeit laufzeit(2);
    const auto zeilen = [&] {
        auto k = b.kern->sperren();
        return k ? store::test::zahl((**k).api.haupt.speicher, "SELECT count(*) FROM embed_queue")
                 : -1;
    };

    int mails = 0;
    const auto neue_post = [&](int anzahl) {
        for (int i = 0; i < anzahl; ++i)
            postfach->ablegen(sync::test::post("m" + std::to_string(mails++)));
    };
    for (int runde = 0; runde < runden; ++runde) {
        SCOPED_TRACE(runde);
        {
            std::lock_guard l(m);
            wartet_bei = anfragen + 2;
        }
        neue_post(je_runde);
        auto r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        {
            std::unique_lock l(m);
            core::test::abwarten(
                cv, l, [&] { return am_tor; }, "ein Stapel am Endpunkt");
        }
        // The next mail while a batch is out at the endpoint.
        neue_post(10);
        r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        {
            std::lock_guard l(m);
            offen = true;
            wartet_bei = -1;
            cv.notify_all();
        }
        core::test::abwarten_bis([&] { return ruhig(b); }, "die ruhige Einbettung");
        EXPECT_EQ(zeilen(), 0);
    }
    const auto texte = server.eingaben();
    EXPECT_EQ(texte.size(), static_cast<std::size_t>(mails));
    int doppelt = 0;
    for (const auto& [text, n] : texte) doppelt += n - 1;
    EXPECT_EQ(doppelt, 0) << "Texte mehrfach an den Endpunkt geschickt";
    {
        auto k = b.kern->sperren();
        ASSERT_TRUE(k);
        auto& api = (**k).api;
        EXPECT_EQ(search::suchindex_vektoranzahl(api.index), static_cast<std::size_t>(mails));
        EXPECT_EQ(*search::embed_queue_offen(api.haupt.speicher, api.haupt.einbettrest), 0u);
        EXPECT_TRUE(api.haupt.einbettrest.ungesichert.empty());
        EXPECT_TRUE(api.haupt.einbettrest.zu_loeschen.empty());
    }
    int wiederholt = 0;
    for (const auto& [id, n] :
         schichteintraege(ordner / "index" / search::nachtragsdatei_name, breite))
        wiederholt += n - 1;
    EXPECT_EQ(wiederholt, 0) << "die Schicht hält Vektoren mehrfach";
    laufzeit.anhalten();
}

// A long day of new mail in rounds, with what a day brings beside it: a mail moved to another
// folder (it comes back under a new key), a copy of a mail already embedded in another folder
// (a sent copy), two new mails of one text in the same batch, and a mail whose text changed.
// Each distinct text reaches the endpoint once; the moved mail and the copies carry the
// vector the endpoint gave their text.
TEST(Einbettungsnachlauf, JederTextGehtEinmalAnDenEndpunktAuchVerschobenUndDoppelt) {
    constexpr std::size_t breite = 8;
    constexpr int runden = 6;
    agent::EinbettTestserver server(breite);
    platform::test::Testordner ordner;
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    Kern kern = kern_mit_endpunkt(postfach, ordner.pfad(), server, breite);
    Betrieb b = test::betrieb_mit(std::move(kern));
    core::Laufzeit laufzeit(2);
    const auto text_von = [](const core::Message& m) {
        return core::einbettungstext_bauen(m.subject, m.body_text.value_or(""),
                                           search::einbett_textgrenze);
    };
    // Every mail in the mailbox now, by id, and the texts a day of them has.
    std::map<std::string, core::Message> liegt;
    std::set<std::string> texte_des_tages;
    const auto ablegen = [&](core::Message m) {
        texte_des_tages.insert(text_von(m));
        liegt[m.id] = m;
        postfach->ablegen(std::move(m));
    };
    const auto gleicher_text = [](const core::Message& von, std::string id, std::string ordner) {
        core::Message m = von;
        m.id = std::move(id);
        m.folder = std::move(ordner);
        m.thread = "t-" + m.id;
        return m;
    };
    int mails = 0;
    for (int runde = 0; runde < runden; ++runde) {
        SCOPED_TRACE(runde);
        const std::string r = std::to_string(runde);
        for (int i = 0; i < 20; ++i) ablegen(sync::test::post("m" + std::to_string(mails++)));
        auto zwilling = sync::test::post("z" + r + "a");
        ablegen(zwilling);
        ablegen(gleicher_text(zwilling, "z" + r + "b", "INBOX"));
        if (runde > 0) {
            // Mails of the round before, embedded by now.
            const auto& alt = liegt.at("m" + std::to_string(mails - 21));
            ablegen(gleicher_text(alt, "g" + r, "Gesendet"));
            const auto wandert = liegt.at("m" + std::to_string(mails - 22));
            ASSERT_TRUE(postfach->entfernen(wandert.id));
            liegt.erase(wandert.id);
            ablegen(gleicher_text(wandert, "v" + r, "Archiv"));
            const std::string geaendert = "m" + std::to_string(mails - 23);
            ASSERT_TRUE(postfach->aendern(geaendert, [&](core::Message& m) {
                m.body_text = "Neu gefasst in Runde " + r;
                texte_des_tages.insert(text_von(m));
                liegt[m.id] = m;
            }));
        }
        auto s = sync_now(b, &laufzeit);
        ASSERT_TRUE(s) << s.error();
        core::test::abwarten_bis([&] { return ruhig(b); }, "die ruhige Einbettung");
    }
    const auto gesendet = server.eingaben();
    EXPECT_EQ(gesendet.size(), texte_des_tages.size());
    for (const auto& [text, n] : gesendet) EXPECT_EQ(n, 1) << text;
    auto k = b.kern->sperren();
    ASSERT_TRUE(k);
    const auto& index = (**k).api.index;
    EXPECT_EQ(search::suchindex_vektoranzahl(index), liegt.size());
    for (const auto& [id, m] : liegt) {
        SCOPED_TRACE(id);
        EXPECT_EQ(search::suchindex_vektor_lesen(index, "a/" + id),
                  agent::EinbettTestserver::vektor_fuer(text_von(m), breite));
    }
    laufzeit.anhalten();
}

// A day of new mail through the watcher's looks alone (no pass, so no drain): each look embeds
// its mail in place and leaves the due save to be written once the core is let go, as the
// watcher does; the next look lets go of the rows that save covered. Each text reaches the
// endpoint once and the queue holds no more than the last look's rows, none after a look more.
TEST(Einbettungsnachlauf, BlickeDesWaechtersLassenGesicherteZeilenGehen) {
    constexpr std::size_t breite = 8;
    agent::EinbettTestserver server(breite);
    platform::test::Testordner ordner;
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    Kern kern = kern_mit_endpunkt(postfach, ordner.pfad(), server, breite);
    std::int64_t jetzt = core::jetzt_ms();
    ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt));
    const auto zeilen = [&] {
        return store::test::zahl(kern.haupt.speicher, "SELECT count(*) FROM embed_queue");
    };
    const auto blick = [&] {
        auto r = einzelordner_abgleichen(kern, "a", "INBOX", jetzt, {}, std::nullopt, false);
        EXPECT_TRUE(r) << r.error().text();
        // As the watcher: the due save, written after the core is let go.
        auto sicherung =
            vektorsicherung_wenn_faellig(kern, jetzt + vektoren_sichern_spaetestens_ms);
        EXPECT_TRUE(sicherung.ausfuehren());
        return r ? *r : 0;
    };
    int mails = 0;
    for (int runde = 0; runde < 6; ++runde) {
        SCOPED_TRACE(runde);
        for (int i = 0; i < 10; ++i)
            postfach->ablegen(sync::test::post("m" + std::to_string(mails++), "INBOX", jetzt));
        jetzt += 60'000;
        EXPECT_EQ(blick(), 10u);
        EXPECT_LE(zeilen(), 10);
    }
    jetzt += 60'000;
    EXPECT_EQ(blick(), 0u);
    EXPECT_EQ(zeilen(), 0);
    EXPECT_EQ(*search::embed_queue_offen(kern.haupt.speicher, kern.haupt.einbettrest), 0u);
    EXPECT_EQ(kern.haupt.einbettrest.gehalten(), 0u);
    const auto texte = server.eingaben();
    EXPECT_EQ(texte.size(), static_cast<std::size_t>(mails));
    for (const auto& [text, n] : texte) EXPECT_EQ(n, 1) << text;
}

}  // namespace
}  // namespace kelvo::app
