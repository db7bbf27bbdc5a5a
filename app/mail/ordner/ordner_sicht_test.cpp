#include "app/mail/ordner/ordner_sicht.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/pim/notizen.hpp"

namespace kelvo::app {
namespace {

using store::test::nachricht;
using store::test::sql;

std::vector<std::string> ids(const std::vector<OrdnerDto>& liste) {
    std::vector<std::string> r;
    for (const auto& o : liste) r.push_back(o.id);
    return r;
}

TEST(OrdnerSicht, ReihenfolgeNachRangSonstGespeichert) {
    auto s = store::test::speicher_mit_konten();
    const std::vector<core::Folder> ordner{test::ordner("A"), test::ordner("B"), test::ordner("C"),
                                           test::ordner("D")};
    ASSERT_TRUE(store::store_replace_folders(s, "a", ordner));
    auto liste = konto_ordner_auflisten("a", s);
    ASSERT_TRUE(liste);
    EXPECT_EQ(ids(*liste), (std::vector<std::string>{"A", "B", "C", "D"}));

    ASSERT_TRUE(store::store_set_folder_rang(s, "a", "C", 0));
    ASSERT_TRUE(store::store_set_folder_rang(s, "a", "D", 5));
    ASSERT_TRUE(store::store_set_folder_rang(s, "a", "B", 5));
    ASSERT_TRUE(store::store_set_folder_favorit(s, "a", "A", true));
    liste = konto_ordner_auflisten("a", s);
    ASSERT_TRUE(liste);
    EXPECT_EQ(ids(*liste), (std::vector<std::string>{"C", "B", "D", "A"}));
    EXPECT_TRUE(liste->back().favorit);
}

// The server's order (Junk, Trash, Drafts, …, INBOX last) becomes the
// special folders first under their German names, junk as "Spam" after them,
// the user's own folders after those in the server's order; ids stay; an
// order set by dragging still wins.
TEST(OrdnerSicht, SonderordnerZuerstMitDeutschenNamen) {
    using R = core::FolderRole;
    auto s = store::test::speicher_mit_konten();
    const std::vector<core::Folder> ordner{
        test::ordner("Junk", R::junk),       test::ordner("Projekte"),
        test::ordner("Trash", R::trash),     test::ordner("Drafts", R::drafts),
        test::ordner("Archive", R::archive), test::ordner("Sent", R::sent),
        test::ordner("Alt", R::archive),     test::ordner("Kunden"),
        test::ordner("INBOX", R::inbox),
    };
    ASSERT_TRUE(store::store_replace_folders(s, "a", ordner));
    auto liste = konto_ordner_auflisten("a", s);
    ASSERT_TRUE(liste);
    std::vector<std::string> namen;
    for (const auto& o : *liste) namen.push_back(o.name);
    EXPECT_EQ(namen, (std::vector<std::string>{"Posteingang", "Entwürfe", "Gesendet", "Archiv",
                                               "Papierkorb", "Spam", "Projekte", "Alt", "Kunden"}));
    EXPECT_EQ(ids(*liste), (std::vector<std::string>{"INBOX", "Drafts", "Sent", "Archive", "Trash",
                                                     "Junk", "Projekte", "Alt", "Kunden"}));

    ASSERT_TRUE(store::store_set_folder_rang(s, "a", "Kunden", 0));
    ASSERT_TRUE(store::store_set_folder_rang(s, "a", "INBOX", 1));
    liste = konto_ordner_auflisten("a", s);
    ASSERT_TRUE(liste);
    EXPECT_EQ(ids(*liste), (std::vector<std::string>{"Kunden", "INBOX", "Drafts", "Sent", "Archive",
                                                     "Trash", "Junk", "Projekte", "Alt"}));
}

TEST(OrdnerSicht, LokaleUndOnlineZahlen) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(store::store_replace_folders(
        s, "a",
        std::vector{test::ordner("INBOX", core::FolderRole::inbox, {}, "Posteingang", 9),
                    test::ordner("Sub", core::FolderRole::other, "INBOX")}));
    auto gelesen = nachricht("m2", 2, "INBOX");
    gelesen.is_read = true;
    test::nachricht_speichern(s, nachricht("m1", 1, "INBOX"));
    test::nachricht_speichern(s, gelesen);
    auto liste = konto_ordner_auflisten("a", s);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ(core::json::to_json((*liste)[0]),
              R"({"id":"INBOX","name":"Posteingang","konto":"a","parent":null,"role":"inbox",)"
              R"("total":2,"unread":1,"onlineTotal":9,"onlineUnread":0,"favorit":false})");
    EXPECT_EQ((*liste)[1].parent, "INBOX");
    EXPECT_EQ((*liste)[1].total, 0u);
}

TEST(OrdnerSicht, HauptkontoAusMeta) {
    auto s = store::test::speicher_mit_konten();
    struct Fall {
        const char* name;
        std::optional<std::string> wert;
        std::optional<std::string> text;
        std::vector<bool> verbunden;
    };
    const Fall faelle[] = {
        {"fehlt", std::nullopt, std::nullopt, {false, false}},
        {"leerraum", " \t", std::nullopt, {false, false}},
        {"a", "a", "a", {true, false}},
        {"mit_blanks", " b ", " b ", {false, false}},
        {"b", "b", "b", {false, true}},
    };
    for (const auto& f : faelle) {
        sql(s, "DELETE FROM meta WHERE key='ms_konto'");
        if (f.wert) {
            ASSERT_TRUE(store::store_set_meta(s, "ms_konto", *f.wert));
        }
        EXPECT_EQ(hauptkonto_text(s).value(), f.text) << f.name;
        auto konten = konten_mit_hauptkonto_laden(s);
        ASSERT_TRUE(konten) << f.name;
        ASSERT_EQ(konten->size(), 2u);
        const auto verbunden = [&](std::string_view adresse) {
            for (const auto& k : *konten)
                if (k.adresse == adresse) return k.verbunden;
            ADD_FAILURE() << adresse << " fehlt";
            return false;
        };
        EXPECT_EQ(verbunden("a"), f.verbunden[0]) << f.name;
        EXPECT_EQ(verbunden("b"), f.verbunden[1]) << f.name;
        // The main account leads the list, the others follow in the order they were added.
        EXPECT_EQ((*konten)[0].adresse, f.text && *f.text == "b" ? "b" : "a") << f.name;
    }
    EXPECT_TRUE(hauptkonto_ordner_laden(s).value().empty());
}

TEST(OrdnerSicht, MeldungenNurBeiNullAus) {
    auto s = store::test::speicher_mit_konten();
    struct Fall {
        const char* wert;
        bool an;
    };
    const Fall faelle[] = {{"0", false}, {"1", true}, {"", true}, {" 0", true}, {"0 ", true}};
    for (const auto& f : faelle) {
        ASSERT_TRUE(store::store_set_account_setting(s, "a", "meldungen_an", f.wert));
        auto m = meldungen_postfaecher_lesen(s);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->size(), 2u);
        EXPECT_EQ((*m)[0].adresse, "a");
        EXPECT_EQ((*m)[0].an, f.an) << "'" << f.wert << "'";
        EXPECT_TRUE((*m)[1].an);
    }
}

