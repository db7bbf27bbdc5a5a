/*
 * Checks which notes reach the provider, what is sent and what the store holds afterwards. The
 * test provider records its calls and answers as set on `anbieter`; rows are put in through
 * `ablegen` or come from a save. Steps within a test share the rows and the provider's settings,
 * so each builds on the ones before.
 */
#include "app/pim/notizen_intern.hpp"

#include "app/pim/rahmen.hpp"
#include "app/pim/test_pim.hpp"
#include "store/pim/notizen.hpp"

namespace kelvo::app {
namespace {

// Turns on the capability without which notes stay local; the route test turns it off again for
// its last step.
struct Notizen : test::PimTest {
    void SetUp() override { anbieter.faehigkeiten.notizen = true; }
    // The padded title and text show which of them is trimmed. The time is written in hex because
    // local ids carry it that way.
    AppResult<std::string> speichern(std::optional<std::string_view> id, bool nur_lokal = false,
                                     std::int64_t zeit = 0x300) {
        return notiz_beim_anbieter_speichern(kern, std::nullopt, id, " Titel ", " text ",
                                             "<p>x</p>", zeit, nur_lokal);
    }
    // The times 100 and 200 differ from the 0x300 of a save, so a check can tell a kept time from
    // a new one.
    void ablegen(std::string id, std::string ordner = "f1") {
        core::Note n{id, "a", ordner, "Alt", "alt", "", 100, 200};
        ASSERT_TRUE(store::store_upsert_notiz(s, n));
    }
};

TEST_F(Notizen, RouteNachKennungFlagUndFaehigkeit) {
    // Local-only flag on a new note: a local id, no provider call.
    auto lokal = speichern(" ", true);
    ASSERT_TRUE(lokal);
    // 0x300 appears as "300" after the prefix; the rest of the id is left open.
    EXPECT_TRUE(lokal->starts_with("n300-")) << *lokal;
    EXPECT_EQ(anbieter.anzahl("save_note"), 0);
    EXPECT_TRUE(notiz_dto_bauen(store::store_get_notiz(s, "a", *lokal).value().value()).nurHier);
    // A local id stays local whatever the flag says.
    EXPECT_EQ(speichern(*lokal).value(), *lokal);
    EXPECT_EQ(anbieter.anzahl("save_note"), 0);

    // A provider id without local row: sent with empty folder and the caller's time.
    anbieter.antwort_id = "p1";
    // The flag is set and the provider is called all the same, because the note already has an id
    // that isn't local.
    EXPECT_EQ(speichern("p1", true).value(), "p1");
    const auto& gesendet = anbieter.gespeicherte_notizen.at(0);
    EXPECT_EQ(gesendet, (core::Note{"p1", "a", "", "Titel", " text ", "<p>x</p>", 0x300, 0x300}));

    // Without the notes flag a new note stays here.
    anbieter.faehigkeiten.notizen = false;
    // The id passed is absent and `nur_lokal` is false, so the missing capability alone leads to
    // the local id.
    EXPECT_TRUE(ist_lokale_kennung("n", speichern(std::nullopt).value()));
}

TEST_F(Notizen, SpeichernBehaeltOrdnerUndErstellzeitNeueKennungErsetztZeile) {
    ablegen("p1");
    anbieter.neue_id_je_speichern = true;
    auto r = speichern("p1");
    ASSERT_TRUE(r) << r.error().text();
    // Only the row under the new id is left; the one under "p1" was replaced, not doubled.
    EXPECT_EQ(zeilen("notizen"), "a/" + *r);
    auto n = store::store_get_notiz(s, "a", *r).value().value();
    // Folder "f1" and creation time 100 come from the old row, everything else from the save.
    EXPECT_EQ(n, (core::Note{*r, "a", "f1", "Titel", " text ", "<p>x</p>", 100, 0x300}));
}

TEST_F(Notizen, Verschieben) {
    EXPECT_EQ(notiz_beim_anbieter_verschieben(kern, std::nullopt, "p1", "f2").error().text(),
              "Diese Notiz gibt es hier nicht.");
    ablegen("p1");
    // The target equals the stored folder, so the id is answered without a provider call.
    EXPECT_EQ(notiz_beim_anbieter_verschieben(kern, std::nullopt, "p1", "f1").value(), "p1");
    EXPECT_TRUE(anbieter.verschiebungen.empty());
    // The comparison is exact: " f1" is another folder and goes to the provider.
    EXPECT_EQ(notiz_beim_anbieter_verschieben(kern, std::nullopt, "p1", " f1").value(), "p1");
    EXPECT_EQ(anbieter.verschiebungen.at(0),
              (test::TestAnbieter::Verschiebung{"move_note", "p1", "f1", " f1"}));

    // From here a move answers "p2", whichever note is moved; "p3" must therefore end up under
    // "p2".
    anbieter.antwort_id = "p2";
    ablegen("p3");
    auto r = notiz_beim_anbieter_verschieben(kern, std::nullopt, "p3", "f2");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, "p2");
    auto n = store::store_get_notiz(s, "a", "p2").value().value();
    // Only the id and the folder differ from the row put in. The change time stays 200, as a move
    // is not an edit.
    EXPECT_EQ(n, (core::Note{"p2", "a", "f2", "Alt", "alt", "", 100, 200}));
    EXPECT_FALSE(store::store_get_notiz(s, "a", "p3").value());

