#include "app/werkzeugruf/aktionsstand.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "store/mail/ausgangsfehler.hpp"
#include "store/mail/test_ausgang.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

namespace st = store::test;

// One outbox row per state; the state comes from done_at, last_error and the attempts.
TEST(Aktionsstand, ZustandJeZeile) {
    auto s = st::speicher_mit_konten();
    st::sql(s,
            "INSERT INTO outbox (client_token, account, payload, attempts, last_error, "
            "created_at, done_at, new_id) VALUES "
            "('bestaetigt','a','{\"Move\":{\"id\":\"m\",\"to\":\"f\"}}',1,"
            "'Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim "
            "Anbieter prüfen.',1,9,'neu-7'),"
            "('unklar','a','{\"Send\":\"x\"}',0,'Ausführung begonnen; Ergebnis noch nicht "
            "bestätigt.',1,NULL,NULL),"
            "('adapter','a','{\"Flag\":{}}',7,'Adapter lieferte kein Ergebnis. Vor einer "
            "Wiederholung den Ausgang prüfen.',1,NULL,NULL),"
            "('vier','a','{\"MarkRead\":{}}',4,'Netz weg',1,NULL,NULL),"
            "('fuenf','a','{\"Delete\":{}}',5,'Netz weg',1,NULL,NULL),"
            "('mitte','a','kein json',1,'Fehler: Ausführung begonnen',1,NULL,NULL),"
            "('abgleich','a','{\"Send\":\"y\"}',1,'Zeitüberschreitung – Nicht automatisch "
            "wiederholt. Ergebnis beim Anbieter prüfen.',1,NULL,NULL),"
            "('offen','a','{\"Send\":\"z\"}',2,'Senden: Ergebnis noch nicht bestätigt',1,NULL,"
            "NULL)");
    auto stand = [&](std::string_view konto, std::string_view marke) {
        auto r = aktionsstand_lesen(s, konto, marke);
        return r ? core::json::dump(*r) : r.error().text();
    };
    EXPECT_EQ(
        stand("a", "bestaetigt"),
        R"({"attempts":1,"confirmed":true,"confirmedAt":9,"error":"Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim Anbieter prüfen.","newId":"neu-7","operation":"Move","state":"confirmed"})");
    EXPECT_EQ(stand("b", "bestaetigt"), R"({"confirmed":false,"state":"unknown"})");
    EXPECT_EQ(stand("a", ""), R"({"confirmed":false,"state":"unknown"})");
    const std::vector<std::tuple<const char*, const char*, const char*>> faelle = {
        {"unklar", "uncertain", "Send"}, {"adapter", "uncertain", "Flag"},
        {"vier", "queued", "MarkRead"},  {"fuenf", "failed", "Delete"},
        {"mitte", "queued", nullptr},    {"abgleich", "uncertain", "Send"},
        {"offen", "uncertain", "Send"},
    };
    for (const auto& [marke, zustand, art] : faelle) {
        auto r = aktionsstand_lesen(s, "a", marke).value();
        EXPECT_EQ(r["state"], zustand) << marke;
        EXPECT_EQ(r["confirmed"], false) << marke;
        EXPECT_EQ(r["operation"], art ? nlohmann::json(art) : nlohmann::json(nullptr)) << marke;
        EXPECT_EQ(r.size(), 7u);
    }
    EXPECT_EQ(aktionsstand_lesen(s, "a", "vier").value()["error"], "Netz weg");
}

// The claim's marker of an order this process is carrying out reads as running; the same
// marker left behind (the run that claimed it is gone) reads as uncertain.
TEST(Aktionsstand, EinLaufenderAuftragIstNichtUnklar) {
    auto s = st::speicher_mit_konten();
    st::sql(s,
            "INSERT INTO outbox (client_token, account, payload, attempts, last_error, "
            "created_at) VALUES ('verschieben','a','{\"Move\":{\"id\":\"m\",\"to\":\"f\"}}',5,"
            "'Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim "
            "Anbieter prüfen.',1),"
            "('fehler','a','{\"Move\":{\"id\":\"n\",\"to\":\"f\"}}',1,'Netz weg',1)");
    const auto zustand = [&](std::string_view marke) {
        return aktionsstand_lesen(s, "a", marke).value()["state"].get<std::string>();
    };
    {
        const store::LaufenderAuftrag laeuft("verschieben");
        const store::LaufenderAuftrag anderer("fehler");
        EXPECT_EQ(zustand("verschieben"), "running");
        // Only the claim's marker is read as under way, not an earlier attempt's failure.
        EXPECT_EQ(zustand("fehler"), "queued");
        { const store::LaufenderAuftrag zweiter("verschieben"); }
        EXPECT_EQ(zustand("verschieben"), "running");
    }
    EXPECT_EQ(zustand("verschieben"), "uncertain");
}

// An order whose claim the flush lets go (its server gone) while a look reads its row: the row
// read before the release, looked at after the run ended, still holds the claim's marker. The
// look reads it again and answers queued, never uncertain; a move that never reached the server
// is then not reported unclear to the user.
TEST(Aktionsstand, EinAuftragDerWaehrendDesBlicksFreikommtIstNichtUnklar) {
    store::test::KernUndLeser z;
    ASSERT_TRUE(
        store::store_enqueue_outbox(z.kern, "zug", "a", R"({"Move":{"id":"m","to":"Archiv"}})", 1));
    store::test::FreigabeBeimLesen freigabe(z.kern, z.leser, "a", "zug");
    freigabe.beanspruchen();
    auto r = aktionsstand_lesen(z.leser, "a", "zug");
    ASSERT_TRUE(r);
    ASSERT_TRUE(freigabe.freigegeben());
    EXPECT_EQ((*r)["state"], "queued") << r->dump();
    EXPECT_EQ((*r)["error"], "Netz weg") << r->dump();
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
