/*
 * Pins down the texts that connection records are read from and written to. A JSON text goes
 * through `konfiguration_lesen`, and the records come back out in three forms: `kompakt` on one
 * line in field order, `dateiform` indented for the file, and `objektform` as a JSON value with
 * sorted keys. The expected texts are compared character by character, because the fingerprint
 * depends on them. A further test feeds the reader texts it must refuse or accept.
 */
#include "app/anbindungen/datensaetze.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "app/anbindungen/vorbereitung.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// A refused text is a non-fatal failure that names the text and the reader's error; the caller
// then goes on with a default configuration. An ASSERT on the size, or `at`, which throws, stops a
// test before it touches a connection that is not there.
Konfiguration lesen(std::string_view text) {
    auto k = konfiguration_lesen(text);
    EXPECT_TRUE(k) << text << ": " << (k ? "" : k.error().text());
    return k ? *k : Konfiguration{};
}

// The fingerprint is computed over exactly this text: every default written, in field order.
// As a value the keys come in byte order; a tool without mapping carries null.
TEST(Quellen, WertformUndFehlendeZuordnung) {
    // Filled by position, so the order of the fields matters: "body" is the second value and lands
    // in `text`, "subject" the third and lands in `titel`. All seven values differ, so two swapped
    // fields would show.
    const Quellen q{"items", "body", "subject", "link", "id", "path", "modified"};
    EXPECT_EQ(
        core::json::dump(core::json::to_value(q)),
        R"({"aktualisiert":"modified","kennung":"id","liste":"items","stelle":"path","text":"body","titel":"subject","url":"link"})");
    // The same record in the other order: `aktualisiert` is first in the value above and last
    // here. Hashing a dump of the value would therefore give a different fingerprint.
    EXPECT_EQ(
        core::json::to_json(q),
        R"({"liste":"items","text":"body","titel":"subject","url":"link","kennung":"id","stelle":"path","aktualisiert":"modified"})");
    EXPECT_EQ(core::json::to_value(std::optional<Quellen>{}), nullptr);
}

TEST(Anbindungsdatensaetze, KleinsteVerbindungKompaktUndFingerabdruck) {
    const auto k = lesen(R"({"verbindungen":[{"kennung":"crm","name":"CRM"}]})");
    ASSERT_EQ(k.verbindungen.size(), 1u);
    EXPECT_EQ(
        kompakt(k.verbindungen[0]),
        R"({"kennung":"crm","name":"CRM","art":"sonstige","protokoll":"rest","basisUrl":"","aktiv":false,"httpErlaubt":false,"schluesselHeader":"","bearer":false,"werkzeuge":[],"revision":0})");
    // Tied to the text above: renaming or moving a field, or changing a default, alters that text
    // and with it this digest.
    EXPECT_EQ(anbindung_stand_berechnen(k.verbindungen[0]),
              "302b28864be78c7585b29c832fd6342bbd5db4f25051e81f2f6a34181fec513f");
}

TEST(Anbindungsdatensaetze, WerkzeugMitStandardwerten) {
    // A record may also be an array with its values in field order. Here "crm" in third place is
    // `art`, and the 7 in eleventh place is `revision`.
    const auto k = lesen(
        R"({"verbindungen":[["crm","CRM","crm","rest","https://x.example",true,false,"",false,
            [{"kennung":"suche","beschreibung":"Sucht"}],7]]})");
    const auto& w = k.verbindungen.at(0).werkzeuge.at(0);
    // A tool that says nothing about itself is switched off and counts as writing, so reading has
    // to be declared. The default schema admits no arguments. `legacyNames` and `remoteReadOnly`
    // are left out while unset, unlike `rumpf` and `quellen`, which are written as null.
    EXPECT_EQ(
        core::json::to_json(w),
        R"({"kennung":"suche","beschreibung":"Sucht","aktiv":false,"wirkung":"schreiben","schema":{"additionalProperties":false,"properties":{},"type":"object"},"methode":"GET","pfad":"","parameter":{},"rumpf":null,"ergebnisPfad":"","quellen":null,"remoteName":"","remoteStand":""})");
    EXPECT_EQ(k.verbindungen[0].revision, 7u);
}

