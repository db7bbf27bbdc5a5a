/*
 * Runs the contact and address-book functions against a store made anew in each test, and checks
 * both what they return and the rows they leave behind. Small helpers build a contact, write it
 * and reduce result lists to ids; the tests then walk through tables of cases or follow one
 * sequence of writes. Raw SQL serves to look at columns the functions do not hand out, such as
 * sort name, normalised address and rank, and to set states the functions would not write. Account
 * "a" is the one under test, while "b" holds rows with matching ids or folders that must stay out
 * of its results.
 */
#include "store/pim/kontakte.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using core::Contact;
using core::PimOrdner;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// The address book goes into `collection`. With the defaults a contact has no addresses, lies in
// account "a" and has an empty address book, which counts as the standard one.
Contact kontakt(std::string id, std::string name, std::vector<std::string> emails = {},
                std::string ordner = "", std::string account = "a") {
    Contact k;
    k.id = std::move(id);
    k.account = std::move(account);
    k.collection = std::move(ordner);
    k.display_name = std::move(name);
    k.emails = std::move(emails);
    return k;
}

// Keeps the order of the result, so comparing the ids also checks the sorting.
std::vector<std::string> ids(const std::vector<Contact>& v) {
    std::vector<std::string> r;
    for (const auto& k : v) r.push_back(k.id);
    return r;
}

// ASSERT_TRUE leaves only this helper: after a failed write the calling test runs on, with the
// failure recorded.
void schreiben(Store& s, const Contact& k) {
    auto r = store_upsert_kontakt(s, k);
    ASSERT_TRUE(r) << r.error().text();
}

// The flag comes before the name here because most books in these tests need no name; PimOrdner
// itself takes the name first.
void ordner_anlegen(Store& s, std::string id, bool standard, std::string name = "",
                    std::string account = "a") {
    ASSERT_TRUE(store_upsert_kontaktordner(
        s, PimOrdner{std::move(id), std::move(account), std::move(name), standard}));
}

TEST(Kontakte, VollerDatensatzHinUndZurueck) {
    auto s = speicher_mit_konten();
    Contact k = kontakt("k1", "Anna Bauer", {" Anna <ANNA@x.de> ", "anna@y.de"}, "privat");
    k.phones = {"+49 1", "+49 2"};
    k.organization = "Firma";
    k.address = core::Anschrift{core::Anschriftsart::privat, "Weg 1", "12345", "Ort", "", "DE"};
    k.extensions = {{"graph.anschrift.fach", "9"}};
    EXPECT_EQ(store_upsert_kontakt(s, k).value(), 2);
    auto gelesen = store_get_kontakt(s, "a", "k1");
    ASSERT_TRUE(gelesen) << gelesen.error().text();
    Contact erwartet = k;
    erwartet.emails = {"Anna <ANNA@x.de>", "anna@y.de"};  // shown trimmed
    EXPECT_EQ(*gelesen, erwartet);
    EXPECT_EQ(test::text(s,
                         "SELECT group_concat(adresse || ':' || rang, ' ') FROM "
                         "(SELECT * FROM kontakt_adressen ORDER BY rang)"),
              "anna@x.de:0 anna@y.de:1");
    // An id counts only within its account: "k1" of "a" is not found under "b".
    EXPECT_FALSE(store_get_kontakt(s, "b", "k1").value().has_value());
}

