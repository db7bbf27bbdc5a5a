/*
 * Checks the XML reader by turning its events into short lines and comparing them with tables of
 * expected lines. The helper ereignisse does the pulling for the first three tests, while the last
 * one looks at a single event directly.
 */
#include "dokument/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::dokument {
namespace {

// The events of a text, one line each: "<name k=v>", "</name>", "'text'".
std::vector<std::string> ereignisse(std::string_view xml, std::uint64_t tiefe = 100) {
    // An error becomes a last line starting with "! " and ends the list, so a test sees the events
    // before the fault as well as the fault. Dateiende leaves no line.
    std::vector<std::string> out;
    auto leser = xml_leser(xml, tiefe);
    while (true) {
        auto e = leser.naechstes();
        if (!e) {
            out.push_back("! " + officefehler_text(e.error()));
            return out;
        }
        const auto& ev = **e;
        switch (ev.art) {
            case XmlEreignis::Art::Dateiende:
                return out;
            case XmlEreignis::Art::Anfang: {
                std::string s = "<" + ev.name;
                for (const auto& [k, v] : ev.attribute) s += " " + k + "=" + v;
                out.push_back(s + ">");
                break;
            }
            case XmlEreignis::Art::Ende:
                out.push_back("</" + ev.name + ">");
                break;
            case XmlEreignis::Art::Text:
                out.push_back("'" + ev.text + "'");
                break;
        }
    }
}

using V = std::vector<std::string>;

TEST(XmlLeser, EreignisseWieDieLeserSieBrauchen) {
    // The rows pin down, among others, that an empty element gives a start and an end, that each
    // resolved reference is a text event of its own, and that an unknown reference vanishes from
    // text but stays in an attribute value.
    const struct {
        std::string xml;
        V erwartet;
    } faelle[] = {
        {"<a/>", {"<a>", "</a>"}},
        {"<w:p w:val='1'><x:y:z/></w:p>", {"<p w:val=1>", "<y:z>", "</y:z>", "</p>"}},
        {"<a>x &amp; y&undecl;&#x41;</a>", {"<a>", "'x '", "'&'", "' y'", "'A'", "</a>"}},
        {"<a>&lt;&gt;&quot;&apos;&#228;&#0;&#xD800;</a>",
         {"<a>", "'<'", "'>'", "'\"'", "'''", "'ä'", "</a>"}},
        {"<?xml version=\"1.0\"?><!-- k --><a><?pi x?>b<![CDATA[<c>]]><![CDATA[]]></a>",
         {"<a>", "'b'", "'<c>'", "</a>"}},
        {"<a>x\r\ny\rz</a>", {"<a>", "'x\ny\nz'", "</a>"}},
        {"<a k=\"1\t2\r\n3&amp;&nix;\"/>", {"<a k=1 2 3&&nix;>", "</a>"}},
        {"\xEF\xBB\xBF<a>\xFF</a>", {"<a>", "'\xEF\xBF\xBD'", "</a>"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(ereignisse(f.xml), f.erwartet) << f.xml;
}

TEST(XmlLeser, FehlerUndGrenzen) {
    const std::string doctype =
        "! Das Dokument enthält eine Dokumenttyp-Deklaration. Solche Dateien öffnet der Betrachter "
        "nicht: Damit lassen sich Dateien vom Rechner in das Dokument holen. Ein gewöhnliches "
        "Office-Dokument hat keine.";
    const struct {
        std::string xml;
        std::string fehler;  // the last line; "NichtLesbar" for any syntax error
    } faelle[] = {
        {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", doctype},
        {"<a><!DOCTYPE a></a>", doctype},
        {"<a></b>", "NichtLesbar"},
        {"<a>", "NichtLesbar"},
        {"<a b=c/>", "NichtLesbar"},
        {"<a b=\"c/>", "NichtLesbar"},
        {"<a b=\"1\"c=\"2\"/>", "NichtLesbar"},
        {"<a>& b</a>", "NichtLesbar"},
        {"<a><!-- x </a>", "NichtLesbar"},
        {"<>", "NichtLesbar"},
    };
    for (const auto& f : faelle) {
        const auto e = ereignisse(f.xml);
        ASSERT_FALSE(e.empty()) << f.xml;
        // For syntax errors only the fixed beginning of the message is compared, so the byte
        // position and the wording after it may change without touching the table.
        if (f.fehler == "NichtLesbar") {
            EXPECT_TRUE(e.back().starts_with("! Das Dokument ist nicht lesbar: ")) << f.xml;
        } else {
            EXPECT_EQ(e.back(), f.fehler) << f.xml;
        }
    }
}

TEST(XmlLeser, TiefeHundertJaHunderteinsNein) {
    // Builds n open elements with one self-closed element inside. For n = 100 that makes 100
    // starts, 2 events for <leer/> and 100 ends, 202 in all.
    const auto verschachtelt = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "<e>";
        s += "<leer/>";
        for (int i = 0; i < n; ++i) s += "</e>";
        return s;
    };
    EXPECT_EQ(ereignisse(verschachtelt(100)).size(), 202u);
    // The 101st <e> already exceeds the limit, so the refusal is the last line and no end events
    // follow.
    EXPECT_EQ(ereignisse(verschachtelt(101)).back(),
              "! Das Dokument ist grösser, als der Betrachter zulässt (die Verschachtelung im "
              "Dokument). Zum Ansehen bitte in einem Office-Programm öffnen.");
    // Deep nesting is counted, not recursed: a million levels end in the same refusal.
    std::string tief;
    for (int i = 0; i < 1'000'000; ++i) tief += "<e>";
    EXPECT_TRUE(ereignisse(tief).back().starts_with("! Das Dokument ist grösser"));
}

TEST(XmlLeser, AttributNachLokalemNamen) {
    auto leser = xml_leser("<c r:id=\"a\" id=\"b\" x=\"\"/>", 10);
    auto e = leser.naechstes();
    ASSERT_TRUE(e);
    // Both keys have the local name "id" and the one written first wins. An empty value is still
    // found, while a key in other case is not.
    EXPECT_EQ(xml_attribut(**e, "id"), "a");
    EXPECT_EQ(xml_attribut(**e, "x"), "");
    EXPECT_EQ(xml_attribut(**e, "ID"), std::nullopt);
}

}  // namespace
}  // namespace kelvo::dokument
