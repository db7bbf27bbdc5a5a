/*
 * Pins down what the reader accepts, repairs and refuses, then the queries and the writers of
 * request pieces. Most cases go through the helper lesen, which expects success; cases about
 * errors call ews_xml_reader directly. Several expectations fix lenient behaviour that a strict
 * XML parser would reject, so a change that makes the reader stricter will show up here.
 */
#include "ews/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::ews {
namespace {

// A failed read is reported but does not stop the test. The caller then gets an empty element, so
// its further checks fail without touching a missing value.
XmlElement lesen(std::string_view text) {
    auto r = ews_xml_reader(text);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : XmlElement{};
}

TEST(EwsXml, UmschlagOhneNamensraeume) {
    const auto e = lesen(
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"s\" xmlns:m=\"m\"><soap:Body/>"
        "</soap:Envelope>");
    EXPECT_EQ(e.name, "Envelope");
    // Both attributes of the envelope are namespace declarations, which the reader drops.
    EXPECT_TRUE(e.attribute.empty());
    ASSERT_EQ(e.kinder.size(), 1u);
    EXPECT_EQ(e.kinder[0], (XmlElement{"Body", {}, {}, ""}));
}

TEST(EwsXml, AttributeUndSuche) {
    const auto e = lesen("<a><b><t:ItemId Id=\"x&amp;y\" ChangeKey='k' t:Z=\"p\"/></b></a>");
    const auto* item = ews_xml_element_suchen(e, "ItemId");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ews_xml_element_suchen("ItemId", e), item);
    EXPECT_EQ(ews_xml_attribut(*item, "Id"), "x&y");
    EXPECT_EQ(ews_xml_attribut(*item, "ChangeKey"), "k");
    // Elements lose their prefix but attributes keep it, so this one is found only as "t:Z".
    EXPECT_EQ(ews_xml_attribut(*item, "Z"), std::nullopt);
    EXPECT_EQ(ews_xml_attribut(*item, "t:Z"), "p");
}

