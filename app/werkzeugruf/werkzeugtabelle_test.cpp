#include "app/werkzeugruf/werkzeugtabelle.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/json_schema.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

// A name is found only exactly as written.
TEST(Werkzeugtabelle, FindetNurDenGenauenNamen) {
    // Pointer subtraction gives the row index, which is defined only while the lookup returns an
    // element of this array; no hit becomes -1.
    auto zeile = [](std::string_view n) {
        const auto* w = kern_werkzeugdefinition_finden(n);
        return w ? w - KERN_WERKZEUGE.data() : -1;
    };
    // Row 0 and row 102 are the two ends of the 103 rows, so a search that misses either end shows
    // here.
    EXPECT_EQ(zeile("mail.suchen"), 83);
    EXPECT_EQ(zeile("planning.move_event"), 0);
    EXPECT_EQ(zeile("dateien.lesen"), 102);
    // One sample each for a changed capital, a trailing space, a bare family prefix, the empty
    // name and names that no row has.
    for (auto n : {"Mail.suchen", "mail.suchen ", "mail", "", "files.read", "gedaechtnis.merken"})
        EXPECT_EQ(zeile(n), -1) << n;
}

// Every row by its name, from a copy of its bytes, and every near miss of a name (one byte more,
// one less, the last or first one changed, only its end): the row of exactly that name, or none.
TEST(Werkzeugtabelle, JederNameFindetSeineZeile) {
    // The reference is a plain scan from the first row. It is needed because a near miss may
    // happen to be another row's name, so the expected result below cannot simply be null.
    const auto genau = [](std::string_view n) -> const KernWerkzeug* {
        for (const auto& w : KERN_WERKZEUGE)
            if (w.name == n) return &w;
        return nullptr;
    };
    for (const auto& w : KERN_WERKZEUGE) {
        // The copy lies at another address than the card's own text, so a lookup that compared
        // pointers instead of bytes would fail.
        const std::string name(w.name);
        EXPECT_EQ(kern_werkzeugdefinition_finden(name), &w) << name;
        auto letztes = name, erstes = name;
        // Flipping bit 0x20 swaps the case of an ASCII letter, 'n' (0x6E) becoming 'N' (0x4E), and
        // keeps the length the same.
        letztes.back() ^= 0x20;
        erstes.front() ^= 0x20;
        // The eight-byte ending needs names of at least eight bytes: for a shorter one the
        // subtraction wraps around and `substr` throws. A name of exactly eight bytes yields
        // itself here, which the reference scan answers with its own row.
        for (const auto& fast : {name + "e", name.substr(0, name.size() - 1), letztes, erstes,
                                 name.substr(name.size() - 8), name.substr(1)})
            EXPECT_EQ(kern_werkzeugdefinition_finden(fast), genau(fast)) << fast;
    }
}

