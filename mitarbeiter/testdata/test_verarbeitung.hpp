#pragma once

// For tests of job processing: a data directory with mitarbeiter.db and
// tarvex.db (one mail account 'a') behind the runtime's reader, an injected
// clock, a model connection to set, and the cycle that hands picked jobs to
// job processing.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "agent/mock_llm.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/lauf/verdichtung.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter::test {

// A model step as the model writes it.
inline std::string schritt(const std::string& antwort, const std::string& werkzeug = "",
                           const nlohmann::json& argumente = nlohmann::json::object()) {
    return nlohmann::json{
        {"antwort", antwort}, {"werkzeug", werkzeug}, {"argumente", argumente.dump()}}
        .dump();
}

// The same as it stands inside a JSON string (for mock-llm's rules).
inline std::string im_text(const std::string& text) {
    const auto s = nlohmann::json(text).dump();
    return s.substr(1, s.size() - 2);
}

// A mock-llm rule for the n-th request.
inline std::string sequenzregel(int n, const std::string& regel) {
    const auto pos = regel.find("    method:");
    return regel.substr(0, pos) + "    sequence: " + std::to_string(n) + "\n" + regel.substr(pos);
}

// Mock-llm rules that answer the n-th request with the n-th step.
inline std::string regeln(const std::vector<std::string>& schritte) {
    std::string r;
    for (std::size_t i = 0; i < schritte.size(); ++i)
        r += sequenzregel(static_cast<int>(i),
                          agent::test::mock_llm_antwortregel("@", im_text(schritte[i])));
    return r;
}

struct Werkstatt {
    Ablage ablage;
    std::int64_t uhr = 1'766'000'000'000;  // 2025-12-17 19:33:20 UTC
    std::shared_ptr<const agent::KiVerbindung> modell;
    // The runtime of the run: the reader, no core (a test sets one).
    app::Betrieb anwendung = leserbetrieb(ablage.ordner.pfad());
    std::shared_ptr<Arbeitsumgebung> umgebung = std::make_shared<Arbeitsumgebung>();
    Mitarbeiterbetrieb betrieb;
    Zyklusuhren uhren;

    explicit Werkstatt(const Werkzeugregister* r = nullptr) {
        umgebung->register_ = r;
        umgebung->betrieb = &anwendung;
        umgebung->uhr = [this] { return uhr; };
        umgebung->modell = [this]() -> Ergebnis<std::shared_ptr<const agent::KiVerbindung>> {
            return modell;
        };
        betrieb.arbeitsgang = arbeitsgang(umgebung);
        einstellen("{}");
        auto mail = store::store_open_in_data_dir(ablage.ordner.pfad());
        EXPECT_TRUE(mail);
        if (mail) {
            EXPECT_TRUE(mail->db().stapel("INSERT INTO accounts VALUES ('a','A','a@x.de','imap')"));
        }
    }

    void modell_an(const std::string& basis) {
        using namespace std::chrono_literals;
        modell = agent::modellverbindung_neu(basis, "mock-modell", std::nullopt, 30s, 30s);
    }

    // One cycle, without the pause after a failed job.
    void zyklus() {
        uhren.naechste_arbeit_ab = 0;
        uhren.naechste_hintergrund_ab = 0;
        uhren.letzte_aufnahme = uhr;
        auto r = mitarbeiter_zyklus(ablage.db, *umgebung->betrieb, uhr, uhren, betrieb);
        ASSERT_TRUE(r) << r.error();
    }

    std::int64_t chat(const std::string& text) {
        ablage.db.gespraech = 1;
        auto r = nutzernachricht_verarbeiten(ablage.db, text, std::nullopt, uhr);
        EXPECT_TRUE(r) << (r ? "" : r.error().text);
        return ablage.zahl("SELECT max(id) FROM arbeit");
    }

    std::int64_t einreihen(const std::string& art, nlohmann::json inhalt) {
        ablage.db.gespraech = inhalt.value("gespraech", 1);
        auto id = arbeit_einreihen(ablage.db, art, inhalt, uhr);
        EXPECT_TRUE(id) << (id ? "" : id.error().text);
        ablage.db.gespraech = 1;
        return id ? *id : -1;
    }

    // The message analysis stays off unless the settings name it: its model call would take
    // the steps a test scripted for the job.
    void einstellen(const std::string& json_text) {
        auto e = nlohmann::json::parse(json_text);
        auto& k = e["kontext"];
        if (!k.contains("themenAutomatisch")) k["themenAutomatisch"] = false;
        ablage.sql("INSERT OR REPLACE INTO meta(id,wert) VALUES('einstellungen','" + e.dump() +
                   "')");
    }

    // The context a body of a chat job sees.
    Werkzeugkontext kontext(std::int64_t arbeit, nlohmann::json& inhalt) {
        return Werkzeugkontext{.db = ablage.db,
                               .umgebung = *umgebung,
                               .arbeit = arbeit,
                               .art = "chat",
                               .inhalt = inhalt,
                               .jetzt = uhr,
                               .verdichten = &verdichtung_ausfuehren};
    }

    std::string status(std::int64_t arbeit) {
        return ablage.text("SELECT status FROM arbeit WHERE id=" + std::to_string(arbeit));
    }
    nlohmann::json inhalt(std::int64_t arbeit) {
        return nlohmann::json::parse(
            ablage.text("SELECT inhalt FROM arbeit WHERE id=" + std::to_string(arbeit)));
    }
    std::string meta(const std::string& schluessel) {
        return ablage.text("SELECT wert FROM meta WHERE id='" + schluessel + "'");
    }
    // The booked usage rows of one occasion as "input/output" in order.
    std::vector<std::string> verbrauch(const std::string& anlass) {
        auto mail = store::store_open_in_data_dir(ablage.ordner.pfad());
        EXPECT_TRUE(mail);
        if (!mail) return {};
        auto a = mail->db().vorbereiten(
            "SELECT eingabe_token||'/'||ausgabe_token FROM "
            "llm_verbrauch WHERE anlass=? ORDER BY id");
        EXPECT_TRUE(a);
        if (!a) return {};
        a->binden(anlass);
        auto z = a->alle([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(z);
        return z ? *z : std::vector<std::string>{};
    }
};

// Cycles until the job leaves the queue's running states.
inline void abarbeiten(Werkstatt& w, std::int64_t arbeit) {
    for (int i = 0; i < 12; ++i) {
        w.zyklus();
        const auto s = w.status(arbeit);
        if (s != "wartet" && s != "laeuft") return;
    }
}

}  // namespace kelvo::mitarbeiter::test
