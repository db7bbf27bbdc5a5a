/*
 * Runs both update commands against a scripted installer and checks the JSON answer, the error
 * texts and the order of the installer's steps. Each table row brings a Drehbuch that is copied
 * into the file-wide drehbuch; skript_einrichten and Skriptinstaller take their answers from there
 * and log their steps into it. The last test uses the platform's own set-up function instead.
 */
#include "app/modell/aktualisierung.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::app {
namespace {

// A scripted installer: what set-up, the check and the install answer, and
// what was done.
struct Drehbuch {
    // A {} in a table row stands for success, because a default-constructed expected holds a
    // value; for pruefen that value is an empty optional, meaning nothing newer.
    std::expected<void, std::string> einrichten;
    std::expected<std::optional<platform::Aktualisierung>, std::string> pruefen;
    std::expected<void, std::string> einspielen;
    // A log, not a script: the rows leave it empty and each installer step appends one entry in
    // call order.
    std::vector<std::string> schritte;
};
// Global because skript_einrichten takes no arguments and is passed as a plain function, so it
// cannot carry its script along. Overwriting it whole for each row also clears the log of the row
// before.
Drehbuch drehbuch;

class Skriptinstaller final : public platform::Aktualisierer {
  public:
    std::expected<std::optional<platform::Aktualisierung>, std::string> pruefen() override {
        drehbuch.schritte.push_back("pruefen");
        return drehbuch.pruefen;
    }
    std::expected<void, std::string> einspielen(const platform::Aktualisierung& a) override {
        // Logs the version it was handed, which shows that the update found by the check is the
        // one installed.
        drehbuch.schritte.push_back("einspielen " + a.fassung);
        return drehbuch.einspielen;
    }
    void neu_starten() override { drehbuch.schritte.push_back("neu_starten"); }
};

std::expected<std::unique_ptr<platform::Aktualisierer>, std::string> skript_einrichten() {
    // Logged before the refusal, so a failed set-up still leaves its one entry.
    drehbuch.schritte.push_back("einrichten");
    if (!drehbuch.einrichten) return std::unexpected(drehbuch.einrichten.error());
    return std::make_unique<Skriptinstaller>();
}

// Folds both outcomes into one string, so a single table column can hold either the JSON or the
// error text.
std::string pruefen_json() {
    const auto r = update_pruefen(&skript_einrichten);
    return r ? core::json::to_json(*r) : "Fehler: " + r.error();
}

// The rows are, in order: set-up refused, check failed, nothing newer, an update with notes, one
// without. The answers of the first and third differ only in eingerichtet.
TEST(Aktualisierung, Pruefen) {
    const platform::Aktualisierung neu{"0.5.0", "Schneller."};
    const struct {
        Drehbuch d;
        std::string antwort;
    } faelle[] = {
        {{std::unexpected("kein Feed"), {}, {}, {}},
         R"({"verfuegbar":false,"jetzige":"0.4.15","neue":null,"hinweise":null,"eingerichtet":false})"},
        {{{}, std::unexpected("Zeitüberschreitung"), {}, {}},
         "Fehler: Die Suche nach Aktualisierungen ging nicht: Zeitüberschreitung"},
        {{{}, std::nullopt, {}, {}},
         R"({"verfuegbar":false,"jetzige":"0.4.15","neue":null,"hinweise":null,"eingerichtet":true})"},
        {{{}, neu, {}, {}},
         R"({"verfuegbar":true,"jetzige":"0.4.15","neue":"0.5.0","hinweise":"Schneller.","eingerichtet":true})"},
        {{{}, platform::Aktualisierung{"0.5.0", std::nullopt}, {}, {}},
         R"({"verfuegbar":true,"jetzige":"0.4.15","neue":"0.5.0","hinweise":null,"eingerichtet":true})"},
    };
    for (const auto& f : faelle) {
        drehbuch = f.d;
        EXPECT_EQ(pruefen_json(), f.antwort);
    }
}

// No row gets less far than the one before it, and the log has to end at the step that failed:
// with "Signatur falsch" it stops at "einspielen 0.5.0" and contains no "neu_starten".
TEST(Aktualisierung, Einspielen) {
    const platform::Aktualisierung neu{"0.5.0", std::nullopt};
    const struct {
        Drehbuch d;
        std::string fehler;  // empty: success
        std::vector<std::string> schritte;
    } faelle[] = {
        {{std::unexpected("kein Feed"), {}, {}, {}},
         "Der Update-Weg ist nicht eingerichtet: kein Feed",
         {"einrichten"}},
        {{{}, std::unexpected("404"), {}, {}},
         "Die Suche nach Aktualisierungen ging nicht: 404",
         {"einrichten", "pruefen"}},
        {{{}, std::nullopt, {}, {}},
         "Es liegt keine neuere Fassung bereit.",
         {"einrichten", "pruefen"}},
        {{{}, neu, std::unexpected("Signatur falsch"), {}},
         "Die Aktualisierung liess sich nicht einspielen: Signatur falsch",
         {"einrichten", "pruefen", "einspielen 0.5.0"}},
        {{{}, neu, {}, {}}, "", {"einrichten", "pruefen", "einspielen 0.5.0", "neu_starten"}},
    };
    for (const auto& f : faelle) {
        drehbuch = f.d;
        const auto r = update_einspielen(&skript_einrichten);
        // Reading error() of a successful result is not allowed, so success is mapped to the empty
        // text first.
        EXPECT_EQ(r ? std::string() : r.error(), f.fehler);
        EXPECT_EQ(drehbuch.schritte, f.schritte);
    }
}

// This build names no feed: the check answers honestly, nothing is fetched.
TEST(Aktualisierung, DieseFassung) {
    // value() throws on an error, so a check that failed instead of answering would fail this test
    // as well.
    EXPECT_EQ(
        core::json::to_json(update_pruefen(&platform::aktualisierer_einrichten).value()),
        R"({"verfuegbar":false,"jetzige":"0.4.15","neue":null,"hinweise":null,"eingerichtet":false})");
    // The same missing installer that the check reports as a plain answer is an error once an
    // install is asked for.
    EXPECT_EQ(update_einspielen(&platform::aktualisierer_einrichten).error(),
              "Der Update-Weg ist nicht eingerichtet: Diese Fassung wird aus dem Quelltext gebaut; "
              "für sie gibt es keinen Aktualisierungsweg.");
}

}  // namespace
}  // namespace kelvo::app
