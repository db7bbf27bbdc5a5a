#include "app/mail/seitenbau.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <set>

#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/mailzeile.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/sqlite.hpp"

namespace kelvo::app {
namespace {

using store::test::nachricht;

constexpr int kEingang = 4'200;
constexpr int kArchiv = 800;

// A store file as the program has it: the reader's connection, a writer's, and the side
// readers. Times come in threes and the rest of a row's key differs within them, so pieces end
// inside runs of equal times.
struct Seitenbau_ : ::testing::Test {
    platform::test::Testordner ordner;
    store::Store schreiber = oeffnen();
    store::Store leser = oeffnen();
    std::shared_ptr<store::Nebenleser> neben = std::make_shared<store::Nebenleser>(
        [this] { return store::store_nebenleser_oeffnen(ordner.pfad()); }, nebenleser_anzahl);

    store::Store oeffnen() {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        EXPECT_TRUE(s) << s.error().text();
        return std::move(*s);
    }

    void SetUp() override {
        store::test::sql(schreiber,
                         "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'),"
                         "('b', 'B', 'b@x.de', 'imap')");
        std::vector<core::Message> mails;
        for (int i = 0; i < kEingang + kArchiv; ++i) {
            auto m = nachricht("m" + std::to_string(i * 7 % 1000) + "-" + std::to_string(i),
                               1'000'000 + i / 3, i < kEingang ? "inbox" : "archiv");
            m.is_read = i % 4 == 0;
            mails.push_back(std::move(m));
        }
        auto t = store::Transaktion::beginnen(schreiber.db());
        ASSERT_TRUE(t);
        ASSERT_TRUE(store::store_upsert_messages_im_ganzen(schreiber, mails));
        ASSERT_TRUE(t->commit());
        store::test::sql(schreiber, "UPDATE messages SET kopf_datum = rowid % 3, uid = rowid % 5");
    }