TEST(Kontakte, AdresslisteWirdErsetzt) {
    auto s = speicher_mit_konten();
    struct Fall {
        const char* name;
        std::vector<std::string> emails;
        std::int64_t geschrieben;
        std::vector<std::string> gezeigt;
        const char* adressen;  // adresse:rang in order
    };
    const Fall faelle[] = {
        {"erste unbrauchbar", {"kein-at", "b@x.de"}, 1, {"b@x.de"}, "b@x.de:1"},
        {"gross und klein", {"A@x.de", "a@X.DE"}, 1, {"A@x.de"}, "a@x.de:0"},
        {"mailto", {"mailto:c@x.de"}, 1, {"mailto:c@x.de"}, "c@x.de:0"},
        {"leer", {}, 0, {}, "NULL"},
    };
    for (const auto& f : faelle) {
        schreiben(s, kontakt("k", "K", {"alt@x.de"}));
        EXPECT_EQ(store_upsert_kontakt(s, kontakt("k", "K", f.emails)).value(), f.geschrieben)
            << f.name;
        EXPECT_EQ(store_get_kontakt(s, "a", "k").value()->emails, f.gezeigt) << f.name;
        EXPECT_EQ(test::text(s,
                             "SELECT group_concat(adresse || ':' || rang, ' ') FROM "
                             "(SELECT * FROM kontakt_adressen ORDER BY rang)"),
                  f.adressen)
            << f.name;
    }
}

TEST(Kontakte, SortiernameAusNameOderErsterAdresse) {
    auto s = speicher_mit_konten();
    // Trimmed and lower-cased for sorting, this becomes "zora".
    schreiben(s, kontakt("1", "  Zora ", {}));
    schreiben(s, kontakt("2", " ", {"kaputt", "Mia@X.de"}));  // sorts as "mia@x.de"
    schreiben(s, kontakt("3", "", {}));                       // empty: before all others
    schreiben(s, kontakt("4", "Ärger", {}));                  // Ä keeps its case: after z
    schreiben(s, kontakt("5", "BERT", {}));
    EXPECT_EQ(test::text(s,
                         "SELECT group_concat(sortier_name, '|') FROM (SELECT sortier_name FROM "
                         "kontakte ORDER BY id)"),
              "zora|mia@x.de||Ärger|bert");
    auto liste = store_list_kontakte(s, "a", std::nullopt);
    ASSERT_TRUE(liste);
    EXPECT_EQ(ids(*liste), (std::vector<std::string>{"3", "5", "2", "1", "4"}));
    EXPECT_EQ((*liste)[2].emails, (std::vector<std::string>{"Mia@X.de"}));
}

// Address book "std" is the standard one, "privat" another; the empty
// `ordner` belongs to the standard book.
TEST(Kontakte, OrdnerfilterMitStandardbuch) {
    auto s = speicher_mit_konten();
    ordner_anlegen(s, "std", true);
    ordner_anlegen(s, "privat", false);
    schreiben(s, kontakt("leer", "A", {}, ""));
    schreiben(s, kontakt("im-std", "B", {}, "std"));
    schreiben(s, kontakt("im-privat", "C", {}, "privat"));
    // Also has an empty `ordner`, but in account "b", so no list of "a" may contain it.
    schreiben(s, kontakt("fremd", "D", {}, "", "b"));
    struct Fall {
        std::optional<std::string_view> ordner;
        std::vector<std::string> erwartet;
    };
    // "std" takes in the contact with the empty `ordner`, "privat" does not. An empty filter
    // matches only contacts whose `ordner` is itself empty, and an unknown book gives an empty
    // list, not an error.
    const Fall faelle[] = {
        {std::nullopt, {"leer", "im-std", "im-privat"}},
        {"std", {"leer", "im-std"}},
        {"privat", {"im-privat"}},
        {"", {"leer"}},
        {"unbekannt", {}},
    };
    for (const auto& f : faelle) {
        const std::string name(f.ordner.value_or("(alle)"));
        EXPECT_EQ(ids(store_list_kontakte(s, "a", f.ordner).value()), f.erwartet) << name;
        // A blank search with room for all rows must agree with the plain list, filter and order
        // included.
        EXPECT_EQ(ids(store_search_kontakte(s, "a", "", f.ordner, 100).value()), f.erwartet)
            << name;
        if (f.ordner) {
            auto liste = store_list_kontakt_ids_in_ordner(s, "a", *f.ordner).value();
            // The ids come in no fixed order, so both sides are sorted before comparing.
            std::ranges::sort(liste);
            auto erwartet = f.erwartet;
            std::ranges::sort(erwartet);
            EXPECT_EQ(liste, erwartet) << name;
        }
    }
    // Without a standard book, contacts with an empty `ordner` are in no book's list.
    sql(s, "UPDATE kontaktordner SET standard = 0");
    EXPECT_EQ(store_list_kontakt_ids_in_ordner(s, "a", "std").value(),
              (std::vector<std::string>{"im-std"}));
}

