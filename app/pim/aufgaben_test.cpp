/*
 * Runs the provider steps for tasks against a recording test provider and a real store. Each test
 * sets what the provider can do, which call fails or which id it answers, then checks three
 * things: the result, the calls the provider saw, and the rows left in the store. The provider
 * starts without the ability to keep tasks, so tests that want the provider route switch it on
 * first.
 */
#include "app/pim/aufgaben_intern.hpp"

#include "app/pim/rahmen.hpp"
#include "app/pim/test_pim.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/store.hpp"

namespace kelvo::app {
namespace {

using Aufgaben = test::PimTest;

// The spaces around the title are deliberate: a stored "Anrufen" proves the trimming.
AufgabeEingabe eingabe(std::optional<std::string> id = std::nullopt) {
    AufgabeEingabe e;
    e.titel = " Anrufen ";
    e.id = std::move(id);
    return e;
}

// Optional fields are filled with recognisable values, so that a save that drops one shows up when
// whole tasks are compared.
core::Task gespeichert(std::string id = "t1") {
    core::Task t;
    t.id = std::move(id);
    t.account = "a";
    t.title = "Alt";
    t.due_at = 5;
    t.source_message = "m1";
    t.collection = "f1";
    t.extensions = {{"graph.x", "1"}};
    return t;
}

// A task of an account whose provider keeps none stays here, under a local
// id, for good: also after the provider learns to keep tasks.
TEST_F(Aufgaben, OhneAufgabenAnbieterLokalFuerImmer) {
    // The time goes into the local id in hexadecimal, so 0x18c gives an id that starts with
    // "a18c-".
    auto id = aufgabe_beim_anbieter_speichern(kern, std::nullopt, 0x18c, eingabe());
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_TRUE(id->starts_with("a18c-")) << *id;
    EXPECT_TRUE(ist_lokale_kennung("a", *id));
    EXPECT_EQ(anbieter.aufrufe, std::vector<std::string>{});
    auto zeile = store::store_get_aufgabe(s, "a", *id).value();
    ASSERT_TRUE(zeile);
    EXPECT_EQ(zeile->title, "Anrufen");
    EXPECT_TRUE(aufgabe_dto_bauen(*zeile).nurHier);

    anbieter.faehigkeiten.aufgaben = true;
    // A later time is passed on purpose: the id must not be built anew from 0x200.
    auto wieder = aufgabe_beim_anbieter_speichern(kern, std::nullopt, 0x200, eingabe(*id));
    ASSERT_TRUE(wieder);
    EXPECT_EQ(*wieder, *id);
    // The move of a local task only changes the folder in the row, as the call counts below show.
    ASSERT_TRUE(aufgabe_beim_anbieter_verschieben(kern, std::nullopt, *id, "f2"));
    EXPECT_EQ(anbieter.anzahl("save_task") + anbieter.anzahl("move_task"), 0);
    EXPECT_EQ(store::store_get_aufgabe(s, "a", *id).value()->collection, "f2");
    EXPECT_TRUE(aufgabe_beim_anbieter_loeschen(kern, *id, std::nullopt).value());
    EXPECT_EQ(anbieter.anzahl("delete_task"), 0);

    // Not connected here: the local route too, without an error.
    auto fremd = aufgabe_beim_anbieter_speichern(kern, "b", 1, eingabe());
    ASSERT_TRUE(fremd) << fremd.error().text();
    // The account differs, but the prefix is that of tasks in general, not of the account.
    EXPECT_TRUE(ist_lokale_kennung("a", *fremd));
}

TEST_F(Aufgaben, GespeicherteAufgabeBehaeltOrdnerQuelleUndErweiterungen) {
    ASSERT_TRUE(store::store_upsert_aufgabe(s, gespeichert()));
    anbieter.faehigkeiten.aufgaben = true;
    // Padded id and blank folder: the first must still find row t1, the second must leave f1 in
    // place.
    auto e = eingabe(" t1 ");
    e.ordner = " ";
    auto r = aufgabe_beim_anbieter_speichern(kern, std::nullopt, 1, e);
    ASSERT_TRUE(r) << r.error().text();
    auto soll = gespeichert();
    soll.title = "Anrufen";
    soll.due_at = std::nullopt;  // absent clears the due time
    // Provider and store must get the same merged task, compared as a whole.
    EXPECT_EQ(anbieter.gespeicherte_aufgaben.at(0), soll);
    EXPECT_EQ(store::store_get_aufgabe(s, "a", "t1").value(), soll);

    // Empty but present, so it replaces "m1" where the absent value above kept it.
    e.quelle = "";
    e.ordner = " f9 ";
    ASSERT_TRUE(aufgabe_beim_anbieter_speichern(kern, std::nullopt, 1, e));
    EXPECT_EQ(anbieter.gespeicherte_aufgaben.at(1).source_message, "");
    EXPECT_EQ(anbieter.gespeicherte_aufgaben.at(1).collection, "f9");
    EXPECT_FALSE(aufgabe_dto_bauen(gespeichert()).nurHier);
}

// A provider that answers another id re-keys the row instead of leaving two.
TEST_F(Aufgaben, NeueKennungErsetztZeile) {
    ASSERT_TRUE(store::store_upsert_aufgabe(s, gespeichert()));
    anbieter.faehigkeiten.aufgaben = true;
    anbieter.antwort_id = "t2";
    // The account name is trimmed as well; the row found below is under "a", not " a ".
    auto r = aufgabe_beim_anbieter_speichern(kern, " a ", 1, eingabe("t1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "t2");
    EXPECT_EQ(zeilen("aufgaben"), "a/t2");
}

// The provider is asked before the store is written, so a failed call for a new task leaves no row
// behind.
TEST_F(Aufgaben, AnbieterfehlerSpeichertNichts) {
    anbieter.faehigkeiten.aufgaben = true;
    anbieter.fehler["save_task"] = core::BackendError::timeout(30000);
    auto r = aufgabe_beim_anbieter_speichern(kern, std::nullopt, 1, eingabe());
    EXPECT_EQ(r.error().kind, AppError::Kind::Anbieter);
    EXPECT_EQ(zeilen("aufgaben"), "");
    // The provider would still fail with a timeout here; getting the title's error shows that the
    // title is checked before it is asked.
    EXPECT_EQ(
        aufgabe_beim_anbieter_speichern(kern, std::nullopt, 1, AufgabeEingabe{}).error().text(),
        "Eine Aufgabe braucht einen Titel.");
}

TEST_F(Aufgaben, Loeschen) {
    anbieter.faehigkeiten.aufgaben = true;
    // A success that holds false: nothing was stored, so nothing was deleted or sent.
    EXPECT_FALSE(aufgabe_beim_anbieter_loeschen(kern, "t1", std::nullopt).value());
    EXPECT_EQ(anbieter.anzahl("delete_task"), 0);

    ASSERT_TRUE(store::store_upsert_aufgabe(s, gespeichert()));
    anbieter.fehler["delete_task"] = core::BackendError::network("aus");
    EXPECT_EQ(aufgabe_beim_anbieter_loeschen(kern, "t1", std::nullopt).error().kind,
              AppError::Kind::Anbieter);
    EXPECT_EQ(zeilen("aufgaben"), "a/t1");

    // Exchange's code in another kind's text does not count as gone.
    anbieter.fehler["delete_task"] = core::BackendError::other("ErrorInvalidIdMalformed");
    // Here the result itself is the error, unlike the held false above.
    EXPECT_FALSE(aufgabe_beim_anbieter_loeschen(kern, "t1", std::nullopt));
    EXPECT_EQ(zeilen("aufgaben"), "a/t1");

    // The same code under the not-found kind does count as gone, and the local row goes too.
    anbieter.fehler["delete_task"] =
        core::BackendError::not_found("Aufgabe loeschen (DeleteItem): ErrorInvalidIdMalformed");
    EXPECT_TRUE(aufgabe_beim_anbieter_loeschen(kern, "t1", std::nullopt).value());
    EXPECT_EQ(zeilen("aufgaben"), "");
}

TEST_F(Aufgaben, VerschiebenBeimAnbieterSchluesseltUm) {
    anbieter.faehigkeiten.aufgaben = true;
    EXPECT_EQ(aufgabe_beim_anbieter_verschieben(kern, std::nullopt, "t1", "f2").error().text(),
              "Diese Aufgabe gibt es hier nicht.");
    ASSERT_TRUE(store::store_upsert_aufgabe(s, gespeichert()));
    // The task is already in f1, so its id comes back without a request.
    EXPECT_EQ(aufgabe_beim_anbieter_verschieben(kern, std::nullopt, "t1", "f1").value(), "t1");
    EXPECT_TRUE(anbieter.verschiebungen.empty());

    anbieter.antwort_id = "t1-neu";
    auto r = aufgabe_beim_anbieter_verschieben(kern, std::nullopt, "t1", "f2");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, "t1-neu");
    // The provider is given the old id with both folders, source and target; the new id exists
    // only in its answer.
    EXPECT_EQ(anbieter.verschiebungen.at(0),
              (test::TestAnbieter::Verschiebung{"move_task", "t1", "f1", "f2"}));
    EXPECT_EQ(zeilen("aufgaben"), "a/t1-neu");
    EXPECT_EQ(store::store_get_aufgabe(s, "a", "t1-neu").value()->collection, "f2");
}

TEST_F(Aufgaben, Ordner) {
    auto neu = aufgabenordner_beim_anbieter_anlegen(kern, "Projekt", std::nullopt);
    ASSERT_TRUE(neu) << neu.error().text();
    EXPECT_EQ(*neu, (PimOrdnerDto{"ordner-Projekt", "a", "Projekt", false, 0}));
    ASSERT_TRUE(store::store_upsert_aufgabe(s, [] {
        auto t = gespeichert();
        t.collection = "ordner-Projekt";
        return t;
    }()));
    // A blank account means the main account, as an absent one does.
    ASSERT_TRUE(aufgabenordner_beim_anbieter_loeschen(kern, "ordner-Projekt", " "));
    EXPECT_EQ(zeilen("aufgabenordner"), "");
    // The folder row is gone, yet the task still names it.
    EXPECT_EQ(store::store_get_aufgabe(s, "a", "t1").value()->collection, "ordner-Projekt");

    anbieter.fehler["create_task_folder"] =
        core::BackendError::unsupported("Dieses Postfach kann keine Aufgabenordner anlegen.");
    // The provider's own sentence arrives with the prefixes for its origin and its kind in front.
    EXPECT_EQ(aufgabenordner_beim_anbieter_anlegen(kern, "X", std::nullopt).error().text(),
              "Postfach: Nicht unterstützt: Dieses Postfach kann keine Aufgabenordner anlegen.");
    // An unknown account fails before the provider is reached, so the kind is Ablage although the
    // provider's error is still set.
    EXPECT_EQ(aufgabenordner_beim_anbieter_anlegen(kern, "X", "c").error().kind,
              AppError::Kind::Ablage);
}

// While the remembered main account's provider could not be opened, the core
// has no main account but the views still show that account's mails: a task
// taken from one lands under it. Without any account the error says so.
TEST_F(Aufgaben, OhneHauptkontoImKernUnterDemGemerktenKonto) {
    // Nothing is remembered in the store yet, so neither place names an account.
    kern.hauptkonto.clear();
    auto ohne = aufgabe_beim_anbieter_speichern(kern, std::nullopt, 1, eingabe());
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error().text(),
              "Es ist kein Postfach eingerichtet — ohne eines lässt sich hier nichts ablegen.");

    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "b"));
    auto id = aufgabe_beim_anbieter_speichern(kern, " ", 1, eingabe());
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(zeilen("aufgaben"), "b/" + *id);
    // Deleting without an account must resolve to the same "b", or the row would not be found.
    EXPECT_TRUE(aufgabe_beim_anbieter_loeschen(kern, *id, std::nullopt).value());
    EXPECT_EQ(zeilen("aufgaben"), "");
}

}  // namespace
}  // namespace kelvo::app
