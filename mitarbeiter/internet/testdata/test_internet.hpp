#pragma once

// For tests of the internet research: a model connection with a stamp of
// the test's choosing around a real one, chat jobs seeded in a given state,
// and an external connection of a given kind.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "app/anbindungen/datensaetze.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter::test {

// 00112233445566778899aabbccddeeff
inline constexpr agent::Verbindungsstempel kFesterStempel = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// Everything of `innen` but the stamp; without `innen` a connection that reaches nothing.
class Gestempelt final : public agent::KiVerbindung {
  public:
    explicit Gestempelt(std::shared_ptr<const agent::KiVerbindung> innen = {},
                        agent::Verbindungsstempel stempel = kFesterStempel)
        : innen_(std::move(innen)), stempel_(stempel) {}
    [[nodiscard]] std::string_view modell() const override {
        return innen_ ? innen_->modell() : "mock-modell";
    }
    [[nodiscard]] std::expected<agent::Modellantwort, agent::ModellFehler> antwort_holen(
        const agent::Anfrage& a, std::stop_token s = {}) const override {
        if (!innen_) return std::unexpected(agent::ModellFehler::kein_endpunkt());
        return innen_->antwort_holen(a, std::move(s));
    }
    [[nodiscard]] std::expected<agent::Modellantwort, agent::ModellFehler>
    antwort_holen_mit_fortschritt(const agent::Anfrage& a, agent::Fortschritt f,
                                  std::stop_token s = {}) const override {
        if (!innen_) return std::unexpected(agent::ModellFehler::kein_endpunkt());
        return innen_->antwort_holen_mit_fortschritt(a, std::move(f), std::move(s));
    }
    [[nodiscard]] const agent::Verbindungsstempel& stempel() const override { return stempel_; }
    [[nodiscard]] std::expected<agent::Websuchergebnis, agent::ModellFehler> websuche(
        std::string_view frage, std::stop_token s = {}) const override {
        if (!innen_) return std::unexpected(agent::ModellFehler::kein_endpunkt());
        return innen_->websuche(frage, std::move(s));
    }

  private:
    std::shared_ptr<const agent::KiVerbindung> innen_;
    agent::Verbindungsstempel stempel_;
};

// A chat job of conversation 1 in `status` with `inhalt`; answers its id.
inline std::int64_t auftrag_anlegen(Ablage& a, const nlohmann::json& inhalt,
                                    const std::string& status = "laeuft",
                                    const std::string& art = "chat") {
    a.db.gespraech = 1;
    auto id = arbeit_einreihen(a.db, art, inhalt, 1);
    EXPECT_TRUE(id) << (id ? "" : id.error().text);
    a.sql("UPDATE arbeit SET status='" + status + "' WHERE id=" + std::to_string(*id));
    return *id;
}

// An active connection `kennung` of kind `art` with one active tool `suche`.
inline app::Verbindung anbindung(const std::string& kennung, app::Art art,
                                 app::Wirkung wirkung = app::Wirkung::lesen) {
    app::Verbindung v;
    v.kennung = kennung;
    v.name = "Dienst " + kennung;
    v.art = art;
    v.basisUrl = "https://" + kennung + ".kelvo-pruefung.de";
    v.aktiv = true;
    app::Werkzeug w;
    w.kennung = "suche";
    w.aktiv = true;
    w.wirkung = wirkung;
    v.werkzeuge.push_back(std::move(w));
    return v;
}

// The clock of the gate's tests and the connection stamp of their calls.
inline constexpr std::int64_t T = 1'766'000'000'000;
inline const std::string kStand = "00112233445566778899aabbccddeeff";

// The gate of a job's internet call: the check, the stored job and the questions asked.
struct Tor : ::testing::Test {
    using json = nlohmann::json;

    Ablage a;
    std::int64_t jetzt = T;

    std::expected<Internetzugriff, std::string> pruefen(std::int64_t arbeit, json& inhalt,
                                                        const std::string& werkzeug,
                                                        const json& argumente,
                                                        const std::string& art = "chat",
                                                        const std::string& dienst = "Dienst") {
        return internetzugriff_pruefen(a.db, arbeit, art, inhalt,
                                       Entscheidung{.werkzeug = werkzeug}, argumente, dienst,
                                       jetzt);
    }
    json gespeichert(std::int64_t arbeit) {
        return json::parse(a.text("SELECT inhalt FROM arbeit WHERE id=" + std::to_string(arbeit)));
    }
    std::string status(std::int64_t arbeit) {
        return a.text("SELECT status FROM arbeit WHERE id=" + std::to_string(arbeit));
    }
    std::int64_t fragen() { return a.zahl("SELECT count(*) FROM nachrichten"); }
    static json zusage(const std::string& werkzeug, json argumente, std::int64_t zeit,
                       bool verbraucht = false, json urls = json::array(),
                       json gelesen = json::array()) {
        return {{"werkzeug", werkzeug},
                {"argumente", std::move(argumente)},
                {"zeit", zeit},
                {"verbraucht", verbraucht},
                {"urls", std::move(urls)},
                {"gelesen", std::move(gelesen)}};
    }
};

// A question asked for a job and waiting for the user's answer.
struct Antwort : Tor {
    std::int64_t frage_stellen(const json& argumente = {{"_kelvoKIStand", kStand},
                                                        {"frage", "Wetter Berlin"}}) {
        const json start = {{"internGeprueft", true}};
        const auto id = test::auftrag_anlegen(a, start);
        json inhalt = start;
        EXPECT_EQ(pruefen(id, inhalt, "internet.suchen", argumente), Internetzugriff::gefragt);
        return id;
    }
    std::int64_t auftraege() { return a.zahl("SELECT count(*) FROM arbeit"); }
};

}  // namespace kelvo::mitarbeiter::test
