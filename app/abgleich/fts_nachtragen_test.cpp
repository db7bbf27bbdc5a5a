#include "app/abgleich/fts_nachtragen.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;

NachtragTakt schnell() {
    NachtragTakt t;
    t.anfang = 1ms;
    t.pause = 0ms;
    t.nach_fehler = 0ms;
    return t;
}

class Nachtrag : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = store::store_open_in_memory();
        ASSERT_TRUE(s);
        leser = std::make_unique<core::Gesperrt<store::Store>>(std::in_place, std::move(*s));
    }
    // Runs the task with a scripted sequence of step results.
    int laufen(std::vector<std::expected<std::int64_t, std::string>> folge) {
        int schritte = 0;
        std::stop_source stop;
        fts_nachtragen_aufgabe(stop.get_token(), *leser, hinweis, schnell(),
                               [&](store::Store&) -> std::expected<std::int64_t, std::string> {
                                   if (schritte >= static_cast<int>(folge.size())) return 0;
                                   return folge[schritte++];
                               });
        return schritte;
    }
    std::unique_ptr<core::Gesperrt<store::Store>> leser;
    Hinweisfach hinweis;
};

TEST_F(Nachtrag, FertigerIndexEndetNachEinemSchritt) {
    std::stop_source stop;
    // The real step on an empty store: nothing waits.
    fts_nachtragen_aufgabe(stop.get_token(), *leser, hinweis, schnell());
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

TEST_F(Nachtrag, NeunzehnFehlerUndEinErfolgSetzenZurueck) {
    std::vector<std::expected<std::int64_t, std::string>> folge(19,
                                                                std::unexpected(std::string("x")));
    folge.push_back(5);
    for (int i = 0; i < 19; ++i) folge.push_back(std::unexpected(std::string("x")));
    folge.push_back(0);
    EXPECT_EQ(laufen(folge), 40);
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

TEST_F(Nachtrag, ZwanzigFehlerInFolgeHinterlassenHinweis) {
    hinweis_setzen(hinweis, "alt");
    std::vector<std::expected<std::int64_t, std::string>> folge(
        25, std::unexpected(std::string("Speicher: Datenbankfehler: voll")));
    EXPECT_EQ(laufen(folge), 20);
    EXPECT_EQ(
        *hinweis_lesen(hinweis),
        "Der Volltextindex liess sich nicht aufbauen: Speicher: Datenbankfehler: voll | Ältere "
        "Nachrichten bleiben so lange unauffindbar.");
}

TEST_F(Nachtrag, VergifteterLeserBeendetStill) {
    leser->sperren()->vergiften();
    EXPECT_EQ(laufen({5, 5}), 0);
    EXPECT_EQ(*hinweis_lesen(hinweis), std::nullopt);
}

}  // namespace
}  // namespace kelvo::app
