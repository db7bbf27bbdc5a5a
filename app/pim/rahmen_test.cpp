/*
 * Checks the form and uniqueness of local ids, their recognition, and that only the error kind
 * marks an item as unknown to the provider. It needs neither core nor store, because the functions
 * under test work on their arguments alone.
 */
#include "app/pim/rahmen.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kelvo::app {
namespace {

// The time is the same in every round, so the ids can differ only in the part after the dash.
TEST(LokaleKennung, FormUndVerschiedenInEinerMillisekunde) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        auto id = lokale_kennung_bilden("a", 0x18c0ffee);
        ASSERT_TRUE(id.starts_with("a18c0ffee-")) << id;
        // The 10 is the length of "a18c0ffee-": one prefix letter, eight time digits and the dash.
        EXPECT_GE(id.size() - 10, 8u) << id;
        EXPECT_TRUE(ist_lokale_kennung("a", id)) << id;
        EXPECT_FALSE(ist_lokale_kennung("n", id)) << id;
        ids.insert(std::move(id));
    }
    EXPECT_EQ(ids.size(), 1000u);
    // Time 0 must still give one digit, or the id would not be recognised as local.
    EXPECT_TRUE(lokale_kennung_bilden("n", 0).starts_with("n0-"));
}

TEST(LokaleKennung, Erkennung) {
    struct Fall {
        std::string_view praefix, id;
        bool lokal;
    };
    // In "a1-2-3" the part after the first dash is "2-3", which is not pure hex; "AAMkAGI2=" fails
    // at once because the prefix is case-sensitive.
    const Fall faelle[] = {
        {"a", "aFF-1", true},         {"a", "a1a-00ff", true},   {"a", "a", false},
        {"a", "a-1", false},          {"a", "a1-", false},       {"a", "a1-2-3", false},
        {"a", "a1g-2", false},        {"a", "a1-G", false},      {"a", "n1-2", false},
        {"n", "n18c-0000000a", true}, {"a", "AAMkAGI2=", false}, {"a", "", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(ist_lokale_kennung(f.praefix, f.id), f.lokal) << f.id;
}

// The kind decides, never the words: Exchange's codes in the text of another kind are a failure.
TEST(BeimAnbieterUnbekannt, NachArtNichtNachWortlaut) {
    using E = core::BackendError;
    struct Fall {
        E fehler;
        bool unbekannt;
    };
    // Even a server error with status 404 stays a failure, since its kind is not NotFound.
    const Fall faelle[] = {
        {E::not_found("Termin loeschen (DeleteItem): ErrorItemNotFound"), true},
        {E::not_found("Notiz loeschen (DeleteItem): ErrorInvalidIdMalformed"), true},
        {E::not_found("DAV-Ressource"), true},
        {E::server(500, "ErrorItemNotFound"), false},
        {E::server(404, "ErrorItemNotFound"), false},
        {E::other("x ErrorInvalidIdMalformed y"), false},
        {E::protocol("Nicht gefunden: Termin loeschen (DeleteItem): ErrorItemNotFound"), false},
        {E::network("weg"), false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(beim_anbieter_unbekannt(f.fehler), f.unbekannt) << f.fehler.text();
}

}  // namespace
}  // namespace kelvo::app
