/*
 * Reads iCalendar and vCard text into a tree of Komponente and turns such a tree back into text.
 * naechste fetches a logical line through zeile_holen, splits it with inhaltszeile_lesen and
 * leaves the body to lesen_bis_ende, which calls itself for each nested BEGIN. The reader's
 * methods share pos_ and zeilennummer_, so a call goes on where the one before stopped. For
 * writing, komponente_schreiben walks the tree and hands each property to inhaltszeile_schreiben,
 * which quotes, checks and folds it.
 */
#include "standards/formats/inhaltszeilen.hpp"

#include <algorithm>

namespace kelvo::formats {
namespace {

std::string zeilenfehler(std::size_t nummer, std::string_view was) {
    return "property error: Line " + std::to_string(nummer) + ": " + std::string(was);
}

}  // namespace

// The explicit range test does not depend on the locale and leaves UTF-8 bytes from 0x80 upwards
// alone.
std::string gross_ascii(std::string_view text) {
    std::string aus(text);
    for (auto& c : aus)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return aus;
}

std::expected<Property, std::string> inhaltszeile_lesen(std::string_view zeile, std::size_t nummer,
                                                        bool typ_ohne_namen) {
    Property p;
    const auto param = zeile.find(';');
    const auto wert = zeile.find(':');
    std::size_t name_ende = std::string_view::npos;
    // Whichever of ';' and ':' comes first ends the name. "SUMMARY:a;b" has ':' at 7 and ';' at 9,
    // so the ';' belongs to the value. A missing delimiter is npos, which is larger than any
    // index, so the comparison still holds.
    if (param != std::string_view::npos && param < wert && param != 0) {
        name_ende = param;
    } else if (wert != std::string_view::npos && wert != 0) {
        // With ';' at index 0 the minimum is 0, and the test below refuses the line as nameless.
        name_ende = std::min(param, wert);
    }
    if (name_ende == std::string_view::npos || name_ende == 0)
        return std::unexpected(zeilenfehler(nummer, "Missing property name."));
    p.name = std::string(zeile.substr(0, name_ende));
    std::string_view rest = zeile.substr(name_ende);

    if (rest.starts_with(';')) {
        std::vector<Parameter> params;
        while (rest.starts_with(';')) {
            rest.remove_prefix(1);
            // This '=' may lie beyond the current parameter: ";X:a=b" yields the key "X:a". The
            // later search for ':' or ';' in the key catches that case.
            const auto gleich = rest.find('=');
            const auto schluessel = rest.substr(0, gleich);
            // Applies only if a ';' or ':' ends the word before any '='. ";HOME;VOICE:1" gives
            // TYPE the values HOME and VOICE, and the continue leaves rest at the next delimiter.
            if (const auto bloss = rest.substr(0, rest.find_first_of(";:="));
                typ_ohne_namen && !bloss.empty() &&
                (bloss.size() < rest.size() && rest[bloss.size()] != '=')) {
                // Keys are stored in upper case, so a bare word also joins the values of an
                // earlier "type=cell".
                const auto typ = std::find_if(params.begin(), params.end(),
                                              [](const auto& p) { return p.first == "TYPE"; });
                if (typ != params.end()) {
                    typ->second.emplace_back(bloss);
                } else {
                    params.emplace_back("TYPE", std::vector<std::string>{std::string(bloss)});
                }
                rest.remove_prefix(bloss.size());
                continue;
            }
            if (schluessel.empty() || schluessel.find_first_of(":;") != std::string_view::npos) {
                if (schluessel.empty())
                    return std::unexpected(zeilenfehler(nummer, "Missing a parameter key."));
                return std::unexpected(zeilenfehler(nummer, "Missing a \"=\" delimiter."));
            }
            if (gleich == std::string_view::npos)
                return std::unexpected(zeilenfehler(nummer, "Missing a \"=\" delimiter."));
            rest.remove_prefix(gleich + 1);
            std::vector<std::string> werte;
            for (;;) {
                // Inside quotes ',', ';' and ':' are plain text: "a;b",c gives the two values a;b
                // and c. The quotes themselves are not stored.
                if (rest.starts_with('"')) {
                    rest.remove_prefix(1);
                    const auto zu = rest.find('"');
                    if (zu == std::string_view::npos)
                        return std::unexpected(zeilenfehler(nummer, "Missing a closing quote."));
                    werte.emplace_back(rest.substr(0, zu));
                    rest.remove_prefix(zu + 1);
                } else {
                    // An unquoted value must be followed by a delimiter, but it may be empty:
                    // "X=:" stores one empty string.
                    const auto ende = rest.find_first_of(",;:");
                    if (ende == std::string_view::npos)
                        return std::unexpected(
                            zeilenfehler(nummer, "Missing content after \"=\"."));
                    werte.emplace_back(rest.substr(0, ende));
                    rest.remove_prefix(ende);
                }
                if (!rest.starts_with(',')) break;
                rest.remove_prefix(1);
            }
            params.emplace_back(gross_ascii(schluessel), std::move(werte));
        }
        p.params = std::move(params);
    }
    if (!rest.starts_with(':'))
        return std::unexpected(zeilenfehler(nummer, "Missing a \":\" delimiter."));
    rest.remove_prefix(1);
    // An empty value leaves p.value unset, so callers must test it before use, as the BEGIN
    // handling does.
    if (!rest.empty()) p.value = std::string(rest);
    return p;
}

InhaltszeilenLeser::InhaltszeilenLeser(std::string_view text, std::string kopf, Regel regel,
                                       bool typ_ohne_namen)
    : text_(text),
      kopf_(std::move(kopf)),
      regel_(std::move(regel)),
      typ_ohne_namen_(typ_ohne_namen) {}

std::optional<InhaltszeilenLeser::Zeile> InhaltszeilenLeser::zeile_holen() {
    // Logical lines: a physical line that begins with a space or a tab continues the one before.
    // Empty lines are skipped.
    while (pos_ < text_.size()) {
        auto ende = text_.find('\n', pos_);
        if (ende == std::string_view::npos) ende = text_.size();
        std::string_view physisch = text_.substr(pos_, ende - pos_);
        // For a last line without a line feed this is one past the end of the text, so pos_ must
        // be compared with the size before it is used as an index.
        pos_ = ende + 1;
        ++zeilennummer_;
        if (physisch.ends_with('\r')) physisch.remove_suffix(1);
        if (physisch.empty()) continue;
        // Keeps the number of the first physical line, so that a message about a folded property
        // points to its start.
        Zeile z{std::string(physisch), zeilennummer_};
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            auto e = text_.find('\n', pos_);
            if (e == std::string_view::npos) e = text_.size();
            // Drops exactly one fold character: "SUM" followed by " MARY:x" becomes "SUMMARY:x",
            // while a second blank would stay as content. Joining bytes also restores a character
            // that was split by the fold.
            std::string_view fort = text_.substr(pos_ + 1, e - pos_ - 1);
            if (fort.ends_with('\r')) fort.remove_suffix(1);
            z.text += fort;
            pos_ = e + 1;
            ++zeilennummer_;
        }
        return z;
    }
    return std::nullopt;
}

