#pragma once

// Small text operations on mail shared by the providers, the send queue, the
// signature code, the previews and the contact code: HTML bodies to one line
// of plain text, escaping text for HTML and XML, recipient address texts to
// bare addresses, shortening for display, and blank postal addresses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace kelvo::core {

// One line of plain text: tags removed (style and script with their content),
// p/br/div as a space, six entities decoded once, white space runs collapsed.
// Meant for showing and indexing, not for sanitising HTML.
[[nodiscard]] std::string html_to_text(std::string_view html);

// The one escaping of text for markup, in two shapes. Each writes "&" as
// "&amp;"; the options say what else becomes an entity, and everything else
// stays as it is, invalid UTF-8 too.

// XML content and attribute values: "<", ">", '"' and, unless switched off
// for a value in double quotes, "'".
struct XmlMaskierung {
    bool apostroph = true;
};
void xml_anhaengen(std::string& aus, std::string_view text, XmlMaskierung m = {});
[[nodiscard]] std::string xml_maskieren(std::string_view text, XmlMaskierung m = {});

// Plain text as an HTML element's content: "<" and ">", quotes stay. As an
// attribute value in double quotes instead: '"', while "<" and ">" stay.
// `nbsp` writes U+00A0 as "&nbsp;", as HTML's own serialisation does.
struct HtmlMaskierung {
    bool attribut = false;
    bool nbsp = false;
};
void html_text_anhaengen(std::string& aus, std::string_view text, HtmlMaskierung m = {});
[[nodiscard]] std::string html_text_maskieren(std::string_view text, HtmlMaskierung m = {});

// True for a text that must not be queued as a recipient: no "@", a byte
// outside ASCII, a control character, space or DEL. A coarse first filter
// only; the address is checked strictly before it goes on the wire.
[[nodiscard]] bool empfaengeradresse_ungueltig(std::string_view adresse);

// A sender's display name as the account settings keep it: at most 200
// characters, no control character and no angle bracket (it is written in
// front of "<address>").
inline constexpr std::string_view kAbsendernameUngueltig =
    "Der Absendername darf höchstens 200 Zeichen lang sein und weder Steuerzeichen noch „<“ "
    "oder „>“ enthalten.";
[[nodiscard]] bool absendername_gueltig(std::string_view name);

// The address inside "Name <adresse>" (between the first "<" and the first
// ">", trimmed, when the "<" comes first); otherwise the whole text, trimmed.
[[nodiscard]] std::string adresse_aus_spitzklammern(std::string_view text);

// The display name in front of an address in angle brackets: trimmed,
// surrounding double quotes removed, trimmed again; none when empty or when
// the text has no such pair.
[[nodiscard]] std::optional<std::string> name_aus_adresstext(std::string_view text);
// Name and address of an address text; none when the address is empty.
[[nodiscard]] std::optional<Address> adresse_aus_text(std::string_view text);

// Bare addresses of the given address texts, in order, without empty ones.
// Nothing is tested or de-duplicated here.
[[nodiscard]] std::vector<std::string> adressliste_aus_texten(
    const std::vector<std::string>& texte);

// The first n characters and " …" when the text has more than n characters.
[[nodiscard]] std::string text_kuerzen(std::string_view text, std::size_t n);

// No value for an address whose five texts are all blank.
[[nodiscard]] std::optional<Anschrift> anschrift_wenn_befuellt(Anschrift anschrift);

}  // namespace kelvo::core