TEST(Kontakte, SucheNachNameUndOrganisation) {
    auto s = speicher_mit_konten();
    schreiben(s, kontakt("1", "Jürgen Özdemir", {"such@x.de"}));
    Contact firma = kontakt("2", "Petra", {"p@x.de"});
    firma.organization = "ÖKO Werke";
    schreiben(s, firma);
    schreiben(s, kontakt("3", "Otto", {"öko@x.de"}));  // addresses are not searched
    struct Fall {
        const char* suche;
        std::uint32_t limit;
        std::vector<std::string> erwartet;
    };
    // "öko" finds contact 2 by its organisation "ÖKO Werke" but not contact 3, which has the text
    // only in its address. For the limit of 2 the sort order is Jürgen, Otto, Petra, hence ids 1
    // and 3.
    const Fall faelle[] = {
        {"özdemir", 10, {"1"}},
        {"  JÜRGEN ", 10, {"1"}},
        {"öko", 10, {"2"}},
        {"such", 10, {}},
        {"", 2, {"1", "3"}},  // the first two in sort order
        {"", 0, {}},
    };
    for (const auto& f : faelle) {
        auto r = store_search_kontakte(s, "a", f.suche, std::nullopt, f.limit);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(ids(*r), f.erwartet) << "'" << f.suche << "' " << f.limit;
    }
    // Search results carry their addresses too, not just the columns of the contact row.
    EXPECT_EQ(store_search_kontakte(s, "a", "petra", std::nullopt, 5).value()[0].emails,
              (std::vector<std::string>{"p@x.de"}));
}

TEST(Kontakte, FindenUeberEineAdresse) {
    auto s = speicher_mit_konten();
    schreiben(s, kontakt("z", "Zweiter", {"geteilt@x.de"}));
    schreiben(s, kontakt("m", "Mia", {"mia@x.de", "geteilt@x.de"}));
    struct Fall {
        const char* adresse;
        std::optional<std::string> erwartet;
    };
    const Fall faelle[] = {
        {"MIA@X.DE", "m"},         {"Mia Muster <mia@x.de>", "m"},
        {"mailto:mia@x.de", "m"},  {"geteilt@x.de", "m"},  // the smallest id wins
        {"kein-at", std::nullopt}, {"fremd@x.de", std::nullopt},
    };
    for (const auto& f : faelle) {
        auto r = store_find_kontakt_by_adresse(s, "a", f.adresse);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->has_value() ? std::optional<std::string>((*r)->id) : std::nullopt, f.erwartet)
            << f.adresse;
    }
    // The contact comes back with all its addresses, not only the one that matched.
    EXPECT_EQ(store_find_kontakt_by_adresse(s, "a", "mia@x.de").value()->emails.size(), 2u);
}

