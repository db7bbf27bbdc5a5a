/*
 * Pins down which answer texts antwort_lesen accepts and the exact message, with line and column,
 * for those it refuses. Both tests send each row through gelesen, which turns a result of either
 * kind into one string to compare. The first covers records whose keys are required unless marked
 * `defaulted`; the second covers Signaturkontakt, where a key may be absent or null. A change in
 * the reader's wording or its column counting breaks these rows as surely as a change in what it
 * accepts.
 */
#include "agent/antworten.hpp"

#include <gtest/gtest.h>

namespace kelvo::agent {
namespace {

// The record as written, or the reader's message.
template <class T>
std::string gelesen(std::string_view text) {
    auto r = antwort_lesen<T>(text);
    // Writing the record back yields compact JSON in field order, without white space or skipped
    // keys, so one comparison checks all fields. The prefix keeps a message apart from a record's
    // text.
    return r ? core::json::to_json(*r) : "Fehler: " + r.error().text();
}

TEST(Antworten, StrengGelesenMitDenMeldungenDesLesers) {
    struct Fall {
        const char* name;
        // Each instantiation of gelesen has this same signature, so rows for different record
        // types fit into one table.
        std::string (*lesen)(std::string_view);
        std::string_view text;
        std::string erwartet;
    };
    const Fall faelle[] = {
        {"eingerueckt mit Leerzeilen", gelesen<ReplyAnswer>,
         "\n\n  {\n    \"subject\": \"AW: x\",\r\n\t\"text\": \"T\"\n  }\n\n",
         R"({"subject":"AW: x","text":"T"})"},
        {"Zaun vor dem Objekt", gelesen<ReplyAnswer>, "```json\n{}\n```",
         "Fehler: expected value at line 1 column 1"},
        {"Satz danach", gelesen<ReplyAnswer>, R"({"subject":"s","text":"t"} Fertig.)",
         "Fehler: trailing characters at line 1 column 28"},
        {"nur subject", gelesen<ReplyAnswer>, R"({"subject":"s"})",
         "Fehler: missing field `text` at line 1 column 15"},
        {"leeres Objekt nennt das erste Feld", gelesen<ReplyAnswer>, "{}",
         "Fehler: missing field `subject` at line 1 column 2"},
        {"needs fehlt", gelesen<ReplyOption>, R"({"kind":"k","title":"t","effect":"e"})",
         R"({"kind":"k","title":"t","effect":"e","needs":[]})"},
        {"needs null", gelesen<ReplyOption>,
         R"({"kind":"k","title":"t","effect":"e","needs":null})",
         "Fehler: invalid type: null, expected a sequence at line 1 column 49"},
        {"needs ein Text", gelesen<ReplyOption>,
         R"({"kind":"k","title":"t","effect":"e","needs":"x"})",
         "Fehler: invalid type: string \"x\", expected a sequence at line 1 column 48"},
        {"due null", gelesen<TaskItem>, R"({"title":"t","due":null})",
         "Fehler: invalid type: null, expected a string at line 1 column 23"},
        {"due fehlt", gelesen<TaskItem>, R"({"title":"t"})",
         "Fehler: missing field `due` at line 1 column 13"},
        {"Zahl fuer text", gelesen<TextAntwort>, R"({"text":42})",
         "Fehler: invalid type: integer `42`, expected a string at line 1 column 10"},
        {"unbekannte Schluessel verschachtelt", gelesen<TextAntwort>,
         R"({"x":{"a":[1,{"b":null}]},"text":"t","y":[[]]})", R"({"text":"t"})"},
        {"kaputter Wert unter unbekanntem Schluessel", gelesen<TextAntwort>,
         R"({"x":[1,],"text":"t"})", "Fehler: trailing comma at line 1 column 9"},
        {"Text mit grossem T ist unbekannt", gelesen<TextAntwort>, R"({"Text":"t"})",
         "Fehler: missing field `text` at line 1 column 12"},
        {"doppelt auch bei gleichem Wert", gelesen<TextAntwort>, R"({"text":"t","text":"t"})",
         "Fehler: duplicate field `text` at line 1 column 18"},
        {"roher Zeilenumbruch", gelesen<TextAntwort>, "{\"text\":\"a\nb\"}",
         "Fehler: control character (\\u0000-\\u001F) found while parsing a string at line 2 "
         "column 0"},
        {"maskierter Zeilenumbruch", gelesen<TextAntwort>, R"({"text":"a\nb"})",
         R"({"text":"a\nb"})"},
        {"Reihe aus zwei Texten", gelesen<ReplyAnswer>, R"(["s","t"])",
         R"({"subject":"s","text":"t"})"},
        {"Reihe zu kurz", gelesen<ReplyAnswer>, R"(["s"])",
         "Fehler: invalid length 1, expected struct H with 2 elements at line 1 column 5"},
        {"Reihe zu lang", gelesen<ReplyAnswer>, R"(["s","t","u"])",
         "Fehler: trailing characters at line 1 column 10"},
        {"Element falsch", gelesen<DraftsAnswer>, R"({"drafts":[7]})",
         "Fehler: invalid type: integer `7`, expected struct Draft at line 1 column 12"},
        {"leere Entwurfsliste", gelesen<DraftsAnswer>, R"({"drafts":[]})", R"({"drafts":[]})"},
        {"Termin als Text", gelesen<MeetingAnswer>, R"("x")",
         "Fehler: invalid type: string \"x\", expected struct H at line 1 column 3"},
    };
    // The name tells which row failed, and EXPECT lets the remaining rows run.
    for (const auto& f : faelle) EXPECT_EQ(f.lesen(f.text), f.erwartet) << f.name;
}

TEST(Antworten, SignaturkontaktIstNachsichtig) {
    struct Fall {
        const char* name;
        std::string_view text;
        std::string erwartet;
    };
    // An absent or null field is left out when the contact is written back, while an empty text is
    // kept. The row with thirteen values shows that twelve are taken: 1 + 9 * 4 + 3 * 5 = 52
    // characters come before the thirteenth, so the message names column 53.
    const Fall faelle[] = {
        {"leeres Objekt", "{}", "{}"},
        {"null ist abwesend", R"({"name":null})", "{}"},
        {"leerer Text ist da", R"({"name":""})", R"({"name":""})"},
        {"Grossschreibung wird uebergangen", R"({"Name":"X"})", "{}"},
        {"Zahl fuer telefon", R"({"telefon":301234})",
         "Fehler: invalid type: integer `301234`, expected a string at line 1 column 17"},
        {"Zahl als Text", R"({"telefon":"301234"})", R"({"telefon":"301234"})"},
        {"fremder Schluessel mit Objekt", R"({"x":{"y":1},"ort":"Ulm"})", R"({"ort":"Ulm"})"},
        {"Reihe aus zwei", R"(["N","F"])", R"({"name":"N","firma":"F"})"},
        {"Reihe aus dreizehn", R"(["1","2","3","4","5","6","7","8","9","10","11","12","13"])",
         "Fehler: trailing characters at line 1 column 53"},
        {"email doppelt", R"({"email":"a","email":"a"})",
         "Fehler: duplicate field `email` at line 1 column 20"},
        {"Blanks bleiben", R"({"rolle":"  Chefin "})", R"({"rolle":"  Chefin "})"},
        {"keine Zahl und kein Objekt", "true",
         "Fehler: invalid type: boolean `true`, expected struct Signaturkontakt at line 1 column "
         "4"},
    };
    for (const auto& f : faelle) EXPECT_EQ(gelesen<Signaturkontakt>(f.text), f.erwartet) << f.name;

    // ist_leer depends on presence, not on content: a `name` that holds an empty text already
    // makes the contact count as filled.
    EXPECT_TRUE(antwort_lesen<Signaturkontakt>("{}")->ist_leer());
    EXPECT_FALSE(antwort_lesen<Signaturkontakt>(R"({"name":""})")->ist_leer());
    EXPECT_EQ(core::json::to_json(*antwort_lesen<Signaturkontakt>(R"({"email":"a@b.de"})")),
              R"({"email":"a@b.de"})");
}

}  // namespace
}  // namespace kelvo::agent