TEST(OrdnerSicht, TrennverlustMitAnbieterFaehigkeiten) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    anbieter->faehigkeiten.notizen = true;
    auto kern = test::kern_mit(anbieter);
    const auto notiz = [](std::string id, std::string konto) {
        core::Note n;
        n.id = std::move(id);
        n.account = std::move(konto);
        return n;
    };
    for (const auto* id : {"n1", "n2", "n3"})
        ASSERT_TRUE(store::store_upsert_notiz(kern.haupt.speicher, notiz(id, "a")));
    ASSERT_TRUE(store::store_upsert_notiz(kern.haupt.speicher, notiz("n4", "b")));
    auto zeilen = trennverlust_auflisten(kern);
    ASSERT_TRUE(zeilen) << zeilen.error().text();
    ASSERT_EQ(zeilen->size(), 2u);
    EXPECT_EQ(core::json::to_json((*zeilen)[0]),
              R"({"konto":"a","notizen":3,"aufgaben":0,"notizenBeimAnbieter":true,)"
              R"("aufgabenBeimAnbieter":false,"postausgang":[]})");
    // "b" is not connected here: no provider storage.
    EXPECT_EQ((*zeilen)[1].konto, "b");
    EXPECT_FALSE((*zeilen)[1].notizenBeimAnbieter);
}

TEST(OrdnerSicht, SpeicherfehlerEndetDieSicht) {
    auto s = store::test::speicher_mit_konten();
    sql(s, "DROP TABLE folder_settings");
    auto liste = konto_ordner_auflisten("a", s);
    ASSERT_FALSE(liste);
    EXPECT_EQ(liste.error().kind, AppError::Kind::Store);
}

}  // namespace
}  // namespace kelvo::app
