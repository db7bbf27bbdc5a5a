/*
 * Runs tool calls of a mail job through the check against the job's source mail, then refused
 * calls through the bookkeeping that follows. mailbezug_pruefen answers nothing when a call passes
 * and a German refusal otherwise, and it may rewrite the account in the arguments.
 * mailvorbereitung_abgewiesen_vermerken counts the refusal in the job record, appends it to the
 * dialog and returns an error once the job has to end. Both change the JSON they are given, so
 * each table case works on a copy or a fresh record.
 */
#include "mitarbeiter/mail/pruefung.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

const json kQuelle = {{"art", "mail"},
                      {"konto", "Anna@X.de"},
                      {"kennung", "m1"},
                      {"titel", "Rechnung März 2026"},
                      {"senderEmail", "bea@x.de"}};

json auftrag(std::string text, json kontext = kQuelle) {
    return {{"text", std::move(text)}, {"kontext", std::move(kontext)}};
}

TEST(Mailbezugspruefung, CallsStayOnTheJobsMailbox) {
    struct Fall {
        const char* name;
        std::string werkzeug;
        json inhalt;
        json a;
        std::optional<std::string> erwartet;  // none: passes
        json konto_danach = nullptr;          // null: not looked at
    };
    const std::string fremd =
        "Die Quellmail gehört zum Postfach Anna@X.de. Die Aktion für ein anderes Postfach wurde "
        "nicht ausgeführt. Verwende das Quellpostfach; für einen abweichenden Absender zuerst im "
        "Chat nachfragen.";
    // Calls without "konto" are not refused as another mailbox: "Markiere" with id m2 passes.
    // References are compared as written, so " m1 " does not fit m1, while "  " counts as no
    // reference at all. The id is compared only when the request asks for a reply, and not for
    // mail.revise_draft, where d1 is accepted in a reply job. For rules, sender and subject part
    // match regardless of case, umlauts included; a context without a sender demands none, but the
    // subject is still compared.
    const Fall faelle[] = {
        {"tool not under the check",
         "kalender.anlegen",
         auftrag("x"),
         {{"konto", "b"}},
         std::nullopt},
        {"no mail context", "mail.senden", {{"text", "x"}}, {{"konto", "b"}}, std::nullopt, "b"},
        {"other art",
         "mail.senden",
         auftrag("x", {{"art", "termin"}}),
         {{"konto", "b"}},
         std::nullopt,
         "b"},
        {"mail without account", "mail.markieren", auftrag("x", {{"art", "mail"}}), json::object(),
         std::string(kQuellpostfachFehlt)},
        {"other mailbox", "mail.senden", auftrag("x"), {{"konto", "b@x.de"}}, fremd},
        {"ASCII case only",
         "mail.senden",
         auftrag("x"),
         {{"konto", "anna@x.de"}},
         std::nullopt,
         "Anna@X.de"},
        {"reply to another mail",
         "mail.senden",
         auftrag("x"),
         {{"antwortAuf", " m1 "}},
         std::string(kBezugPasstNicht)},
        {"blank reply reference",
         "mail.senden",
         auftrag("x"),
         {{"antwortAuf", "  "}},
         std::nullopt},
        {"forward of another mail",
         "mail.entwurf",
         auftrag("x"),
         {{"weiterleitungVon", "m2"}},
         std::string(kBezugPasstNicht)},
        {"reply intent, other id",
         "mail.markieren",
         auftrag("Bitte antworte"),
         {{"id", "m2"}},
         std::string(kKennungPasstNicht)},
        {"no reply intent, other id",
         "mail.markieren",
         auftrag("Markiere"),
         {{"id", "m2"}},
         std::nullopt},
        {"revise draft in a reply job",
         "mail.revise_draft",
         auftrag("Beantworte"),
         {{"id", "d1"}},
         std::nullopt},
        {"rule of the source",
         "mail.create_rule",
         auftrag("x"),
         {{"sender", "BEA@x.de"}, {"subjectContains", "märz"}},
         std::nullopt},
        {"rule of another sender",
         "mail.create_rule",
         auftrag("x"),
         {{"sender", "c@x.de"}, {"subjectContains", "März"}},
         std::string(kAbsenderPasstNicht)},
        {"rule without subject part",
         "mail.create_rule",
         auftrag("x"),
         {{"sender", "bea@x.de"}},
         std::string(kBetreffteilFehlt)},
        {"rule with another subject",
         "mail.create_rule",
         auftrag("x"),
         {{"sender", "bea@x.de"}, {"subjectContains", "Mahnung"}},
         std::string(kBetreffPasstNicht)},
        {"rule without sender in the context",
         "mail.create_rule",
         auftrag("x", {{"art", "mail"}, {"konto", "a"}, {"titel", "Hallo"}}),
         {{"subjectContains", "hallo"}},
         std::nullopt},
    };
    for (const auto& f : faelle) {
        // The table is const and the check writes into its arguments, hence the copy.
        json a = f.a;
        EXPECT_EQ(mailbezug_pruefen(f.werkzeug, f.inhalt, a), f.erwartet) << f.name;
        if (!f.konto_danach.is_null()) {
            EXPECT_EQ(a["konto"], f.konto_danach) << f.name;
        }
    }
}