// Members of parameter, schema and rumpf come out in byte order; numbers keep their kind.
TEST(Anbindungsdatensaetze, OrdnungUndZahlenBleiben) {
    // The empty `legacyNames` and the null `remoteReadOnly` are given on purpose: they must vanish
    // from the output just as if they had not been there.
    const auto k = lesen(R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[
        {"kennung":"t","beschreibung":"b","schema":{"type":"object","required":[],"properties":{"n":{"maximum":1.0}}},
         "parameter":{"q":"a","a":"b"},"rumpf":{"z":1e100,"a":[1,2.5]},"legacyNames":[],"remoteReadOnly":null,
         "quellen":{"text":"/t"}}]}]})");
    const auto text = kompakt(k.verbindungen[0]);
    // The bound must stay 1.0; written as 1 it would be another text and so another fingerprint.
    EXPECT_NE(
        text.find(R"("schema":{"properties":{"n":{"maximum":1.0}},"required":[],"type":"object"})"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("parameter":{"a":"b","q":"a"},"rumpf":{"a":[1,2.5],"z":1e100})"),
              std::string::npos)
        << text;
    // A mapping that is present gets all its fields, the missing ones as empty strings. The
    // fragment ends with the tool's closing brace, which shows that nothing follows `remoteStand`.
    EXPECT_NE(
        text.find(
            R"("quellen":{"liste":"","text":"/t","titel":"","url":"","kennung":"","stelle":"","aktualisiert":""},"remoteName":"","remoteStand":""})"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("legacyNames"), std::string::npos);
}

TEST(Anbindungsdatensaetze, StrengesLesen) {
    // One reason for refusal per text: missing required members, unknown or wrongly cased names,
    // 1.0 or a negative number for an unsigned integer, text after the end. Duplicate members are
    // refused even deep inside the free-form `schema` and `rumpf`, where a plain parser would keep
    // one of them silently. An array may be neither shorter than the required fields nor longer
    // than the record: a connection has eleven fields, and the long one here gives twelve.
    const char* const falsch[] = {
        "",
        " \n ",
        "[1,[],3]",
        R"({"verbindungen":[{"kennung":"c"}]})",
        R"({"verbindungen":[{"Kennung":"c","name":"C"}]})",
        R"({"kommentar":1})",
        R"({"verbindungen":[{"kennung":"c","name":"C","art":"RAG"}]})",
        R"({"version":1.0})",
        R"({"version":1,"version":1})",
        R"({"verbindungen":[{"kennung":"c","name":"C","revision":-1}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","revision":1.5}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","art":{"rag":1}}]})",
        R"({"verbindungen":[["c"]]})",
        R"({"verbindungen":[["c","C","rag","rest","",false,false,"",false,[],0,1]]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t"}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","legacyNames":null}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","parameter":{"q":1}}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","parameter":{"q":"a","q":"b"}}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","schema":{"type":"object","type":"object"}}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","rumpf":{"a":{"x":1,"x":2}}}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","kennung":"u"}]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","quellen":{"text":"/t","extra":""}}]}]})",
        R"({} x)",
    };
    for (const auto* text : falsch) EXPECT_FALSE(konfiguration_lesen(text)) << text;
    // Reading judges form, not meaning, so version 2 passes here. An array may stop after the last
    // required field, an enum value may be an object with a null member, and the revision reaches
    // up to the largest 64-bit number.
    const char* const richtig[] = {
        "[]",
        R"({"version":2})",
        R"({"verbindungen":[{"kennung":"c","name":"C","art":{"rag":null}}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","revision":18446744073709551615}]})",
        R"({"verbindungen":[["c","C"]]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[["t",[],"b"]]}]})",
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","schema":null,"rumpf":null,"quellen":null}]}]})",
    };
    for (const auto* text : richtig) EXPECT_TRUE(konfiguration_lesen(text)) << text;
}

TEST(Anbindungsdatensaetze, Dateiform) {
    EXPECT_EQ(dateiform(lesen("{}")), "{\n  \"version\": 1,\n  \"verbindungen\": []\n}");
    // The name holds an escaped quote and the characters at which the file form breaks lines. A
    // writer that did not keep track of strings would tear it apart.
    const auto k = lesen(
        R"({"verbindungen":[{"kennung":"c","name":"A \"b\"\t{,}:[]","werkzeuge":[{"kennung":"t","beschreibung":"b","legacyNames":["x"]}]}]})");
    const auto text = dateiform(k);
    EXPECT_TRUE(
        text.starts_with("{\n  \"version\": 1,\n  \"verbindungen\": [\n    {\n      \"kennung\": "
                         "\"c\",\n      \"name\": "
                         "\"A \\\"b\\\"\\t{,}:[]\",\n"))
        << text;
    EXPECT_NE(
        text.find("      \"werkzeuge\": [\n        {\n          \"kennung\": \"t\",\n          "
                  "\"legacyNames\": [\n            \"x\"\n          ],\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\"parameter\": {},"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n    }\n  ]\n}"));
    // Read back, it is the same configuration.
    EXPECT_EQ(kompakt(lesen(text)), kompakt(k));
}

TEST(Anbindungsdatensaetze, ObjektformMitSortiertenSchluesseln) {
    const auto k = lesen(
        R"({"verbindungen":[{"kennung":"c","name":"C","werkzeuge":[{"kennung":"t","beschreibung":"b","remoteReadOnly":false}]}]})");
    const auto o = objektform(k.verbindungen[0]);
    EXPECT_EQ(o.begin().key(), "aktiv");
    EXPECT_EQ(o["werkzeuge"][0]["remoteReadOnly"], false);
    // Asked with `contains`, because `[]` on a const object must not be used with a key that is
    // missing.
    EXPECT_FALSE(o["werkzeuge"][0].contains("legacyNames"));
}

}  // namespace
}  // namespace kelvo::app
