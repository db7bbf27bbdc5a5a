/*
 * Picks the signature for one mail and reads or rewrites the JSON arguments of a mail call. The
 * choice first narrows the list to candidates for the account; an explicit wish is then answered
 * from these alone, and otherwise a fixed series of passes runs until one finds a signature. The
 * functions share no state, and the two that take JSON leave anything but an object alone.
 */
#include "app/komposition/signatur_wahl.hpp"

#include "app/komposition/signatur_einfuegen.hpp"
#include "core/docs.hpp"

#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

bool gleich_ohne_ascii_fall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto klein = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (klein(a[i]) != klein(b[i])) return false;
    }
    return true;
}

// A `konto` of blanks counts as unset, so such a signature is general and is not compared with the
// account.
bool zugeordnet(const SignaturDto& s) { return s.konto && !core::utf8::trimmen(*s.konto).empty(); }

}  // namespace

std::expected<std::optional<SignaturDto>, std::string> signatur_waehlen(
    const std::vector<SignaturDto>& signaturen, std::string_view konto, bool antwort,
    std::optional<std::string_view> gewuenscht) {
    const auto eigenes = core::utf8::trimmen(konto);
    // Pointers into `signaturen`; the result is copied out before the function returns.
    std::vector<const SignaturDto*> kandidaten;
    for (const auto& s : signaturen) {
        if (!zugeordnet(s) || gleich_ohne_ascii_fall(core::utf8::trimmen(*s.konto), eigenes))
            kandidaten.push_back(&s);
    }
    const auto name = gewuenscht ? core::utf8::trimmen(*gewuenscht) : std::string_view();
    // Checked before the names, so a signature that is itself called "none" cannot be chosen by
    // name.
    if (name == "none") return std::nullopt;
    if (!name.empty() && name != "auto") {
        for (const auto* s : kandidaten) {
            if (s->name == name) return *s;
        }
        return std::unexpected(std::string(kSignaturNichtEingerichtet));
    }
    // The first candidate in list order that meets both conditions wins.
    auto erste = [&](auto bedingung, bool konto_gebunden) -> const SignaturDto* {
        for (const auto* s : kandidaten) {
            if (bedingung(*s) && zugeordnet(*s) == konto_gebunden) return s;
        }
        return nullptr;
    };
    auto antwort_vorgabe = [](const SignaturDto& s) { return s.standardAntwort; };
    auto vorgabe = [](const SignaturDto& s) { return s.standard; };
    auto jede = [](const SignaturDto&) { return true; };
    const SignaturDto* wahl = nullptr;
    if (antwort) wahl = erste(antwort_vorgabe, true);
    if (antwort && wahl == nullptr) wahl = erste(antwort_vorgabe, false);
    // A reply for which no reply default was found falls through to the defaults for new mail.
    if (wahl == nullptr) wahl = erste(vorgabe, true);
    if (wahl == nullptr) wahl = erste(vorgabe, false);
    // No such pass follows for general signatures: one that is no default is used only when asked
    // for by name.
    if (wahl == nullptr) wahl = erste(jede, true);
    if (wahl == nullptr) return std::nullopt;
    return *wahl;
}

std::optional<std::string> quellmail_kennung(const nlohmann::json& argumente) {
    if (!argumente.is_object()) return std::nullopt;
    for (const char* feld : {"antwortAuf", "weiterleitungVon"}) {
        auto it = argumente.find(feld);
        // Trimming serves only the blank test; the identifier is returned as it came, outer blanks
        // included.
        if (it != argumente.end() && it->is_string() &&
            !core::utf8::trimmen(it->get_ref<const std::string&>()).empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

void html_und_text_angleichen(nlohmann::json& argumente) {
    if (!argumente.is_object()) return;
    const auto text = argumente.find("text");
    const auto html = argumente.find("html");
    std::string_view t;
    if (text != argumente.end() && text->is_string()) t = text->get_ref<const std::string&>();
    std::optional<std::string_view> h;
    if (html != argumente.end() && html->is_string()) h = html->get_ref<const std::string&>();
    auto form = html_aus_eingabe(t, h);
    if (!form) return;
    // The plain text is made first, because the next line moves the HTML out of `form`.
    argumente["text"] = core::html_to_text(*form);
    argumente["html"] = std::move(*form);
}

}  // namespace kelvo::app
