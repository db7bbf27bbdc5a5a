/*
 * Decides whether a mail, given as a JSON description, falls under one of a set of exclusion
 * rules. The rules are tried in order and the first hit ends the search. A rule needs the same
 * account first, then either the same message id or, if it is a general rule, a resolved mail from
 * the same sender with an equal subject. Both subjects are normalised at the moment of comparison,
 * so a change to the normalisation also affects rules given earlier.
 */
#include "mitarbeiter/ignoriert.hpp"

#include <unicode/uchar.h>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The pointer leads into `objekt`, so it holds only while that object lives unchanged. Null covers
// a non-object, a missing key and a value that is no string.
const std::string* text_bei(const nlohmann::json& objekt, std::string_view schluessel) {
    if (!objekt.is_object()) return nullptr;
    const auto it = objekt.find(schluessel);
    return it != objekt.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Only A to Z fold, byte by byte; an umlaut must match exactly.
bool gleich_ohne_ascii_fall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto klein = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (klein(a[i]) != klein(b[i])) return false;
    }
    return true;
}

bool hat_buchstaben(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (u_hasBinaryProperty(static_cast<UChar32>(core::utf8::naechstes(text, pos)),
                                UCHAR_ALPHABETIC))
            return true;
    return false;
}

bool regel_trifft(const Ausschlussregel& r, const nlohmann::json& mail) {
    const auto* konto = text_bei(r.mail, "konto");
    const auto* mailkonto = text_bei(mail, "konto");
    // Accounts compare with case, and a rule without one matches nothing; an equal message id in
    // another account therefore does not count.
    if (!konto || konto->empty() || !mailkonto || *mailkonto != *konto) return false;
    const auto* kennung = text_bei(r.mail, "kennung");
    const auto* mailkennung = text_bei(mail, "kennung");
    if (kennung && !kennung->empty() && mailkennung && *mailkennung == *kennung) return true;
    if (!r.allgemein) return false;
    const auto aufgeloest = mail.is_object() ? mail.find("resolved") : mail.end();
    // Only a JSON `true` passes; the number 1 or the text "true" does not.
    if (!mail.is_object() || aufgeloest == mail.end() || *aufgeloest != true) return false;
    const auto* absender = text_bei(r.mail, "senderEmail");
    const auto* mailabsender = text_bei(mail, "senderEmail");
    if (!absender || absender->empty() || !mailabsender ||
        !gleich_ohne_ascii_fall(*absender, *mailabsender))
        return false;
    if (r.ganzer_absender) return true;
    const auto* titel = text_bei(r.mail, "titel");
    const auto t = betreff_normalisieren(titel ? *titel : std::string());
    // "12 - 34" becomes "# - #" and would match any such pair of numbers from this sender; a
    // subject without letters is therefore too weak to compare.
    if (t.empty() || t == "ohne betreff" || !hat_buchstaben(t)) return false;
    const auto* mailtitel = text_bei(mail, "titel");
    return betreff_normalisieren(mailtitel ? *mailtitel : std::string()) == t;
}

}  // namespace

std::string betreff_normalisieren(std::string_view betreff) {
    std::string text = core::klein(core::utf8::trimmen(betreff));
    for (;;) {
        const auto doppelpunkt = text.find(':');
        if (doppelpunkt == std::string::npos) break;
        const auto vorn = core::utf8::trimmen(std::string_view(text).substr(0, doppelpunkt));
        // One prefix goes per pass, so "re: fwd : x" ends as "x", while "antwort: x" stops at once
        // and keeps its colon.
        if (vorn != "re" && vorn != "aw" && vorn != "fw" && vorn != "wg" && vorn != "fwd") break;
        text = std::string(core::utf8::trimmen(std::string_view(text).substr(doppelpunkt + 1)));
    }
    std::string ziffern;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            // Only the first digit of a run leaves a mark: "2024-05" gives "#-#".
            if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') ziffern += '#';
        } else {
            ziffern += text[i];
        }
    }
    // White space (Unicode) splits; the pieces join with single blanks.
    std::string aus, wort;
    for (std::size_t pos = 0; pos < ziffern.size();) {
        const auto anfang = pos;
        const char32_t c = core::utf8::naechstes(ziffern, pos);
        if (platform::ist_leerraum(c)) {
            if (!wort.empty()) aus += (aus.empty() ? "" : " ") + wort;
            wort.clear();
        } else {
            wort.append(ziffern, anfang, pos - anfang);
        }
    }
    if (!wort.empty()) aus += (aus.empty() ? "" : " ") + wort;
    return aus;
}

bool mail_ist_ignoriert(const Ausschlussregeln& regeln, const nlohmann::json& mail) {
    for (const auto& r : regeln.regeln)
        if (regel_trifft(r, mail)) return true;
    return false;
}

}  // namespace kelvo::mitarbeiter
