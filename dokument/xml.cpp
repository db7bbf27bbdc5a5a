/*
 * Turns the bytes of an XML text into a stream of start, end and text events, one per call of
 * naechstes, without building a tree. naechstes looks at the byte at pos_ and hands a '<' to
 * tag_lesen and a '&' to verweis_lesen. Both answer with an event, an error, or a null pointer for
 * input that yields nothing, after which the loop reads on. The stack offen_ holds the open
 * elements: it checks end tags, bounds the nesting and shows at the end of the data whether
 * something was left open.
 */
#include "dokument/xml.hpp"

#include <algorithm>
#include <cstring>

#include "core/utf8.hpp"

namespace kelvo::dokument {

namespace {

// The four characters XML counts as white space. std::isspace would also accept form feed and
// vertical tab, and it depends on the locale.
constexpr bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that end a name: white space and the XML punctuation around names.
constexpr bool namensende(char c) {
    return leer(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' ||
           c == '&' || c == '?' || c == '!';
}

// Leaves out the surrogates D800 to DFFF, FFFE, FFFF and the control characters other than tab, LF
// and CR. A reference such as &#0; or &#xD800; therefore yields no text.
bool gueltiges_zeichen(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Pure ASCII is settled by the loop alone. The first byte from 0x80 on makes the answer depend on
// whether a repair would change the text.
bool ist_utf8(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return core::utf8::reparieren(s) == s;
    return true;
}

// Text with the XML end-of-line rule (CR LF and a lone CR become LF),
// appended to `out`; ill-formed UTF-8 becomes U+FFFD.
void zeilenenden_anhaengen(std::string& out, std::string_view s) {
    if (s.find('\r') == std::string_view::npos) {
        if (ist_utf8(s)) {
            out.append(s);
        } else {
            out += core::utf8::reparieren(s);
        }
        return;
    }
    // The copy holds no CR any more, so the call at the end takes the branch above and the
    // recursion is one level deep. "x\r\ny\rz" becomes "x\ny\nz".
    std::string t;
    t.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            t.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            t.push_back(s[i]);
        }
    }
    zeilenenden_anhaengen(out, t);
}

// The text of a reference body ("amp", "#x41"), or none: skipped.
std::optional<std::string> verweis_text(std::string_view rumpf) {
    if (rumpf == "lt") return "<";
    if (rumpf == "gt") return ">";
    if (rumpf == "amp") return "&";
    if (rumpf == "quot") return "\"";
    if (rumpf == "apos") return "'";
    if (rumpf.size() < 2 || rumpf[0] != '#') return std::nullopt;
    // For "#x41" the digits are "41": 4, then 4 * 16 + 1 = 65, which is "A". Only a small x marks
    // hexadecimal, so "#X41" fails at the X as a bad digit.
    std::uint64_t wert = 0;
    const bool hex = rumpf[1] == 'x';
    const auto ziffern = rumpf.substr(hex ? 2 : 1);
    if (ziffern.empty()) return std::nullopt;
    for (const char c : ziffern) {
        int z = -1;
        if (c >= '0' && c <= '9') {
            z = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            z = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            z = c - 'A' + 10;
        }
        if (z < 0) return std::nullopt;
        wert = wert * (hex ? 16 : 10) + static_cast<std::uint64_t>(z);
        // Checked after each digit, so a long row of digits cannot wrap around to a valid
        // character.
        if (wert > 0x10FFFF) return std::nullopt;
    }
    if (!gueltiges_zeichen(static_cast<std::uint32_t>(wert))) return std::nullopt;
    std::string out;
    core::utf8::anhaengen(out, static_cast<char32_t>(wert));
    return out;
}

// The longest reference body we look at: the longest predefined or numeric
// one is short; anything longer is no reference.
constexpr std::size_t kVerweisLaenge = 32;

}  // namespace

// Cuts at the first colon only: "x:y:z" gives "y:z". The result points into the argument, which
// has to live as long as it does.
std::string_view lokaler_name(std::string_view name) {
    const auto p = name.find(':');
    return p == std::string_view::npos ? name : name.substr(p + 1);
}

// Document order decides: with r:id="a" before id="b", asking for "id" finds "a". The view points
// into the event and ends with it.
std::optional<std::string_view> xml_attribut(const XmlEreignis& anfang, std::string_view name) {
    for (const auto& [schluessel, wert] : anfang.attribute)
        if (lokaler_name(schluessel) == name) return std::string_view(wert);
    return std::nullopt;
}

XmlLeser::XmlLeser(std::string_view bytes, std::uint64_t max_tiefe)
    : daten_(bytes), max_tiefe_(max_tiefe) {
    // The byte order mark is three bytes long. Left in place, it would be reported as a Text event
    // before the root element.
    if (daten_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

Officefehler XmlLeser::syntaxfehler(std::string_view was) const {
    return Officefehler::nicht_lesbar("XML-Fehler an Byte " + std::to_string(pos_) + ": " +
                                      std::string(was));
}

// Sets only the kind. The callers fill name, text or attribute themselves, and fields that do not
// belong to the kind keep what an earlier event left there.
const XmlEreignis* XmlLeser::melden(XmlEreignis::Art art) {
    ereignis_.art = art;
    return &ereignis_;
}

void XmlLeser::leerraum_ueberspringen() {
    while (pos_ < daten_.size() && leer(daten_[pos_])) ++pos_;
}

bool XmlLeser::name_lesen(std::string& name) {
    const auto anfang = pos_;
    while (pos_ < daten_.size() && !namensende(daten_[pos_])) ++pos_;
    name.assign(daten_.substr(anfang, pos_ - anfang));
    return !name.empty();
}

// Expects pos_ just behind the opening quote and leaves it just behind the closing one. False
// means that the data ended or a '<' came first.
bool XmlLeser::wert_lesen(char quote, std::string& wert) {
    wert.clear();
    while (true) {
        if (pos_ >= daten_.size()) return false;
        const char c = daten_[pos_];
        if (c == quote) {
            ++pos_;
            break;
        }
        if (c == '<') return false;
        if (c == '&') {
            // The nearest ';' may lie outside the value, hence the length limit and the check for
            // the quote below. In k="a&b" c=";" the body would contain the quote, so the '&' is
            // kept as an ordinary character.
            const auto semi = daten_.find(';', pos_ + 1);
            const auto rumpf = semi == std::string_view::npos || semi - pos_ - 1 > kVerweisLaenge
                                   ? std::string_view{}
                                   : daten_.substr(pos_ + 1, semi - pos_ - 1);
            if (!rumpf.empty() && rumpf.find(quote) == std::string_view::npos) {
                if (auto t = verweis_text(rumpf)) {
                    // Appended directly, so a line break written as &#10; stays one; literal tabs
                    // and line ends turn into spaces below.
                    wert += *t;
                } else {
                    // An undeclared entity stays exactly as written.
                    wert.append(daten_.substr(pos_, semi - pos_ + 1));
                }
                pos_ = semi + 1;
                continue;
            }
            wert.push_back('&');
            ++pos_;
            continue;
        }
        if (c == '\r') {
            wert.push_back(' ');
            ++pos_;
            if (pos_ < daten_.size() && daten_[pos_] == '\n') ++pos_;
            continue;
        }
        wert.push_back(c == '\t' || c == '\n' ? ' ' : c);
        ++pos_;
    }
    if (!ist_utf8(wert)) wert = core::utf8::reparieren(wert);
    return true;
}

Officeergebnis<const XmlEreignis*> XmlLeser::naechstes() {
    // The call before reported the start of an element like <a/>; its end follows without reading
    // on. The name buffer still holds the right name, because nothing has touched it in between.
    if (ende_ausstehend_) {
        ende_ausstehend_ = false;
        return melden(XmlEreignis::Art::Ende);
    }
    while (pos_ < daten_.size()) {
        const char c = daten_[pos_];
        if (c == '<') {
            auto r = tag_lesen();
            if (!r || *r) return r;
            continue;  // comment, processing instruction, declaration, empty CDATA
        }
        if (c == '&') {
            auto r = verweis_lesen();
            if (!r || *r) return r;
            continue;
        }
        // c is neither '<' nor '&', so at least one byte lies before the next of them and the text
        // is not empty.
        const auto ende = daten_.find_first_of("<&", pos_);
        const auto bis = ende == std::string_view::npos ? daten_.size() : ende;
        ereignis_.text.clear();
        zeilenenden_anhaengen(ereignis_.text, daten_.substr(pos_, bis - pos_));
        pos_ = bis;
        return melden(XmlEreignis::Art::Text);
    }
    if (!offen_.empty())
        return std::unexpected(syntaxfehler("„" + offen_.back() + "“ endet nicht"));
    return melden(XmlEreignis::Art::Dateiende);
}

Officeergebnis<const XmlEreignis*> XmlLeser::verweis_lesen() {
    const auto semi = daten_.find(';', pos_ + 1);
    // Stricter than wert_lesen: in running text a '&' without a usable ';' is an error, and so are
    // "&;" and a body over the limit.
    if (semi == std::string_view::npos || semi - pos_ - 1 > kVerweisLaenge || semi == pos_ + 1)
        return std::unexpected(syntaxfehler("ein „&“ ohne gültigen Verweis"));
    const auto rumpf = daten_.substr(pos_ + 1, semi - pos_ - 1);
    if (rumpf.find_first_of("<& \t\r\n") != std::string_view::npos)
        return std::unexpected(syntaxfehler("ein „&“ ohne gültigen Verweis"));
    pos_ = semi + 1;
    auto t = verweis_text(rumpf);
    if (!t) return nullptr;  // undeclared or no valid character: skipped
    ereignis_.text = std::move(*t);
    return melden(XmlEreignis::Art::Text);
}

Officeergebnis<const XmlEreignis*> XmlLeser::tag_lesen() {
    const auto rest = daten_.substr(pos_);
    if (rest.starts_with("<?")) {
        // The search starts behind the two opening characters, so the '?' of "<?>" cannot open and
        // close at once. The comment branch skips four characters for the same reason.
        const auto e = daten_.find("?>", pos_ + 2);
        if (e == std::string_view::npos)
            return std::unexpected(syntaxfehler("eine Verarbeitungsanweisung endet nicht"));
        pos_ = e + 2;
        return nullptr;
    }
    if (rest.starts_with("<!--")) {
        const auto e = daten_.find("-->", pos_ + 4);
        if (e == std::string_view::npos)
            return std::unexpected(syntaxfehler("ein Kommentar endet nicht"));
        pos_ = e + 3;
        return nullptr;
    }
    if (rest.starts_with("<![CDATA[")) {
        const auto e = daten_.find("]]>", pos_ + 9);
        if (e == std::string_view::npos)
            return std::unexpected(syntaxfehler("ein CDATA-Abschnitt endet nicht"));
        // 9 is the length of "<![CDATA[". References inside are not resolved, and an empty section
        // is passed over because a Text event must have text.
        const auto inhalt = daten_.substr(pos_ + 9, e - pos_ - 9);
        pos_ = e + 3;
        if (inhalt.empty()) return nullptr;
        ereignis_.text.clear();
        zeilenenden_anhaengen(ereignis_.text, inhalt);
        return melden(XmlEreignis::Art::Text);
    }
    if (rest.starts_with("<!DOCTYPE"))
        return std::unexpected(Officefehler{Officefehler::Art::Dokumenttyp, {}});
    if (rest.starts_with("<!")) return std::unexpected(syntaxfehler("unbekannte Deklaration"));

    if (rest.starts_with("</")) {
        pos_ += 2;
        std::string name;
        if (!name_lesen(name)) return std::unexpected(syntaxfehler("ein Endtag ohne Namen"));
        leerraum_ueberspringen();
        if (pos_ >= daten_.size() || daten_[pos_] != '>')
            return std::unexpected(syntaxfehler("ein Endtag endet nicht"));
        ++pos_;
        // Compared with the prefix, so </y:p> does not close <x:p>, although the events carry the
        // local name alone.
        if (offen_.empty() || offen_.back() != name)
            return std::unexpected(syntaxfehler("„" + name + "“ schliesst ein anderes Element"));
        offen_.pop_back();
        ereignis_.name.assign(lokaler_name(name));
        return melden(XmlEreignis::Art::Ende);
    }

    ++pos_;
    std::string name;
    if (!name_lesen(name)) return std::unexpected(syntaxfehler("ein „<“ ohne Elementnamen"));
    ereignis_.attribute.clear();
    while (true) {
        // If skipping white space does not move the position, the attribute touches the value
        // before it, as in b="1"c="2".
        const auto vor = pos_;
        leerraum_ueberspringen();
        if (pos_ >= daten_.size()) return std::unexpected(syntaxfehler("ein Starttag endet nicht"));
        const char c = daten_[pos_];
        if (c == '>' || c == '/') break;
        if (pos_ == vor) return std::unexpected(syntaxfehler("ein Attribut ohne Abstand"));
        std::string schluessel;
        if (!name_lesen(schluessel))
            return std::unexpected(syntaxfehler("ein fehlerhaftes Attribut"));
        leerraum_ueberspringen();
        if (pos_ >= daten_.size() || daten_[pos_] != '=')
            return std::unexpected(syntaxfehler("ein Attribut ohne Wert"));
        ++pos_;
        leerraum_ueberspringen();
        if (pos_ >= daten_.size() || (daten_[pos_] != '"' && daten_[pos_] != '\''))
            return std::unexpected(syntaxfehler("ein Attributwert ohne Anführungszeichen"));
        const char quote = daten_[pos_++];
        std::string wert;
        if (!wert_lesen(quote, wert))
            return std::unexpected(syntaxfehler("ein Attributwert endet nicht"));
        ereignis_.attribute.emplace_back(std::move(schluessel), std::move(wert));
    }
    const bool leer_element = daten_[pos_] == '/';
    if (leer_element) {
        ++pos_;
        if (pos_ >= daten_.size() || daten_[pos_] != '>')
            return std::unexpected(syntaxfehler("ein „/“ ohne „>“"));
    }
    ++pos_;
    // Has to happen before name is moved onto the stack below.
    ereignis_.name.assign(lokaler_name(name));
    if (leer_element) {
        ende_ausstehend_ = true;
    } else {
        // An element closed in its own tag does not enter the stack. With a limit of 100, <leer/>
        // may still stand inside 100 open elements, while a 101st open element is refused.
        if (offen_.size() + 1 > max_tiefe_)
            return std::unexpected(Officefehler::zu_gross("die Verschachtelung im Dokument"));
        offen_.push_back(std::move(name));
    }
    return melden(XmlEreignis::Art::Anfang);
}

}  // namespace kelvo::dokument
