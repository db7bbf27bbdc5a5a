/*
 * Runs the contact steps against a test provider that records its calls, and checks both sides:
 * what was sent and which rows are left in the store. Rows come in either directly through
 * `ablegen` or through a save. The provider's behaviour is set on `anbieter` (`fehler`,
 * `antwort_id`, `neue_id_je_speichern`) before a call, and later steps of the same test build on
 * it and on the rows left so far, so the steps of a test can't be reordered freely.
 */
#include "app/pim/kontakte_intern.hpp"

#include "app/pim/test_pim.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/pim_ordner.hpp"

namespace kelvo::app {
namespace {

struct Kontakte : test::PimTest {
    void SetUp() override {
        // Two standard address books; "b2" comes first by rank.
        ASSERT_TRUE(store::store_upsert_kontaktordner(s, {"b1", "a", "Adressen", true}));
        ASSERT_TRUE(store::store_upsert_kontaktordner(s, {"b2", "a", "Zweit", true}));
        // "b1" was stored first and also sorts first by name, so a default of "b2" can only come
        // from the position: 0 for "b2", 1 for "b1".
        const std::string ids[] = {"b2", "b1"};
        ASSERT_TRUE(store::store_reorder_kontaktordner(s, "a", ids));
    }
    // Puts a row into the store without the provider. The default folder "" stands for a contact
    // in no address book, which the steps treat as being in the standard one. The extension is a
    // marker: `KontaktEingabe` has no field for it, so where it turns up later it was carried over
    // from this row.
    void ablegen(std::string id, std::string ordner = "") {
        core::Contact k;
        k.id = std::move(id);
        k.account = "a";
        k.collection = std::move(ordner);
        k.display_name = "Anna";
        k.emails = {"anna@x.de"};
        k.extensions = {{"dav.raw", "V"}};
        ASSERT_TRUE(store::store_upsert_kontakt(s, k));
    }
};

// A valid new contact, since `id` and `ordner` stay unset until a test fills them.
KontaktEingabe eingabe(std::vector<std::string> adressen = {"anna@x.de"}) {
    KontaktEingabe e;
    e.name = " Anna ";
    e.adressen = std::move(adressen);
    return e;
}

// The refusals must come before the provider is asked. That is why the check for an empty call
// list stands after all of them, including the blank ids for deleting and moving.
TEST_F(Kontakte, EingabeRegelnVorJedemZugriff) {
    const std::string zu_viele_adressen =
        "Ein Kontakt fuehrt hoechstens 3 Mailadressen; dieser hat 4. Entferne eine, dann "
        "laesst er sich speichern.";
    auto vier = eingabe({"a@x.de", "b@x.de", "c@x.de", "d@x.de"});
    // Breaks both limits at once; the expected text names the addresses, which pins the order of
    // the two checks.
    auto vier_und_vier = vier;
    vier_und_vier.telefone = {"1", "2", "3", "4"};
    auto vier_nummern = eingabe();
    vier_nummern.telefone = {"1", "2", "3", "4"};
    // Every text here is blank, so nothing is left after trimming and the contact counts as empty,
    // although two addresses and a company were passed.
    KontaktEingabe leer;
    leer.name = "  ";
    leer.adressen = {"", " "};
    leer.firma = " ";
    struct Fall {
        std::string name;
        KontaktEingabe e;
        std::string text;
    };
    const Fall faelle[] = {
        {"vier_adressen", vier, zu_viele_adressen},
        {"adressen_zuerst", vier_und_vier, zu_viele_adressen},
        {"vier_nummern", vier_nummern,
         "Ein Kontakt fuehrt hoechstens 3 Rufnummern (geschaeftlich, mobil, privat); dieser hat "
         "4. Entferne eine, dann laesst er sich speichern."},
        {"nichts", leer,
         "Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer oder eine Firma."},
    };
    for (const auto& f : faelle) {
        auto r = kontakt_beim_anbieter_speichern(kern, std::nullopt, f.e);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().kind, AppError::Kind::Ungueltig) << f.name;
        EXPECT_EQ(r.error().text(), f.text) << f.name;
    }
    EXPECT_EQ(kontakt_beim_anbieter_loeschen(kern, std::nullopt, " ").error().text(),
              "Kein Kontakt genannt.");
    EXPECT_EQ(kontakt_beim_anbieter_verschieben(kern, std::nullopt, "", "b1").error().text(),
              "Kein Kontakt genannt.");
    EXPECT_TRUE(anbieter.aufrufe.empty());