// The counts the callers rely on: rights, approval, closed schemas, unique names.
TEST(Werkzeugtabelle, RechteFreigabenUndSchemasStimmen) {
    // Only rights that occur in the table get an entry, which matters for the whole-map comparison
    // at the end.
    std::map<Werkzeugrecht, int> je_recht;
    std::set<std::string_view> namen;
    int folgenreich = 0, geschlossen = 0, schreibend_ohne_freigabe = 0;
    for (const auto& w : KERN_WERKZEUGE) {
        namen.insert(w.name);
        ++je_recht[w.recht];
        // Approval implies a writing right, but not the reverse: writing rows without approval are
        // allowed and counted separately.
        if (w.folgenreich) {
            ++folgenreich;
            EXPECT_TRUE(ist_schreibrecht(w.recht)) << w.name;
        } else if (ist_schreibrecht(w.recht)) {
            ++schreibend_ohne_freigabe;
        }
        // Every schema is compact JSON in its stored key order and a valid schema.
        const auto s = nlohmann::ordered_json::parse(w.schema);
        EXPECT_EQ(s.dump(-1, ' ', false), w.schema) << w.name;
        EXPECT_EQ(s.begin().key(), "type") << w.name;
        // Counts that the key is present at the top level, whatever its value.
        if (s.contains("additionalProperties")) ++geschlossen;
        // Parsed a second time because the validator is given the ordinary `json` type, which
        // sorts its keys, and not the ordered one used above.
        const auto schema = nlohmann::json::parse(w.schema);
        EXPECT_TRUE(core::json_schema::Validator::kompilieren(schema)) << w.name;
    }
    // The set drops duplicates, so it reaches the full row count only if no two rows share a name.
    EXPECT_EQ(namen.size(), 103u);
    // The 43 rows with approval and the 13 without make 56, the sum of the writing rights below (4
    // + 30 + 9 + 3 + 5 + 5). The reading rights hold the other 47 of the 103.
    EXPECT_EQ(folgenreich, 43);
    EXPECT_EQ(schreibend_ohne_freigabe, 13);
    EXPECT_EQ(geschlossen, 46);
    const std::map<Werkzeugrecht, int> erwartet = {
        {Werkzeugrecht::QuarantaeneLesen, 5}, {Werkzeugrecht::QuarantaeneSchreiben, 4},
        {Werkzeugrecht::MailLesen, 22},       {Werkzeugrecht::MailSchreiben, 30},
        {Werkzeugrecht::KalenderLesen, 8},    {Werkzeugrecht::KalenderSchreiben, 9},
        {Werkzeugrecht::KontakteLesen, 4},    {Werkzeugrecht::KontakteSchreiben, 3},
        {Werkzeugrecht::AufgabenLesen, 3},    {Werkzeugrecht::AufgabenSchreiben, 5},
        {Werkzeugrecht::NotizenLesen, 3},     {Werkzeugrecht::NotizenSchreiben, 5},
        {Werkzeugrecht::DateienLesen, 2}};
    // Comparing whole maps also fails when a row carries a right that is not listed above.
    EXPECT_EQ(je_recht, erwartet);
    // Quarantine sign-in keeps its reading right without approval, on purpose.
    EXPECT_FALSE(kern_werkzeugdefinition_finden("quarantaene.verbinden")->folgenreich);
    EXPECT_EQ(recht_name(kern_werkzeugdefinition_finden("quarantaene.trennen")->recht),
              "quarantaene-lesen");
}

// The 22 rows are the same number that the count by right expects for `MailLesen`; the first and
// last names pin the order.
TEST(Werkzeugtabelle, ZeilenNachRechtenInTabellenfolge) {
    const std::array rechte = {Werkzeugrecht::MailLesen};
    const auto zeilen = werkzeuge_mit_rechten(rechte);
    ASSERT_EQ(zeilen.size(), 22u);
    EXPECT_EQ(zeilen.front()->name, "mail.list_outbox");
    EXPECT_EQ(zeilen.back()->name, "mail.ordner");
    EXPECT_EQ(recht_aus_name("notizen-schreiben"), Werkzeugrecht::NotizenSchreiben);
    // The part before the hyphen is not enough, because a reading and a writing right share it.
    EXPECT_EQ(recht_aus_name("notizen"), std::nullopt);
}

// Texts exactly as the model and the plugins see them.
TEST(Werkzeugtabelle, TexteEinzelnerZeilen) {
    const auto* lesen = kern_werkzeugdefinition_finden("mail.lesen");
    EXPECT_EQ(lesen->beschreibung,
              "Liest eine Nachricht ganz — Text, Empfänger, Anhänge, Kategorien.");
    EXPECT_EQ(
        lesen->schema,
        R"({"type":"object","properties":{"kennung":{"type":"string","description":"Die Kennung aus mail.suchen oder mail.liste"},"konto":{"type":"string","description":"Postfach aus mail.suchen, mail.liste oder mail.ordner; ohne Auswahl das Hauptpostfach"}},"required":["kennung"]})");
    // The empty `required` list is spelled out here, while the next two rows leave it out. The
    // texts are compared as stored, so equivalent JSON in another form would fail.
    EXPECT_EQ(
        kern_werkzeugdefinition_finden("mail.get_sender_profile")->schema,
        R"({"type":"object","properties":{"konto":{"type":"string"}},"required":[],"additionalProperties":false})");
    EXPECT_EQ(kern_werkzeugdefinition_finden("mail.postausgang")->schema,
              R"({"type":"object","properties":{}})");
    EXPECT_EQ(kern_werkzeugdefinition_finden("planning.list_calendars")->schema,
              R"({"type":"object","properties":{},"additionalProperties":false})");
    EXPECT_EQ(
        kern_werkzeugdefinition_finden("zeit.umrechnen")->schema,
        R"({"type":"object","properties":{"ortszeit":{"type":"string"},"zeitMs":{"type":"integer"},"zeitzone":{"type":"string"}}})");
    // Checks one fragment only: the address may be an object or an explicit null.
    EXPECT_NE(std::string_view(kern_werkzeugdefinition_finden("kontakte.speichern")->schema)
                  .find(R"("anschrift":{"type":["object","null"]})"),
              std::string_view::npos);
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
