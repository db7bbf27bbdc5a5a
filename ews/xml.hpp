#pragma once

// The element tree every EWS answer is read into, our own lenient reader
// for it, the queries the operations use, and the helpers that write
// request bodies as text (escaping, id lists, Base64).
//
// The reader keeps local names, attributes, joined text and children and
// ignores namespaces, comments, instructions and document types. It is
// lenient where Exchange and the proxies in front of it are sloppy:
// mismatched end tags close the innermost element, unclosed elements close
// at the end, unknown entities stay as they are. Only an empty document,
// nesting beyond 128 open elements and answers that build more than the
// limits below fail.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::ews {

struct XmlElement {
    std::string name;  // local name
    std::vector<std::pair<std::string, std::string>> attribute;
    std::vector<XmlElement> kinder;
    std::string text;

    friend bool operator==(const XmlElement&, const XmlElement&) = default;
};

inline constexpr std::size_t kXmlTiefe = 128;
// Elements of one answer: a page holds at most 512 entries of a few dozen
// elements each. What the tree holds stays within this many times the text,
// plus a floor for short answers.
inline constexpr std::size_t kXmlElemente = 200'000;
inline constexpr std::size_t kXmlBudgetFaktor = 4;
inline constexpr std::size_t kXmlBudgetSockel = 1u << 20;

[[nodiscard]] std::expected<XmlElement, std::string> ews_xml_reader(std::string_view text);

[[nodiscard]] const XmlElement* ews_xml_kind(const XmlElement& e, std::string_view name);
[[nodiscard]] std::optional<std::string> ews_xml_kindtext(const XmlElement& e,
                                                          std::string_view name);
[[nodiscard]] std::optional<std::string_view> ews_xml_attribut(const XmlElement& e,
                                                               std::string_view name);
// Pre-order, the element itself first.
[[nodiscard]] const XmlElement* ews_xml_element_suchen(const XmlElement& e, std::string_view name);
[[nodiscard]] const XmlElement* ews_xml_element_suchen(std::string_view name, const XmlElement& e);
[[nodiscard]] std::vector<const XmlElement*> ews_xml_elemente_sammeln(const XmlElement& e,
                                                                      std::string_view name);
void ews_xml_elemente_sammeln(const XmlElement& e, std::string_view name,
                              std::vector<const XmlElement*>& aus);
// Whether `a` sorts before `b` by the position of its "Key" among `schluessel`.
[[nodiscard]] bool ews_xml_reihenfolge_nach_schluessel(std::span<const std::string_view> schluessel,
                                                       const XmlElement& a, const XmlElement& b);

[[nodiscard]] std::string ews_item_ids_schreiben(std::span<const std::string> ids);
[[nodiscard]] std::string ews_anhang_ids_schreiben(std::span<const std::string> ids);
[[nodiscard]] std::string ews_strings_schreiben(std::span<const std::string> texte);

[[nodiscard]] std::string ews_base64_schreiben(std::string_view bytes);
[[nodiscard]] std::optional<std::string> ews_base64_lesen(std::string_view text);

// An unsigned decimal with an optional leading "+", nothing else; none on
// overflow of `grenze`.
[[nodiscard]] std::optional<std::uint64_t> ews_zahl_lesen(std::string_view text,
                                                          std::uint64_t grenze = UINT64_MAX);

}  // namespace kelvo::ews