TEST(EwsXml, Entitaeten) {
    struct Fall {
        const char* ein;
        const char* aus;
    };
    // References that cannot be decoded come back unchanged: a surrogate, a value above 0x10FFFF,
    // one without digits, and 4294967296, which is one more than 32 bits hold. "&amp;amp;" shows
    // that decoding happens once.
    const std::vector<Fall> faelle = {
        {"&lt;&gt;&amp;&#65;&#x42;&#X43;", "<>&ABC"},
        {"&foo;", "&foo;"},
        {"&#xD800;", "&#xD800;"},
        {"&amp;amp;", "&amp;"},
        {"&#+65;&#4294967296;", "A&#4294967296;"},
        {"&#x110000;&#;&#xZ1;", "&#x110000;&#;&#xZ1;"},
        {"a & b", "a & b"},
        {"&abcdefghijklm;", "&abcdefghijklm;"},  // the ";" lies 13 bytes on
        {"&quot;&apos;", "\"'"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lesen(std::string("<a>") + f.ein + "</a>").text, f.aus) << f.ein;
}

TEST(EwsXml, TextCdataUndKinder) {
    // Inside CDATA "&amp;" is plain text. The pieces before and after the child b join into one
    // string, so where the child stood is lost.
    const auto e = lesen("<a>x<![CDATA[<&amp;>]]>y<b/>z</a>");
    EXPECT_EQ(e.text, "x<&amp;>yz");
    ASSERT_EQ(e.kinder.size(), 1u);
}

TEST(EwsXml, NachsichtigBeiFehlern) {
    // An unclosed b is closed by a's end tag, a at the end; text outside and a second root
    // are dropped.
    EXPECT_EQ(lesen("vor<a/>nach<c/>"), (XmlElement{"a", {}, {}, ""}));
    auto e = lesen("<a><b>t</a>");
    EXPECT_EQ(e.name, "a");
    ASSERT_EQ(e.kinder.size(), 1u);
    EXPECT_EQ(e.kinder[0].name, "b");
    EXPECT_EQ(e.kinder[0].text, "t");
    // A value without its closing quote runs to the end of the text, so "<b>" becomes part of it
    // and no child is made.
    e = lesen("<a x=\"offen><b>");
    EXPECT_EQ(e.name, "a");
    EXPECT_EQ(ews_xml_attribut(e, "x"), "offen><b>");
    // Tags inside the comment and the instruction must not open elements. The end tag named x
    // closes e, because names are not compared.
    e = lesen("<a><!-- <b> --><!DOCTYPE c><?pi <d>?><e></x></a>");
    ASSERT_EQ(e.kinder.size(), 1u);
    EXPECT_EQ(e.kinder[0].name, "e");
    // Unquoted values are not supported: v becomes an attribute of its own.
    e = lesen("<a k=v l>");
    EXPECT_EQ(e.attribute,
              (std::vector<std::pair<std::string, std::string>>{{"k", ""}, {"v", ""}, {"l", ""}}));
}

TEST(EwsXml, LeeresDokumentUndTiefe) {
    EXPECT_EQ(ews_xml_reader("").error(), "kein Element im Dokument");
    EXPECT_EQ(ews_xml_reader("<!-- nur -->").error(), "kein Element im Dokument");
    std::string tief;
    // This fills the stack to its limit exactly. The closed "<leer/>" still fits because it is
    // never pushed, while "<t:zu>" would be the 129th open element.
    for (int i = 0; i < 128; ++i) tief += "<e>";
    EXPECT_TRUE(ews_xml_reader(tief + "<leer/>"));
    EXPECT_EQ(ews_xml_reader(tief + "<t:zu>").error(),
              "tiefer als 128 Ebenen verschachtelt (bei <zu>)");
}

TEST(EwsXml, WasEineAntwortAufbautHatGrenzen) {
    const auto wiederholt = [](std::string_view teil, std::size_t n) {
        std::string aus = "<r>";
        for (std::size_t k = 0; k < n; ++k) aus += teil;
        return aus + "</r>";
    };
    struct Fall {
        std::string text;
        const char* fehler;  // empty: read
    };
    // A single element, so the count cannot help. Only the budget test after each attribute stops
    // it.
    const std::string viele_attribute = "<e " + [] {
        std::string a;
        for (int k = 0; k < 200'000; ++k) a += "a=\"\" ";
        return a;
    }() + "/>";
    // The root r counts as an element too, so kXmlElemente - 1 items reach the limit without
    // passing it.
    const Fall faelle[] = {
        // A flood of tiny elements: each costs thirty times its bytes.
        {wiederholt("<a/>", 10'000), ""},
        {wiederholt("<a/>", 60'000), "Antwort baut zu viel auf"},
        {wiederholt("<a/>", 4'000'000), "mehr als 200000 Elemente"},
        {viele_attribute, "Antwort baut zu viel auf"},
        // Elements of a real size are read up to the element limit.
        {wiederholt(
             "<t:Item Id=\"AAMkADAwATM3ZmYAZS0zNTY0LTQ3ZjMtODhhNC1hYzUxNzg4ZDdlNGQARgAAAAAAGAt1\" "
             "ChangeKey=\"CQAAABYAAABL5ahKTmQ5QrTlqOUbkgrzAAAAFRRC\"/>",
             kXmlElemente - 1),
         ""},
        {wiederholt(
             "<t:Item Id=\"AAMkADAwATM3ZmYAZS0zNTY0LTQ3ZjMtODhhNC1hYzUxNzg4ZDdlNGQARgAAAAAAGAt1\" "
             "ChangeKey=\"CQAAABYAAABL5ahKTmQ5QrTlqOUbkgrzAAAAFRRC\"/>",
             kXmlElemente + 1),
         "mehr als 200000 Elemente"},
        // Text costs what it holds.
        {"<r>" + std::string(8u << 20, 'x') + "</r>", ""},
    };
    for (const Fall& f : faelle) {
        auto r = ews_xml_reader(f.text);
        // An empty error text marks a case that has to be read. Only the start of the text is
        // printed on failure, as some inputs are megabytes long.
        if (*f.fehler == '\0') {
            EXPECT_TRUE(r.has_value()) << f.text.substr(0, 40) << ": " << r.error();
        } else {
            ASSERT_FALSE(r.has_value()) << f.text.substr(0, 40);
            EXPECT_EQ(r.error(), f.fehler);
        }
    }
}

// Ids and strings are escaped on the way out, so a "<" in an id cannot open a tag in the request.
TEST(EwsXml, MaskierenUndListen) {
    const std::vector<std::string> zwei = {"a", "<b>"};
    EXPECT_EQ(ews_strings_schreiben(zwei), "<t:String>a</t:String><t:String>&lt;b&gt;</t:String>");
    EXPECT_EQ(ews_strings_schreiben({}), "");
    EXPECT_EQ(ews_item_ids_schreiben(zwei), "<t:ItemId Id=\"a\"/><t:ItemId Id=\"&lt;b&gt;\"/>");
    EXPECT_EQ(ews_anhang_ids_schreiben(zwei),
              "<t:AttachmentId Id=\"a\"/><t:AttachmentId Id=\"&lt;b&gt;\"/>");
}

TEST(EwsXml, Base64) {
    EXPECT_EQ(ews_base64_schreiben("Max@Example.Test:geheim"), "TWF4QEV4YW1wbGUuVGVzdDpnZWhlaW0=");
    EXPECT_EQ(ews_base64_schreiben(""), "");
    EXPECT_EQ(ews_base64_schreiben("ab"), "YWI=");
    // Line breaks and blanks may fall anywhere in the text, even within a group of four.
    EXPECT_EQ(ews_base64_lesen("TWF4QEV4\r\nYW1wbGUu VGVzdDpnZWhlaW0="), "Max@Example.Test:geheim");
    // Without its padding the last group has three characters, which still give two whole bytes.
    EXPECT_EQ(ews_base64_lesen("YWI"), "ab");
    // "-" and "_" belong to the URL alphabet and are refused, not skipped.
    EXPECT_EQ(ews_base64_lesen("a-b"), std::nullopt);
    EXPECT_EQ(ews_base64_lesen("a_b"), std::nullopt);
    EXPECT_EQ(ews_base64_lesen("äa"), std::nullopt);
}

TEST(EwsXml, Zahlen) {
    EXPECT_EQ(ews_zahl_lesen("+12"), 12u);
    // The limit itself is still allowed; one more, as tested below, is not.
    EXPECT_EQ(ews_zahl_lesen("4294967295", UINT32_MAX), 4294967295u);
    // Blanks are not trimmed, and digits followed by something else do not count as a number.
    for (const char* t : {"", "+", "-1", "12a", " 1"})
        EXPECT_EQ(ews_zahl_lesen(t), std::nullopt) << t;
    EXPECT_EQ(ews_zahl_lesen("4294967296", UINT32_MAX), std::nullopt);
    // This is 2^64, one more than the default limit.
    EXPECT_EQ(ews_zahl_lesen("18446744073709551616"), std::nullopt);
}

// The position in keys decides, not the alphabet: b stands at 0 and a at 1, while the entry
// without a key gets 2 and comes last.
TEST(EwsXml, SortierungNachSchluessel) {
    const std::vector<std::string_view> keys = {"EmailAddress1", "EmailAddress2"};
    const XmlElement a{"Entry", {{"Key", "EmailAddress2"}}, {}, ""};
    const XmlElement b{"Entry", {{"Key", "EmailAddress1"}}, {}, ""};
    const XmlElement ohne{"Entry", {}, {}, ""};
    EXPECT_TRUE(ews_xml_reihenfolge_nach_schluessel(keys, b, a));
    EXPECT_FALSE(ews_xml_reihenfolge_nach_schluessel(keys, a, b));
    EXPECT_TRUE(ews_xml_reihenfolge_nach_schluessel(keys, a, ohne));
}

}  // namespace
}  // namespace kelvo::ews