// Fills k from the line after its BEGIN up to its END. Running out of text first is an error at
// any depth, and an error in a sub-component ends the whole call chain.
std::expected<void, std::string> InhaltszeilenLeser::lesen_bis_ende(Komponente& k) {
    const auto eltern = gross_ascii(k.name);
    for (;;) {
        auto z = zeile_holen();
        if (!z) return std::unexpected("incomplete object");
        // A line with no ":" at all holds no property ("SUMMARY=x"): other readers pass over
        // it, and one such line must not hide the whole resource.
        if (z->text.find(':') == std::string::npos) continue;
        auto p = inhaltszeile_lesen(z->text, z->nummer, typ_ohne_namen_);
        if (!p) return std::unexpected(p.error());
        const auto name = gross_ascii(p->name);
        if (name == "END") return {};
        if (name == "BEGIN") {
            if (!p->value) return std::unexpected("incomplete object");
            if (!regel_(eltern, gross_ascii(*p->value)))
                return std::unexpected("invalid component");
            // The child is built apart and joins its parent only after its own END has been read.
            Komponente kind{*p->value, {}, {}};
            if (auto ok = lesen_bis_ende(kind); !ok) return ok;
            k.kinder.push_back(std::move(kind));
            continue;
        }
        k.properties.push_back(std::move(*p));
    }
}

