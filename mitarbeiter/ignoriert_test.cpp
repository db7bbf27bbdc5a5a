/*
 * Checks the subject normalisation and the rule matching with one table each. A failed row does
 * not stop the loop, and the subject or the dumped mail printed with it tells which row it was.
 */
#include "mitarbeiter/ignoriert.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Ignoriert, BetreffNormalisieren) {
    const struct {
        const char* vorher;
        const char* nachher;
    } faelle[] = {
        {"AW: Lieferung 12", "lieferung #"},
        {"WG:  Lieferung 345", "lieferung #"},
        {" Re: fwd : FW:Äpfel\t und  Birnen 2024-05 ", "äpfel und birnen #-#"},
        {"Antwort: Lieferung", "antwort: lieferung"},
        {"", ""},
        {"RE:", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(betreff_normalisieren(f.vorher), f.nachher) << f.vorher;
}

TEST(Ignoriert, RegelnTreffen) {
    const json gegeben{{"konto", "k"},
                       {"kennung", "m1"},
                       {"senderEmail", "Max@Beispiel.de"},
                       {"titel", "AW: Lieferung 12"},
                       {"resolved", true}};
    // A null `mail` stands for `gegeben`, so a row passes its own mail only where the rule's
    // subject has to differ.
    const auto mit = [&](bool allgemein, bool ganz, json mail = nullptr) {
        return Ausschlussregeln{{{mail.is_null() ? gegeben : mail, allgemein, ganz}}, "1"};
    };
    // Resolved is the default; the row that passes false shows that sender and subject alone are
    // not enough.
    auto mail = [](const char* konto, const char* kennung, const char* absender, const char* titel,
                   bool aufgeloest = true) {
        return json{{"konto", konto},
                    {"kennung", kennung},
                    {"senderEmail", absender},
                    {"titel", titel},
                    {"resolved", aufgeloest}};
    };
    // The first four rows use a rule that is not general: "k" with "m2" stays unmatched although
    // sender and subject agree. Rows with a general rule use the id "m2" or a null mail, so that a
    // hit can come only from sender and subject, never from the id. "12 - 34" and "56 - 78"
    // normalise to the same text and still must not match.
    const struct {
        Ausschlussregeln regeln;
        json mail;
        bool ignoriert;
    } faelle[] = {
        {mit(false, false), mail("k", "m1", "x", "y"), true},
        {mit(false, false), mail("K", "m1", "x", "y"), false},
        {mit(false, false), mail("k2", "m1", "x", "y"), false},
        {mit(false, false), mail("k", "m2", "Max@Beispiel.de", "WG:  Lieferung 345"), false},
        {mit(true, false), mail("k", "m2", "max@beispiel.DE", "WG:  Lieferung 345"), true},
        {mit(true, false), mail("k", "m2", "max@beispiel.DE", "WG:  Lieferung 345", false), false},
        {mit(true, false), mail("k", "m2", "max@beispiel.de", "Rechnung"), false},
        {mit(true, true), mail("k", "m2", "max@beispiel.de", "Rechnung"), true},
        {mit(true, false), mail("k", "m2", "moritz@beispiel.de", "AW: Lieferung 1"), false},
        {mit(true, false, mail("k", "m1", "a@b.de", "Ohne Betreff")),
         mail("k", "m2", "a@b.de", "Ohne Betreff"), false},
        {mit(true, false, mail("k", "m1", "a@b.de", "12 - 34")),
         mail("k", "m2", "a@b.de", "56 - 78"), false},
        {mit(true, false), json(nullptr), false},
        {Ausschlussregeln{}, mail("k", "m1", "x", "y"), false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(mail_ist_ignoriert(f.regeln, f.mail), f.ignoriert) << f.mail.dump();
}

}  // namespace
}  // namespace kelvo::mitarbeiter