    anbieter.fehler["move_note"] = core::BackendError::network("aus");
    EXPECT_EQ(notiz_beim_anbieter_verschieben(kern, std::nullopt, "p2", "f3").error().kind,
              AppError::Kind::Anbieter);
    // The provider refused, so the row still names the folder from the last successful move.
    EXPECT_EQ(store::store_get_notiz(s, "a", "p2").value()->ordner, "f2");
}

TEST_F(Notizen, LoeschenMitHinweis) {
    // Not stored here: the provider is not asked and nothing was removed.
    auto r = notiz_beim_anbieter_loeschen(kern, std::nullopt, "p1");
    ASSERT_TRUE(r);
    // `weg` is false because no row went, yet the call itself succeeds.
    EXPECT_EQ(*r, (NotizLoeschenDto{false, std::nullopt}));
    EXPECT_EQ(anbieter.anzahl("delete_note"), 0);

    ablegen("p1");
    anbieter.fehler["delete_note"] =
        core::BackendError::not_found("Notiz loeschen (DeleteItem): ErrorItemNotFound");
    r = notiz_beim_anbieter_loeschen(kern, std::nullopt, "p1");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(r->weg);
    // The hint quotes the error's full text, including the "Nicht gefunden: " that the error puts
    // before its message.
    EXPECT_EQ(r->hinweis,
              "Der Anbieter kennt diese Notiz nicht (Nicht gefunden: Notiz loeschen (DeleteItem): "
              "ErrorItemNotFound). Sie lag nur auf diesem Rechner und ist jetzt weg.");

    // Exchange's code in a server error's text is a failure: the note stays.
    ablegen("p1");
    anbieter.fehler["delete_note"] = core::BackendError::server(404, "ErrorItemNotFound");
    // The kind of the error decides, not its wording: the same code counts as gone in a not-found
    // error and as a failure here.
    EXPECT_EQ(notiz_beim_anbieter_loeschen(kern, std::nullopt, "p1").error().text(),
              "Postfach: Der Server meldet einen Fehler (404): ErrorItemNotFound");
    EXPECT_EQ(zeilen("notizen"), "a/p1");

    anbieter.fehler.clear();
    // The row survived the failed attempt, so it can be deleted now; an ordinary deletion carries
    // no hint.
    EXPECT_EQ(notiz_beim_anbieter_loeschen(kern, std::nullopt, "p1").value(),
              (NotizLoeschenDto{true, std::nullopt}));
}

}  // namespace
}  // namespace kelvo::app
