/*
 * Works on the XML as plain text, with string searches and regular expressions, so the readers
 * depend on the exact prefixes (`t:`, `m:`, `soap:`) and spelling of the request. `operation_von`
 * and `ordner_von` take a value out of a request and give an empty string when nothing matches.
 * Answers grow from the inside out: `meldung` or `fehlermeldung` makes one entry, `antwortrahmen`
 * wraps the entries, and `umschlag` puts the SOAP envelope around them. Text goes in unescaped, so
 * it must already be valid XML.
 */
#pragma once

// For tests only: the XML steps of the fake Exchange server (ews_fake.hpp): its fixtures, the
// parts of a request it reads and the SOAP answers it frames.

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::ews::test {

// Without the environment variable the path is relative to the working directory. A file that
// cannot be opened gives an empty string.
inline std::string fixture(const std::string& name) {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    std::ifstream f(std::string(quelle ? quelle : ".") + "/ews/testdata/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The search goes on behind the inserted text, so a `womit` that contains `was` is not replaced
// again. `was` must not be empty: it would match at every position and the loop would not end.
inline void ersetzen(std::string& text, const std::string& was, const std::string& womit) {
    for (auto p = text.find(was); p != std::string::npos; p = text.find(was, p + womit.size()))
        text.replace(p, was.size(), womit);
}

// `muster` needs a capture group, whose text is the result. An empty result means either no match
// or an empty group.
inline std::string erstes(const std::string& text, const std::string& muster) {
    const std::regex re(muster);
    std::smatch m;
    return std::regex_search(text, m, re) ? m[1].str() : "";
}
// The text between the first `vor` and the next `nach` after it (no regex: the
// mailbox may hold thousands of items).
inline std::string zwischen(const std::string& text, std::string_view vor, std::string_view nach) {
    const auto a = text.find(vor);
    if (a == std::string::npos) return "";
    const auto b = text.find(nach, a + vor.size());
    if (b == std::string::npos) return "";
    return text.substr(a + vor.size(), b - a - vor.size());
}
// The element name ends at the first space or `>`: in `<t:Task Id=` the space is at 7, so 7 - 3 =
// 4 characters give `Task`.
inline std::string art_von(const std::string& xml) {
    return xml.starts_with("<t:") ? xml.substr(3, xml.find_first_of(" >") - 3) : "";
}
inline std::vector<std::string> alle(const std::string& text, const std::string& muster) {
    const std::regex re(muster);
    std::vector<std::string> aus;
    for (auto i = std::sregex_iterator(text.begin(), text.end(), re); i != std::sregex_iterator();
         ++i)
        aus.push_back((*i)[1].str());
    return aus;
}

// The folder a request names, distinguished ids taken to the fake's folder ids.
inline std::string ordner_von(const std::string& body) {
    static const std::map<std::string, std::string> namen = {
        {"inbox", "eingang"},     {"drafts", "entwuerfe"},        {"sentitems", "gesendet"},
        {"calendar", "kalender"}, {"contacts", "kontakte"},       {"tasks", "aufgaben"},
        {"notes", "notizen"},     {"deleteditems", "papierkorb"}, {"msgfolderroot", "wurzel"}};
    // The lazy group stops at the first closing `m:` tag, so ids elsewhere in the request are not
    // considered.
    const auto teil = erstes(body,
                             "<m:(?:ParentFolderIds|FolderIds|ToFolderId|ParentFolderId|"
                             "SavedItemFolderId)>(.*?)</m:");
    // An id that the table lacks passes through unchanged: `inbox` becomes `eingang`, `outbox`
    // stays `outbox`.
    if (auto d = erstes(teil, "DistinguishedFolderId Id=\"([^\"]*)\""); !d.empty())
        return namen.contains(d) ? namen.at(d) : d;
    return erstes(teil, "<t:FolderId Id=\"([^\"]*)\"");
}
inline std::string meldung(const std::string& name, const std::string& inhalt) {
    return "<m:" + name + " ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>" +
           inhalt + "</m:" + name + ">";
}
inline std::string fehlermeldung(const std::string& name, const std::string& code) {
    return "<m:" + name + " ResponseClass=\"Error\"><m:MessageText>" + code +
           "</m:MessageText><m:ResponseCode>" + code +
           "</m:ResponseCode><m:DescriptiveLinkKey>0</m:DescriptiveLinkKey></m:" + name + ">";
}
inline std::string antwortrahmen(const std::string& op, const std::string& meldungen) {
    return "<m:" + op +
           "Response xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
           "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
           "<m:ResponseMessages>" +
           meldungen + "</m:ResponseMessages></m:" + op + "Response>";
}

inline bool ist_pim_anlage(const std::string& body) {
    // `AcceptItem>` has no opening `<t:`, so it also matches `<t:TentativelyAcceptItem>`.
    for (const char* art : {"<t:CalendarItem>", "<t:Contact>", "<t:Task>", "IPM.StickyNote",
                            "AcceptItem>", "<t:DeclineItem>"})
        if (body.find(art) != std::string::npos) return true;
    return false;
}

// Sets or removes one element of a stored item, as UpdateItem does.
inline void feld_setzen(std::string& xml, const std::string& name, const std::string& element) {
    const std::regex alt("<t:" + name + "( [^>]*)?(/>|>.*?</t:" + name + ">)");
    std::smatch m;
    if (std::regex_search(xml, m, alt)) {
        // Only the first occurrence is replaced; an empty `element` removes it.
        xml.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)),
                    element);
    } else if (!element.empty()) {
        // The last closing tag is that of the item itself, so the new element becomes its last
        // child. `xml` must contain such a tag, or `insert` throws.
        xml.insert(xml.rfind("</t:"), element);
    }
}

inline std::string operation_von(const std::string& body) {
    static const std::regex re("<soap:Body><m:([A-Za-z]+)");
    std::smatch m;
    return std::regex_search(body, m, re) ? m[1].str() : "";
}

inline std::string umschlag(const std::string& inhalt) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/"
           "\"><s:Header><h:ServerVersionInfo "
           "xmlns:h=\"http://schemas.microsoft.com/exchange/services/2006/types\" "
           "MajorVersion=\"14\" "
           "MinorVersion=\"3\"/></s:Header><s:Body>" +
           inhalt + "</s:Body></s:Envelope>";
}

}  // namespace kelvo::ews::test
