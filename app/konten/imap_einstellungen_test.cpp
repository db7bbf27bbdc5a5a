/*
 * Saves IMAP settings to an in-memory store, first a set that must be refused and then a valid
 * one, and reads the account rows back. The refused set has to come first: with no settings stored
 * yet, an absent row proves that nothing was written.
 */
#include "app/konten/imap_einstellungen.hpp"

#include <gtest/gtest.h>

#include "store/konten.hpp"

namespace kelvo::app {
namespace {

mail::Einstellungen gute() {
    mail::Einstellungen e;
    e.imap = mail::Mailserver{"imap.example.org", 993, mail::Sicherheit::tls, "ich"};
    e.smtp = mail::Mailserver{"smtp.example.org", 587, mail::Sicherheit::starttls, "ich"};
    return e;
}

TEST(ImapEinstellungenSpeichern, SchreibtBeideSchluesselOderNichts) {
    auto store = store::store_open_in_memory();
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(store::store_add_account(*store, "k1", "K", "k@example.org", "imap").has_value());

    auto schlecht = gute();
    // The one change from the valid set, so the refusal comes from the port.
    schlecht.imap.port = 0;
    auto r = imap_einstellungen_speichern(*store, "k1", schlecht);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(),
              "Postfach: IMAP: Servername, Port und Benutzername vollständig eintragen.");
    // value() unwraps the read itself; the nullopt inside it means the key is not set.
    EXPECT_EQ(store::store_get_account_setting(*store, "k1", "imap_einstellungen").value(),
              std::nullopt);

    ASSERT_TRUE(imap_einstellungen_speichern(*store, "k1", gute()).has_value());
    const auto json = store::store_get_account_setting(*store, "k1", "imap_einstellungen").value();
    ASSERT_TRUE(json);
    // Compares the exact text, so a renamed or reordered field fails here even if it still reads
    // back.
    EXPECT_EQ(
        *json,
        R"({"imap":{"host":"imap.example.org","port":993,"sicherheit":"tls","benutzer":"ich"},)"
        R"("smtp":{"host":"smtp.example.org","port":587,"sicherheit":"starttls","benutzer":"ich"},)"
        R"("carddav":null,"caldav":null,"gesendet":"","entwuerfe":"","papierkorb":"","gesendete_kopie":true,"smtp_eigene_zugangsdaten":false,"name":""})");
    EXPECT_EQ(store::store_get_account_setting(*store, "k1", "protokoll").value(), "imap");
    EXPECT_EQ(core::json::from_json<mail::Einstellungen>(*json).value(), gute());
}

}  // namespace
}  // namespace kelvo::app