TEST(Kontakte, AbgleichEinesBuchs) {
    auto s = speicher_mit_konten();
    ordner_anlegen(s, "std", true);
    ordner_anlegen(s, "privat", false);
    schreiben(s, kontakt("bleibt", "A", {"a@x.de"}, "std"));
    // With an empty `ordner` this contact lies in the standard book "std", so the comparison below
    // reaches it.
    schreiben(s, kontakt("weg", "B", {"b@x.de"}, ""));
    schreiben(s, kontakt("anderes-buch", "C", {}, "privat"));
    const std::vector<std::string> liste{"bleibt", "weg", "anderes-buch"};
    // Has neither the address nor the `ordner` of the stored contact and still protects it: the id
    // decides.
    const std::vector<Contact> behalten{kontakt("bleibt", "A")};
    // "bleibt" is kept and "anderes-buch" lies in "privat", which leaves "weg" as the one removed.
    EXPECT_EQ(store_delete_kontakte_in_ordner(s, "a", "std", liste, behalten).value(), 1);
    EXPECT_EQ(ids(store_list_kontakte(s, "a", std::nullopt).value()),
              (std::vector<std::string>{"bleibt", "anderes-buch"}));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontakt_adressen"), 1);  // cascade

    EXPECT_TRUE(store_delete_kontakt(s, "a", "bleibt").value());
    // The row is already gone, so the second call answers false without an error.
    EXPECT_FALSE(store_delete_kontakt(s, "a", "bleibt").value());
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontakt_adressen"), 0);
}

TEST(Kontakte, BuecherOrdnenUndBehalten) {
    auto s = speicher_mit_konten();
    ordner_anlegen(s, "A", false, "Alpha");
    ordner_anlegen(s, "B", false, "Beta");
    ordner_anlegen(s, "C", false, "Alpha");
    auto namen = [&] {
        std::vector<std::string> r;
        auto liste = store_list_kontaktordner(s, "a");
        EXPECT_TRUE(liste);
        for (const auto& o : liste.value()) r.push_back(o.id);
        return r;
    };
    EXPECT_EQ(namen(), (std::vector<std::string>{"A", "C", "B"}));  // by name, then id
    // B gets position 0 and A gets 1. "fehlt" names no stored book and is passed over without
    // creating one; C is not listed, has no position and follows the ordered books.
    ASSERT_TRUE(store_reorder_kontaktordner(s, "a", std::vector<std::string>{"B", "A", "fehlt"}));
    EXPECT_EQ(namen(), (std::vector<std::string>{"B", "A", "C"}));
    ordner_anlegen(s, "B", true, "Beta neu");  // keeps its place
    auto liste = store_list_kontaktordner(s, "a").value();
    EXPECT_EQ(liste[0], (PimOrdner{"B", "a", "Beta neu", true}));

    auto leer = store_upsert_kontaktordner(s, PimOrdner{"", "a", "x", false});
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().text(), "Beschädigter Datensatz: Kontaktordner ohne Kennung");
}

TEST(Kontakte, AusduennenNimmtDieKontakteVerschwundenerBuecherMit) {
    auto s = speicher_mit_konten();
    ordner_anlegen(s, "bleibt", false);
    ordner_anlegen(s, "geht", false);
    // The same book id in another account, to show that pruning "a" leaves "b" alone.
    ordner_anlegen(s, "geht", false, "", "b");
    schreiben(s, kontakt("k-bleibt", "A", {}, "bleibt"));
    schreiben(s, kontakt("k-geht", "B", {"b@x.de"}, "geht"));
    schreiben(s, kontakt("k-standard", "C", {}, ""));
    schreiben(s, kontakt("k-fremd", "D", {}, "geht", "b"));

    // An empty list removes nothing, so a sync that delivers no books cannot clear the account.
    EXPECT_EQ(store_prune_kontaktordner(s, "a", std::vector<std::string>{}).value(), 0);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontaktordner"), 3);

    EXPECT_EQ(store_prune_kontaktordner(s, "a", std::vector<std::string>{"bleibt"}).value(), 1);
    // "k-standard" survives because its empty `ordner` names none of the removed books.
    EXPECT_EQ(ids(store_list_kontakte(s, "a", std::nullopt).value()),
              (std::vector<std::string>{"k-bleibt", "k-standard"}));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontakte WHERE account = 'b'"), 1);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontaktordner WHERE account = 'b'"), 1);
}