    // The page read in one piece, each row written as the pieces write theirs.
    std::string am_stueck(const std::optional<std::string>& folder, std::uint32_t offset,
                          std::uint32_t limit) {
        std::string aus;
        const store::Seitenbesucher besucher =
            [&](const store::Listenansicht& z,
                std::string_view text) -> std::expected<void, store::StoreError> {
            if (!aus.empty()) aus += ',';
            mailzeile_schreiben(aus, z, text);
            return {};
        };
        auto seite = store::store_messages_page(leser, "a", folder, std::clamp(limit, 1u, 10'000u),
                                                offset, &besucher);
        EXPECT_TRUE(seite);
        return aus;
    }

    // The page as the bridge pulls it: the first piece, then each next one after waiting for
    // what is read ahead (with `abwarten`, first until the next piece is read ahead), and
    // `zwischen` run after each piece written.
    std::string stueckweise(Seitenleser& l, bool abwarten,
                            const std::function<void(std::size_t)>& zwischen = {}) {
        std::string aus;
        for (std::size_t nr = 0; !l.fertig(); ++nr) {
            if (nr > 0 && abwarten)
                core::test::abwarten_bis([&] { return l.vorgebaut() > 0 || !l.vorbau_offen(); },
                                         "das nächste Stück");
            l.vorbau_abwarten();
            std::string stueck;
            EXPECT_TRUE(l.naechstes_schreiben(leser, stueck));
            aus += stueck;
            if (zwischen) zwischen(nr);
        }
        return aus;
    }
};

// Without writes the page read ahead side by side is byte for byte the page read in one
// piece, at a piece's edges, inside runs of equal times and at the list's end, for a folder
// and the whole account, whether each piece is waited for or taken as the bridge comes.
TEST_F(Seitenbau_, GleichWieInEinemStueck) {
    struct Fall {
        std::optional<std::string> folder;
        std::uint32_t offset, limit;
    };
    const Fall faelle[] = {
        {"inbox", 0, 10'000},     {"inbox", 0, kEingang},       {"inbox", 1, 2'999},
        {"inbox", 999, 2'002},    {"inbox", 1'000, 2'001},      {"inbox", 1'500, 10'000},
        {"inbox", 2'199, 2'001},  {"inbox", 4'000, 10'000},     {std::nullopt, 0, 10'000},
        {std::nullopt, 7, 4'990}, {std::nullopt, 2'000, 3'000}, {std::nullopt, 4'999, 10'000},
    };
    for (const auto& f : faelle) {
        for (const bool abwarten : {true, false}) {
            SCOPED_TRACE(f.folder.value_or("-") + " " + std::to_string(f.offset) + "/" +
                         std::to_string(f.limit) + (abwarten ? " abgewartet" : ""));
            Seitenleser l(std::string("a"), f.folder, f.offset, f.limit, neben);
            const auto erwartet = am_stueck(f.folder, f.offset, f.limit);
            EXPECT_EQ(stueckweise(l, abwarten), erwartet);
            const std::uint32_t gesamt = f.folder ? kEingang : kEingang + kArchiv;
            EXPECT_EQ(l.total(), gesamt);
            // Two pieces or more after the first: read ahead.
            const auto danach = std::min(f.limit, gesamt - std::min(gesamt, f.offset));
            if (abwarten && danach > 2 * seitenstueck_max) {
                EXPECT_GT(l.uebernommen(), 0u);
            }
        }
    }
}

// A write between two pieces, while the pieces after them are read ahead already: the page is
// byte for byte what the reader reading one piece after the other gives with the same write at
// the same place — the pieces read ahead are not taken once anything was written, also where
// the list's stamp stays (a flag, a subject, a write elsewhere) — and no row comes twice.
TEST_F(Seitenbau_, SchreibenZwischenZweiStuecken) {
    struct Fall {
        const char* name;
        std::function<void(store::Store&, const std::vector<std::string>&)> schreiben;
    };
    const auto sql = [](std::string text) {
        return [text](store::Store& s, const std::vector<std::string>& ids) {
            auto t = text;
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (auto p = t.find("$" + std::to_string(i)); p != std::string::npos)
                    t.replace(p, 2, "'" + ids[i] + "'");
            store::test::sql(s, t);
        };
    };
    const auto neu = [](std::int64_t zeit) {
        return [zeit](store::Store& s, const std::vector<std::string>&) {
            static int n = 0;
            test::nachricht_speichern(s, nachricht("neu" + std::to_string(++n), zeit));
        };
    };
    // $0: a row of the next piece, $1: of the one after it.
    const Fall faelle[] = {
        {"nichts", [](store::Store&, const std::vector<std::string>&) {}},
        {"gelesen", sql("UPDATE messages SET is_read = 1 - is_read WHERE id IN ($0, $1)")},
        {"betreff", sql("UPDATE messages SET subject = 'anders' WHERE id = $1")},
        {"weg", sql("DELETE FROM messages WHERE id IN ($0, $1)")},
        {"verschoben", sql("UPDATE messages SET folder = 'archiv' WHERE id = $1")},
        {"neu_vorn", neu(9'000'000)},
        {"neu_mitten", neu(1'000'000 + 900)},
        {"anderswo",
         [](store::Store& s, const std::vector<std::string>&) {
             ASSERT_TRUE(store::store_set_meta(s, "irgendwas", "1"));
         }},
    };
    for (const auto& f : faelle) {
        for (const std::optional<std::string>& folder :
             {std::optional<std::string>("inbox"), std::optional<std::string>()}) {
            for (const std::size_t nach : {0u, 1u}) {
                SCOPED_TRACE(std::string(f.name) + " " + folder.value_or("-") + " nach Stück " +
                             std::to_string(nach + 1));
                // The rows the write changes, at their places now.
                auto seite = ordner_mails_seite(leser, std::string_view("a"), folder, 0, 10'000);
                ASSERT_TRUE(seite);
                const auto id_bei = [&](std::size_t p) { return seite->messages.at(p).id; };
                const std::vector<std::string> ids{id_bei((nach + 1) * 1'000 + 17),
                                                   id_bei((nach + 2) * 1'000 + 503)};
                Seitenleser nacheinander(std::string("a"), folder, 0, 10'000);
                Seitenleser vorgelesen(std::string("a"), folder, 0, 10'000, neben);
                std::string a, b;
                const auto vorgebaut = [&](std::size_t n) {
                    core::test::abwarten_bis(
                        [&] { return vorgelesen.vorgebaut() >= n || !vorgelesen.vorbau_offen(); },
                        "die Stücke danach");
                };
                for (std::size_t nr = 0; !nacheinander.fertig() || !vorgelesen.fertig(); ++nr) {
                    if (nr > 0 && nr <= nach) vorgebaut(1);
                    if (!nacheinander.fertig()) {
                        ASSERT_TRUE(nacheinander.naechstes_schreiben(leser, a));
                    }
                    if (!vorgelesen.fertig()) {
                        vorgelesen.vorbau_abwarten();
                        ASSERT_TRUE(vorgelesen.naechstes_schreiben(leser, b));
                    }
                    if (nr == nach) {
                        // The next pieces are read ahead from before the write.
                        vorgebaut(2);
                        f.schreiben(schreiber, ids);
                    }
                }
                EXPECT_EQ(b, a);
                EXPECT_GE(vorgelesen.uebernommen(), nach);
                if (std::string_view(f.name) == "nichts") {
                    EXPECT_GE(vorgelesen.uebernommen(), nach + 2);
                }
                std::set<std::string> gesehen;
                const auto neu_gelesen = nlohmann::json::parse("[" + b + "]");
                ASSERT_TRUE(neu_gelesen.is_array());
                for (const auto& z : neu_gelesen) {
                    EXPECT_TRUE(gesehen.insert(z.at("id").get<std::string>()).second) << z.at("id");
                }
            }
        }
    }
}

// The side readers: each job on a thread of the set with a connection of its own that reads
// the file, at most as many connections as the set has; an opener that fails gives none; the
// set's end ends a job that waits for more work.
TEST(Nebenleser, VerbindungenFaedenUndEnde) {
    platform::test::Testordner ordner;
    {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(s);
        store::test::sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    }
    std::mutex m;
    std::condition_variable cv;
    std::set<store::Store*> verbindungen;
    std::set<std::thread::id> faeden;
    int fertig = 0;
    {
        store::Nebenleser n([&] { return store::store_nebenleser_oeffnen(ordner.pfad()); }, 2);
        for (int i = 0; i < 6; ++i)
            n.einreihen([&](store::Store* s, std::stop_token) {
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(store::test::zahl(*s, "SELECT count(*) FROM accounts"), 1);
                std::lock_guard sperre(m);
                verbindungen.insert(s);
                faeden.insert(std::this_thread::get_id());
                ++fertig;
                cv.notify_all();
            });
        std::unique_lock l(m);
        core::test::abwarten(
            cv, l, [&] { return fertig == 6; }, "sechs Arbeiten");
        EXPECT_LE(verbindungen.size(), 2u);
        EXPECT_LE(faeden.size(), 2u);
        EXPECT_FALSE(faeden.contains(std::this_thread::get_id()));
    }
    bool ohne = false;
    bool beendet = false;
    {
        store::Nebenleser n(
            [] {
                return std::expected<store::Store, store::OeffnenFehler>(std::unexpected(
                    store::OeffnenFehler{store::OeffnenFehler::Kind::Ablage, "weg", {}}));
            },
            1);
        std::promise<void> gelaufen;
        n.einreihen([&](store::Store* s, std::stop_token) {
            ohne = s == nullptr;
            gelaufen.set_value();
        });
        core::test::abwarten(gelaufen.get_future(), "die Arbeit ohne Verbindung");
        std::promise<void> wartet;
        n.einreihen([&](store::Store*, std::stop_token halt) {
            std::mutex wm;
            std::condition_variable_any wcv;
            std::unique_lock l(wm);
            wartet.set_value();
            (void)wcv.wait(l, halt, [] { return false; });
            beendet = halt.stop_requested();
        });
        core::test::abwarten(wartet.get_future(), "die wartende Arbeit");
    }
    EXPECT_TRUE(ohne);
    EXPECT_TRUE(beendet);
}

}  // namespace
}  // namespace kelvo::app
