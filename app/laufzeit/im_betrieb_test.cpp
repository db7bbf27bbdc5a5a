/*
 * Runs a table of failing steps and compares each error's kind and text with the expected ones.
 * The store rows all provoke the same failed DELETE, so their expected text is taken from the
 * store itself; the poisoned rows damage a lock before the step, and the text rows call `aus_text`
 * directly.
 */
#include "app/laufzeit/im_betrieb.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

std::expected<std::int64_t, store::StoreError> fehlschlag(store::Store& s) {
    return s.db().ausfuehren("DELETE FROM gibt_es_nicht");
}

// Wraps the raw store error as an `AppError`, the error type `im_speicher` and `im_kern` demand at
// compile time; this wrapping accounts for the "Speicher: " in the expected texts.
AppResult<std::int64_t> zaehlen(store::Store& s) {
    auto n = fehlschlag(s);
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    return *n;
}

// The store's own text of the failure every case below provokes.
std::string speichertext() {
    auto s = store::test::speicher_mit_konten();
    return fehlschlag(s).error().text();
}

// The reader gets a store and lock of its own, apart from the core's, so a row can poison one of
// them and leave the other usable.
Betrieb betrieb() {
    Betrieb b = test::betrieb_mit(test::kern_ohne_postfach());
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place,
                                                             store::test::speicher_mit_konten());
    return b;
}

// Every runtime step keeps the failure's kind, and its text is the one the commands answered
// when the steps gave text: the store's failure under "Speicher: ", a poisoned lock the core's
// sentence alone, a step that only knows its text that text unchanged.
TEST(ImBetrieb, SchritteBehaltenDieArtMitDemselbenText) {
    struct Fall {
        std::string_view name;
        std::function<AppResult<std::int64_t>(Betrieb&)> schritt;
        AppError::Kind art;
        std::string text;
    };
    const std::vector<Fall> faelle = {
        {"Leser, Speicherfehler", [](Betrieb& b) { return im_leser(b, zaehlen); },
         AppError::Kind::Store, "Speicher: " + speichertext()},
        {"Kern, Speicherfehler",
         [](Betrieb& b) { return im_kern(b, [](Kern& k) { return zaehlen(k.haupt.speicher); }); },
         AppError::Kind::Store, "Speicher: " + speichertext()},
        {"Versand, Speicherfehler",
         [](Betrieb& b) { return im_speicher(*b.leser, kWartenVersand, zaehlen); },
         AppError::Kind::Store, "Speicher: " + speichertext()},
        {"Leser vergiftet",
         [](Betrieb& b) {
             // The guard is a temporary that ends with this statement, so the step below takes the
             // lock afresh instead of meeting its own thread's hold.
             b.leser->sperren()->vergiften();
             return im_leser(b, zaehlen);
         },
         AppError::Kind::Unzugaenglich, std::string(kKernUnklar)},
        {"Kern vergiftet",
         [](Betrieb& b) {
             b.kern->sperren()->vergiften();
             return im_kern(b, [](Kern& k) { return zaehlen(k.haupt.speicher); });
         },
         AppError::Kind::Unzugaenglich, std::string(kKernUnklar)},
        // A text takes the kind its caller names; the wording decides none.
        {"Nur ein Text",
         [](Betrieb&) {
             return aus_text(std::expected<std::int64_t, std::string>(
                                 std::unexpected(std::string("Unbekannte Länge: breit"))),
                             AppError::ungueltig);
         },
         AppError::Kind::Ungueltig, "Unbekannte Länge: breit"},
        {"Derselbe Text, eine andere Art",
         [](Betrieb&) {
             // Same text as the row before with another kind named: the answer's kind follows the
             // argument.
             return aus_text(std::expected<std::int64_t, std::string>(
                                 std::unexpected(std::string("Unbekannte Länge: breit"))),
                             AppError::unzugaenglich);
         },
         AppError::Kind::Unzugaenglich, "Unbekannte Länge: breit"},
        {"Ein Text, der wie ein vergifteter Kern klingt",
         [](Betrieb&) {
             // Even the exact sentence of a poisoned lock stays `Ungueltig` here, because
             // `aus_text` never compares wordings.
             return aus_text(std::expected<std::int64_t, std::string>(
                                 std::unexpected(std::string(kKernUnklar))),
                             AppError::ungueltig);
         },
         AppError::Kind::Ungueltig, std::string(kKernUnklar)},
        {"Eigener Fehler mit Text",
         [](Betrieb& b) {
             // The guard must outlive the call that uses the store. The raw store error goes
             // through its own `text()`, so no "Speicher: " is put in front.
             auto z = b.leser->sperren();
             return aus_text(fehlschlag(**z), AppError::ungueltig);
         },
         AppError::Kind::Ungueltig, speichertext()},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Built anew for each row, since a lock poisoned by one row would fail the later ones.
        Betrieb b = betrieb();
        auto r = fall.schritt(b);
        // Stops the test before `error()` is read from a result that holds a value.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, fall.art);
        EXPECT_EQ(r.error().text(), fall.text);
    }
}

}  // namespace
}  // namespace kelvo::app