// More kept ids than SQLite takes parameters in one statement.
TEST(Kontakte, AusduennenMitSehrLangerBehalteliste) {
    auto s = speicher_mit_konten();
    std::vector<std::string> behalten;
    // SQLite's default limit is 32,766 parameters for one statement, so 40,000 ids cannot each be
    // bound in a single one.
    for (int i = 0; i < 40000; ++i) behalten.push_back("buch-" + std::to_string(i));
    ASSERT_TRUE(s.db().stapel("BEGIN"));
    // Only every thousandth id gets a row: buch-0, buch-1000 and so on up to buch-39000, which
    // makes 40 books. The other kept ids match nothing and must do no harm.
    for (int i = 0; i < 40000; i += 1000)
        ordner_anlegen(s, behalten[static_cast<std::size_t>(i)], false);
    ASSERT_TRUE(s.db().stapel("COMMIT"));
    ordner_anlegen(s, "verschwunden", false);
    schreiben(s, kontakt("k", "K", {}, "verschwunden"));
    auto r = store_prune_kontaktordner(s, "a", behalten);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, 1);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontaktordner"), 40);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontakte"), 0);
}

TEST(Kontakte, FehlerBeimSchreibenLassenNichtsZurueck) {
    auto s = speicher_mit_konten();
    auto leer = store_upsert_kontakt(s, kontakt("", "X", {"x@x.de"}));
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().text(), "Beschädigter Datensatz: Kontakt ohne Kennung");

    schreiben(s, kontakt("k", "Alt", {"alt@x.de"}));
    // The account does not exist, so the database refuses the write. The counts below show that
    // neither the contact nor its address stays behind, and that "k" is untouched.
    auto fremd = store_upsert_kontakt(s, kontakt("k2", "Neu", {"neu@x.de"}, "", "unbekannt"));
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().kind, StoreError::Kind::Db);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontakte"), 1);
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM kontakt_adressen"), 1);
}

TEST(Kontakte, BeschaedigtesJsonUndLeereAnschrift) {
    auto s = speicher_mit_konten();
    Contact k = kontakt("k", "K");
    // Blanks and a tab count as empty, so no part of this address has content and the column
    // becomes NULL although the type is set.
    k.address = core::Anschrift{core::Anschriftsart::privat, " ", "", "\t", "", ""};
    schreiben(s, k);
    EXPECT_EQ(test::text(s, "SELECT quote(anschrift) FROM kontakte"), "NULL");

    struct Fall {
        const char* name;
        const char* telefone;
        const char* extensions;
        const char* anschrift;
        std::optional<core::Anschrift> erwartet;
    };
    // A missing "art" reads as geschaeftlich and missing texts as empty. A repeated key voids the
    // whole address. The last case has broken JSON, an array in place of an object and a bare
    // number; each reads as empty and the contact still loads.
    const Fall faelle[] = {
        {"nur Ort", "[]", "{}", R"({"ort":"Bonn"})",
         core::Anschrift{core::Anschriftsart::geschaeftlich, "", "", "Bonn", "", ""}},
        {"art doppelt", "[]", "{}", R"({"art":"privat","art":"privat"})", std::nullopt},
        {"kein Objekt", "{", "[1]", "42", std::nullopt},
    };
    for (const auto& f : faelle) {
        // Written past the upsert to put damaged text into the columns. The values are joined into
        // the SQL, so a case must not contain a single quote.
        sql(s, std::string("UPDATE kontakte SET telefone = '") + f.telefone + "', extensions = '" +
                   f.extensions + "', anschrift = '" + f.anschrift + "'");
        auto gelesen = store_get_kontakt(s, "a", "k");
        ASSERT_TRUE(gelesen) << f.name;
        ASSERT_TRUE(*gelesen) << f.name;
        EXPECT_EQ((*gelesen)->address, f.erwartet) << f.name;
        EXPECT_TRUE((*gelesen)->phones.empty()) << f.name;
        EXPECT_TRUE((*gelesen)->extensions.empty()) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::store