    // Blank entries do not count; a number alone is enough.
    leer.telefone = {" 030 1 "};
    // Four entries, one of them blank: three remain, exactly the limit, so the save goes through.
    // Counting before the blank ones are dropped would refuse it.
    leer.adressen = {"a@x.de", " ", "b@x.de", "c@x.de"};
    ASSERT_TRUE(kontakt_beim_anbieter_speichern(kern, std::nullopt, leer));
    const auto& k = anbieter.gespeicherte_kontakte.at(0);
    EXPECT_EQ(k.display_name, "");
    EXPECT_EQ(k.emails, (std::vector<std::string>{"a@x.de", "b@x.de", "c@x.de"}));
    EXPECT_EQ(k.phones, std::vector<std::string>{"030 1"});
    // A company of blanks is sent as absent, not as an empty text.
    EXPECT_EQ(k.organization, std::nullopt);
}

TEST_F(Kontakte, NeuerKontaktInErstemStandardordner) {
    auto e = eingabe();
    e.firma = " Firma ";
    // Only the kind is set; the other fields are blank, empty or a tab. Such an address is sent as
    // none at all.
    e.anschrift = core::Anschrift{core::Anschriftsart::privat, " ", "", "\t", "", ""};
    auto r = kontakt_beim_anbieter_speichern(kern, std::nullopt, e);
    ASSERT_TRUE(r) << r.error().text();
    const auto& k = anbieter.gespeicherte_kontakte.at(0);
    EXPECT_EQ(k.collection, "b2");
    EXPECT_EQ(k.organization, "Firma");
    EXPECT_EQ(k.address, std::nullopt);
    // The row stands under the id the provider answered, and it is the only one.
    EXPECT_EQ(zeilen("kontakte"), "a/" + *r);

    // `e` still has no id, so this save makes a second new contact, found at index 1. The folder
    // is trimmed before use.
    e.ordner = " b1 ";
    ASSERT_TRUE(kontakt_beim_anbieter_speichern(kern, std::nullopt, e));
    EXPECT_EQ(anbieter.gespeicherte_kontakte.at(1).collection, "b1");
}

TEST_F(Kontakte, GespeicherterKontaktBehaeltOrdnerUndErweiterungen) {
    ablegen("k1", "b1");
    auto e = eingabe();
    e.id = " k1 ";
    // The input asks for "b2" while the row lies in "b1". The stored folder wins: a save does not
    // move a contact, only the move step does.
    e.ordner = "b2";
    ASSERT_TRUE(kontakt_beim_anbieter_speichern(kern, std::nullopt, e));
    const auto& k = anbieter.gespeicherte_kontakte.at(0);
    EXPECT_EQ(k.id, "k1");
    EXPECT_EQ(k.collection, "b1");
    EXPECT_EQ(k.extensions, (core::Extensions{{"dav.raw", "V"}}));
}

// CardDAV answers a new id on every save: the contact must not show twice.
TEST_F(Kontakte, NeueKennungJeSpeichernLaesstEineZeile) {
    anbieter.neue_id_je_speichern = true;
    auto e = eingabe();
    auto erst = kontakt_beim_anbieter_speichern(kern, " a ", e);
    ASSERT_TRUE(erst) << erst.error().text();
    e.id = *erst;
    auto zweit = kontakt_beim_anbieter_speichern(kern, " a ", e);
    ASSERT_TRUE(zweit);
    // Compares the whole table, so a row left under the first id would fail here.
    EXPECT_EQ(zeilen("kontakte"), "a/" + *zweit);
}

TEST_F(Kontakte, Loeschen) {
    // Not stored here: asked with an empty folder, nothing removed.
    ASSERT_TRUE(kontakt_beim_anbieter_loeschen(kern, std::nullopt, "fremd"));
    // Unlike a note, a contact without a local row is still deleted at the provider; with no row
    // there is no folder to name.
    EXPECT_EQ(anbieter.loeschungen.at(0),
              (test::TestAnbieter::Loeschung{"delete_contact", "fremd", ""}));

    ablegen("k1");
    anbieter.fehler["delete_contact"] = core::BackendError::network("aus");
    EXPECT_EQ(kontakt_beim_anbieter_loeschen(kern, "", " k1 ").error().kind,
              AppError::Kind::Anbieter);
    // A provider error ends the deletion before the local row is touched. The one recorded
    // deletion is still that of "fremd".
    EXPECT_EQ(zeilen("kontakte"), "a/k1");
    EXPECT_EQ(anbieter.loeschungen.size(), 1u);

    // Exchange's code in a server error's text does not count as gone.
    anbieter.fehler["delete_contact"] = core::BackendError::server(404, "ErrorItemNotFound");
    EXPECT_FALSE(kontakt_beim_anbieter_loeschen(kern, " a ", " k1 "));
    EXPECT_EQ(zeilen("kontakte"), "a/k1");

    // Already gone at the provider: gone here too, as for events and notes.
    anbieter.fehler["delete_contact"] =
        core::BackendError::not_found("Kontakt loeschen (DeleteItem): ErrorItemNotFound");
    ASSERT_TRUE(kontakt_beim_anbieter_loeschen(kern, " a ", " k1 "));
    EXPECT_EQ(zeilen("kontakte"), "");

    ablegen("k2");
    anbieter.fehler.clear();
    ASSERT_TRUE(kontakt_beim_anbieter_loeschen(kern, std::nullopt, "k2"));
    // The empty stored folder is the standard address book.
    EXPECT_EQ(anbieter.loeschungen.back(),
              (test::TestAnbieter::Loeschung{"delete_contact", "k2", "b2"}));
}

TEST_F(Kontakte, Verschieben) {
    // The provider has to be told the old folder, and only the local row knows it; without the row
    // the move is refused. The message shows the id trimmed.
    EXPECT_EQ(kontakt_beim_anbieter_verschieben(kern, std::nullopt, " k1 ", "b1").error().text(),
              "Der Kontakt k1 liegt in diesem Postfach nicht vor — ohne seinen bisherigen Ordner "
              "laesst er sich nicht verschieben.");
    ablegen("k1");
    // In the standard folder already: nothing asked.
    EXPECT_EQ(kontakt_beim_anbieter_verschieben(kern, std::nullopt, "k1", std::nullopt).value(),
              "k1");
    // The stored folder "" resolves to "b2", and so does an absent target. Source and target are
    // then equal and the id is answered unchanged.
    EXPECT_EQ(kontakt_beim_anbieter_verschieben(kern, std::nullopt, "k1", "b2").value(), "k1");
    EXPECT_TRUE(anbieter.verschiebungen.empty());

    anbieter.antwort_id = "k1-neu";
    auto r = kontakt_beim_anbieter_verschieben(kern, std::nullopt, "k1", " b1 ");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(anbieter.verschiebungen.at(0),
              (test::TestAnbieter::Verschiebung{"move_contact", "k1", "b2", "b1"}));
    // The provider answered another id, so the row under "k1" has to give way to the one under
    // "k1-neu", with its extensions carried over.
    EXPECT_EQ(zeilen("kontakte"), "a/k1-neu");
    auto k = store::store_get_kontakt(s, "a", "k1-neu").value().value();
    EXPECT_EQ(k.collection, "b1");
    EXPECT_EQ(k.extensions, (core::Extensions{{"dav.raw", "V"}}));

    // Same id answered: the row takes the folder, nothing is deleted.
    anbieter.antwort_id.reset();
    ASSERT_TRUE(kontakt_beim_anbieter_verschieben(kern, std::nullopt, "k1-neu", "b2"));
    // Removing the old id after the write would take away the very row just written, as both ids
    // are equal here.
    EXPECT_EQ(zeilen("kontakte"), "a/k1-neu");
}

}  // namespace
}  // namespace kelvo::app
