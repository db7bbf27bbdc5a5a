#pragma once

// For the work plan's tests: a data directory with mitarbeiter.db, the runtime over its tarvex.db
// reader, a writing connection to tarvex.db with the accounts "a" and "b" (a@x.de, b@x.de), chat
// jobs and mails of the store.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter::test {

struct Arbeitsplanlage : Ablage {
    store::Store mail = mailspeicher();
    app::Betrieb b = leserbetrieb(ordner.pfad());

    store::Store mailspeicher() {
        auto s = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(s) << (s ? "" : s.error().text());
        EXPECT_TRUE(s->db().stapel(
            "INSERT INTO accounts VALUES ('a','A','a@x.de','imap'),('b','B','b@x.de','imap');"
            "INSERT INTO folders(id,account,name,role) VALUES ('inbox','a','Posteingang','inbox'),"
            "('sent','a','Gesendet','sent'),('inbox','b','Posteingang','inbox')"));
        return std::move(*s);
    }

    void mailsql(const std::string& text) { store::test::sql(mail, text); }

    // A job of the kind in `gespraech` with that status.
    std::int64_t auftrag(std::int64_t gespraech = 1, std::string_view art = "chat",
                         std::string_view status = "laeuft") {
        const auto vorher = db.gespraech;
        db.gespraech = gespraech;
        auto id = arbeit_einreihen(db, art, {{"text", "Bitte erinnern"}}, 1);
        db.gespraech = vorher;
        EXPECT_TRUE(id);
        sql("UPDATE arbeit SET status='" + std::string(status) +
            "' WHERE id=" + std::to_string(*id));
        return *id;
    }

    // A mail of account `konto` in `ordner`, its thread `faden`.
    void mail_ablegen(const std::string& id, std::int64_t empfangen, const std::string& von,
                      const std::string& faden = "t1", const std::string& ordner_id = "inbox",
                      std::vector<std::string> an = {}, const std::string& konto = "a") {
        auto m = store::test::nachricht(id, empfangen, ordner_id, konto);
        m.thread = faden;
        m.from = core::Address{std::nullopt, von};
        for (auto& a : an) m.to.push_back(core::Address{std::nullopt, std::move(a)});
        ASSERT_TRUE(store::store_upsert_message(mail, m));
    }

    void umfang(const std::string& konto, const std::string& wert) {
        mailsql("INSERT INTO account_settings VALUES ('" + konto + "','ki_umfang','" + wert +
                "') ON CONFLICT(account,key) DO UPDATE SET value=excluded.value");
    }

    // A new conversation with its memory topic; archived when asked.
    std::int64_t gespraech(bool archiviert = false) {
        auto g = gespraech_anlegen(db, "Gespräch", 1);
        EXPECT_TRUE(g);
        if (archiviert) sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + std::to_string(*g));
        return *g;
    }

    void aktiv(bool an = true) {
        sql(std::string("INSERT OR REPLACE INTO meta VALUES('einstellungen','{\"aktiv\":") +
            (an ? "true" : "false") + "}')");
    }
};

}  // namespace kelvo::mitarbeiter::test