TEST(Mailabweisung, CountsAndEndsAfterTheThird) {
    const json modell = {{"an", {"c@x.de"}}};
    json inhalt = {{"dialog", json::array()}, {"ausstehend", {{"werkzeug", "mail.senden"}}}};
    EXPECT_EQ(mailvorbereitung_abgewiesen_vermerken(inhalt, "mail.senden", modell, "Nein."),
              std::nullopt);
    // The record had no counter, so the first refusal starts it at 1, and the pending action is
    // removed with it.
    EXPECT_EQ(inhalt["mailPreparationErrors"], 1);
    EXPECT_FALSE(inhalt.contains("ausstehend"));
    // One refusal adds two entries in this order: the call with the model's own arguments, then a
    // result that says nothing was executed and carries the error and the correction hint.
    EXPECT_EQ(inhalt["dialog"],
              json::parse(R"([{"argumente":{"an":["c@x.de"]},"werkzeug":"mail.senden"},)"
                          R"({"ergebnis":{"ausgefuehrt":false,"fehler":"Nein.","hint":")" +
                          std::string(kMailKorrekturHinweis) + R"(","recoverable":true}}])"));

    struct Fall {
        const char* name;
        json bisher;
        json danach;
        bool ende;
    };
    // Only a usable count is carried on: 2 becomes 3 and ends the job, while -1 and 2.5 are
    // treated like an absent counter and start again at 1.
    const Fall faelle[] = {
        {"absent", nullptr, 1, false},
        {"two before", 2, 3, true},
        {"negative", -1, 1, false},
        {"fraction", 2.5, 1, false},
    };
    for (const auto& f : faelle) {
        json i = {{"dialog", json::array()}};
        if (!f.bisher.is_null()) i["mailPreparationErrors"] = f.bisher;
        const auto r = mailvorbereitung_abgewiesen_vermerken(i, "mail.senden", modell,
                                                             "Bezugsnachricht fehlt.");
        EXPECT_EQ(i["mailPreparationErrors"], f.danach) << f.name;
        EXPECT_EQ(r.has_value(), f.ende) << f.name;
        // The final error embeds the text of the last refusal, which brings its own full stop.
        if (r) {
            EXPECT_EQ(*r, kontext::Mitarbeiterfehler(
                              kontext::Fehlerart::mailvorbereitung,
                              "Die Mail konnte nach drei Korrekturversuchen nicht vorbereitet "
                              "werden: Bezugsnachricht fehlt. Es wurde nichts gespeichert oder "
                              "versendet."));
        }
    }
    json ohne = json::object();
    // A job without its dialog is broken, not a refused mail.
    EXPECT_EQ(mailvorbereitung_abgewiesen_vermerken(ohne, "mail.senden", modell, "x"),
              kontext::Mitarbeiterfehler(kArbeitsdialogFehlt));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