// The empty optional means the end of the text, an unexpected inside it means a failed component.
// kopf_ is compared with an upper-case name, so it has to be passed in upper case.
std::optional<std::expected<Komponente, std::string>> InhaltszeilenLeser::naechste() {
    auto z = zeile_holen();
    if (!z) return std::nullopt;
    auto p = inhaltszeile_lesen(z->text, z->nummer);
    if (!p) return std::unexpected(p.error());
    if (gross_ascii(p->name) != "BEGIN" || !p->value || gross_ascii(*p->value) != kopf_ ||
        p->params)
        return std::unexpected("missing header");
    Komponente k{*p->value, {}, {}};
    if (auto ok = lesen_bis_ende(k); !ok) return std::unexpected(ok.error());
    return k;
}

// The line is assembled in zeile and checked before the first append, so aus is unchanged when
// this returns an error.
core::BackendResult<void> inhaltszeile_schreiben(std::string& aus, const Property& p) {
    std::string zeile = p.name;
    if (p.params) {
        for (const auto& [name, werte] : *p.params) {
            zeile += ';';
            zeile += name;
            zeile += '=';
            bool erster = true;
            for (const auto& w : werte) {
                if (!erster) zeile += ',';
                erster = false;
                // Outer quotes are removed first and put back only where a delimiter needs them: a
                // value stored as "a,b" is written with one pair, "ab" with none.
                std::string_view v = w;
                while (v.starts_with('"')) v.remove_prefix(1);
                while (v.ends_with('"')) v.remove_suffix(1);
                // A quote inside cannot be written in a parameter value (RFC 5545 3.1): it would
                // end the value early and turn the rest into parameters of its own.
                if (v.find('"') != std::string_view::npos)
                    return std::unexpected(core::BackendError::protocol(
                        "Unzulässiges Anführungszeichen in einer DAV-Eigenschaft."));
                if (v.find_first_of(",:;") != std::string_view::npos) {
                    zeile += '"';
                    zeile += v;
                    zeile += '"';
                } else {
                    zeile += v;
                }
            }
        }
    }
    zeile += ':';
    if (p.value) zeile += *p.value;
    // The explicit length 3 makes the NUL part of the search set. A raw line break in a value
    // would otherwise start a new content line in the output.
    if (zeile.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return std::unexpected(
            core::BackendError::protocol("Unzulässiger Zeilenumbruch in einer DAV-Eigenschaft."));

    // Fold before a character that would pass 75 octets; never inside a character.
    std::size_t zaehler = 0;
    std::size_t i = 0;
    while (i < zeile.size()) {
        const auto b = static_cast<unsigned char>(zeile[i]);
        std::size_t laenge = 1;
        if (b >= 0xF0)
            laenge = 4;
        else if (b >= 0xE0)
            laenge = 3;
        else if (b >= 0xC0)
            laenge = 2;
        // Keeps the look at the following bytes within the string when the text ends in the middle
        // of a character.
        laenge = std::min(laenge, zeile.size() - i);
        // Continuation bytes of a broken sequence count as characters of their own.
        for (std::size_t k = 1; k < laenge; ++k)
            if ((static_cast<unsigned char>(zeile[i + k]) & 0xC0) != 0x80) laenge = k;
        // The blank after the break counts towards the new line, hence the restart at 1. 100 ASCII
        // characters become a line of 75 and one of 26, the blank included.
        if (zaehler + laenge > 75) {
            aus += "\r\n ";
            zaehler = 1;
        }
        aus.append(zeile, i, laenge);
        zaehler += laenge;
        i += laenge;
    }
    aus += "\r\n";
    return {};
}

// Writes depth first, with properties ahead of sub-components, even if the text that was read had
// them mixed. After an error aus keeps what was appended so far, so the caller has to discard it.
core::BackendResult<void> komponente_schreiben(std::string& aus, const Komponente& k) {
    aus += "BEGIN:";
    aus += k.name;
    aus += "\r\n";
    for (const auto& p : k.properties)
        if (auto ok = inhaltszeile_schreiben(aus, p); !ok) return ok;
    for (const auto& kind : k.kinder)
        if (auto ok = komponente_schreiben(aus, kind); !ok) return ok;
    aus += "END:";
    aus += k.name;
    aus += "\r\n";
    return {};
}

}  // namespace kelvo::formats
