/*
 * Turns the text of an answer into an XmlElement tree, searches that tree, and writes the small
 * pieces of request bodies. Leser makes a single pass: open elements wait on a stack, and each
 * moves into its parent once it closes. Limits on depth, element count and built size are tested
 * during the pass, so a hostile or broken answer stops early. The queries return pointers or views
 * into the tree, which therefore has to outlive them and stay unchanged.
 */
#include "ews/xml.hpp"

#include <algorithm>
#include <cstring>

#include "core/base64url.hpp"
#include "core/docs.hpp"

namespace kelvo::ews {

namespace {

constexpr bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Encodes one scalar value as UTF-8; the caller has already ruled out surrogates and values above
// 0x10FFFF. For 0xE4 the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4.
void utf8_anhaengen(std::string& aus, std::uint32_t c) {
    if (c < 0x80) {
        aus.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        aus.push_back(static_cast<char>(0xC0 | (c >> 6)));
        aus.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        aus.push_back(static_cast<char>(0xE0 | (c >> 12)));
        aus.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        aus.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        aus.push_back(static_cast<char>(0xF0 | (c >> 18)));
        aus.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        aus.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        aus.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Gives -1 for a character that is no digit in the chosen base.
int ziffernwert(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#65", "#x41", "#+65": the scalar value, or none.
std::optional<std::uint32_t> zeichenreferenz(std::string_view name) {
    // Drops the "#", which the caller has already seen; an empty name must not get here.
    name.remove_prefix(1);
    bool hex = false;
    if (!name.empty() && (name.front() == 'x' || name.front() == 'X')) {
        hex = true;
        name.remove_prefix(1);
    }
    if (!name.empty() && name.front() == '+') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    for (const char c : name) {
        const int z = ziffernwert(c, hex);
        if (z < 0) return std::nullopt;
        wert = wert * (hex ? 16 : 10) + static_cast<std::uint64_t>(z);
        // Tested after each digit, so the next multiplication by 16 starts below 2^32 and cannot
        // overflow 64 bits, however many digits follow.
        if (wert > 0xFFFFFFFFu) return std::nullopt;
    }
    // Surrogates and values above 0x10FFFF have no UTF-8 form. Returning none leaves the reference
    // in the text as written.
    if (wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return std::nullopt;
    return static_cast<std::uint32_t>(wert);
}

// Appends the decoded text to aus without clearing it, so pieces around child elements join up.
// Output is not scanned again: "&amp;amp;" becomes "&amp;" and stays so.
void entschluesseln(std::string_view text, std::string& aus) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        if (amp == std::string_view::npos) {
            aus.append(text);
            return;
        }
        aus.append(text.substr(0, amp));
        text.remove_prefix(amp);
        const auto semi = text.find(';', 1);
        bool erledigt = false;
        // The name between "&" and ";" may have at most 11 characters. A lone "&" far before some
        // semicolon is thus treated as text.
        if (semi != std::string_view::npos && semi <= 12) {
            const std::string_view name = text.substr(1, semi - 1);
            if (name == "lt") {
                aus.push_back('<');
                erledigt = true;
            } else if (name == "gt") {
                aus.push_back('>');
                erledigt = true;
            } else if (name == "amp") {
                aus.push_back('&');
                erledigt = true;
            } else if (name == "quot") {
                aus.push_back('"');
                erledigt = true;
            } else if (name == "apos") {
                aus.push_back('\'');
                erledigt = true;
            } else if (!name.empty() && name.front() == '#') {
                if (auto c = zeichenreferenz(name)) {
                    utf8_anhaengen(aus, *c);
                    erledigt = true;
                }
            }
            if (erledigt) {
                text.remove_prefix(semi + 1);
                continue;
            }
        }
        // Not a reference we know: the "&" stays and the rest is plain text.
        aus.push_back('&');
        text.remove_prefix(1);
    }
}

// Drops the namespace prefix: "t:ItemId" gives "ItemId". Trailing colons go first, so "a:" gives
// "a" and not an empty name.
std::string lokaler_name(std::string_view tag) {
    while (!tag.empty() && tag.back() == ':') tag.remove_suffix(1);
    const auto p = tag.rfind(':');
    return std::string(p == std::string_view::npos ? tag : tag.substr(p + 1));
}

// One reader per text: lesen moves the root out and leaves the position at the end, so it can run
// only once. The text is only viewed and must live until lesen returns.
class Leser {
  public:
    explicit Leser(std::string_view text) : t_(text) {}

    std::expected<XmlElement, std::string> lesen() {
        stapel_.reserve(16);
        while (pos_ < t_.size()) {
            // Tested before each piece of markup or text, so what one step adds is judged on the
            // next pass.
            if (auto f = ueber_grenze()) return std::unexpected(std::move(*f));
            if (t_[pos_] != '<') {
                daten();
                continue;
            }
            const std::string_view rest = t_.substr(pos_);
            if (rest.starts_with("<?")) {
                ueberspringen_bis("?>", 2);
            } else if (rest.starts_with("<!--")) {
                ueberspringen_bis("-->", 4);
            } else if (rest.starts_with("<![CDATA[")) {
                cdata();
            } else if (rest.starts_with("<!")) {
                ueberspringen_bis(">", 2);
            } else if (rest.starts_with("</")) {
                // The name in the end tag is not compared: it closes the innermost open element.
                // In "<a><b>t</a>" the tag closes b, and a is closed at the end of the text.
                ueberspringen_bis(">", 2);
                if (!stapel_.empty()) schliessen();
            } else if (auto r = starttag(); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
        while (!stapel_.empty()) schliessen();
        // The last step of the loop had no further pass to judge it, so the limits are tested once
        // more.
        if (auto f = ueber_grenze()) return std::unexpected(std::move(*f));
        if (!wurzel_) return std::unexpected(std::string("kein Element im Dokument"));
        return std::move(*wurzel_);
    }

  private:
    // The element count is tested first and decides the message when both limits are passed.
    [[nodiscard]] std::optional<std::string> ueber_grenze() const {
        if (elemente_ > kXmlElemente)
            return "mehr als " + std::to_string(kXmlElemente) + " Elemente";
        if (gebaut_ > budget_) return std::string("Antwort baut zu viel auf");
        return std::nullopt;
    }

    // Moves behind the next end mark. The search starts after the opening mark, ab characters on,
    // so that in "<?>" the "?" does not count as part of "?>". Without an end mark the rest of the
    // text is skipped.
    void ueberspringen_bis(std::string_view ende, std::size_t ab) {
        const auto p = t_.find(ende, pos_ + ab);
        pos_ = p == std::string_view::npos ? t_.size() : p + ende.size();
    }

    void daten() {
        auto p = t_.find('<', pos_);
        if (p == std::string_view::npos) p = t_.size();
        // Text outside the root has no element to belong to and is dropped.
        if (!stapel_.empty()) {
            entschluesseln(t_.substr(pos_, p - pos_), stapel_.back().text);
            // Counts the raw length, which is enough because decoding never makes text longer.
            gebaut_ += p - pos_;
        }
        pos_ = p;
    }

    // The content is copied as it stands, so "&amp;" stays five characters. The 9 is the length of
    // "<![CDATA["; a section without an end takes the rest of the text.
    void cdata() {
        const std::size_t anfang = pos_ + 9;
        auto p = t_.find("]]>", anfang);
        const std::size_t ende = p == std::string_view::npos ? t_.size() : p;
        if (!stapel_.empty()) stapel_.back().text.append(t_.substr(anfang, ende - anfang));
        pos_ = p == std::string_view::npos ? t_.size() : p + 3;
    }

    // Callers make sure the stack is not empty. The element leaves the stack before it is
    // attached, since anbringen takes the new top as its parent.
    void schliessen() {
        XmlElement e = std::move(stapel_.back());
        stapel_.pop_back();
        anbringen(std::move(e));
    }

    // With nothing open, the first finished element becomes the root and later ones are discarded.
    void anbringen(XmlElement e) {
        if (!stapel_.empty()) {
            stapel_.back().kinder.push_back(std::move(e));
        } else if (!wurzel_) {
            wurzel_ = std::move(e);
        }
    }

    static bool namensende(char c) { return leer(c) || c == '/' || c == '>'; }

    // Reads one start tag up to and including ">". Its cost is booked before it is read, also for
    // elements that are dropped later as a second root.
    std::expected<void, std::string> starttag() {
        ++elemente_;
        gebaut_ += sizeof(XmlElement);
        ++pos_;
        const std::size_t anfang = pos_;
        while (pos_ < t_.size() && !namensende(t_[pos_])) ++pos_;
        XmlElement e;
        e.name = lokaler_name(t_.substr(anfang, pos_ - anfang));
        bool selbst = false;
        while (pos_ < t_.size()) {
            const char c = t_[pos_];
            if (leer(c)) {
                ++pos_;
            } else if (c == '/') {
                selbst = true;
                ++pos_;
            } else if (c == '>') {
                ++pos_;
                break;
            } else {
                attribut(e);
                // One tag can hold a flood of attributes, and the main loop would see their cost
                // only after the whole tag.
                if (auto f = ueber_grenze()) return std::unexpected(std::move(*f));
            }
        }
        if (selbst) {
            anbringen(std::move(e));
            return {};
        }
        // Elements closed in their own tag have returned above and never count as open, so one may
        // still sit below 128 open ones. The bound also limits how deep the recursive searches go.
        if (stapel_.size() >= kXmlTiefe)
            return std::unexpected("tiefer als 128 Ebenen verschachtelt (bei <" + e.name + ">)");
        stapel_.push_back(std::move(e));
        return {};
    }

    // Always moves on by at least one character: an empty name is possible only in front of "=",
    // which is then consumed. Without that the loop in starttag would not end.
    void attribut(XmlElement& e) {
        const std::size_t anfang = pos_;
        while (pos_ < t_.size() && !namensende(t_[pos_]) && t_[pos_] != '=') ++pos_;
        const std::string_view name = t_.substr(anfang, pos_ - anfang);
        std::string wert;
        std::size_t p = pos_;
        while (p < t_.size() && leer(t_[p])) ++p;
        if (p < t_.size() && t_[p] == '=') {
            // The position moves only if "=" really follows the blanks. An unquoted value is not
            // read as one: "k=v" gives k and v, both with an empty value.
            pos_ = p + 1;
            while (pos_ < t_.size() && leer(t_[pos_])) ++pos_;
            if (pos_ < t_.size() && (t_[pos_] == '"' || t_[pos_] == '\'')) {
                const char q = t_[pos_];
                const auto ende = t_.find(q, pos_ + 1);
                const std::size_t bis = ende == std::string_view::npos ? t_.size() : ende;
                entschluesseln(t_.substr(pos_ + 1, bis - pos_ - 1), wert);
                pos_ = ende == std::string_view::npos ? t_.size() : ende + 1;
            }
        }
        // Namespace declarations are read past but not kept. Other attributes keep their prefix,
        // unlike element names.
        if (name.empty() || name.starts_with("xmlns")) return;
        gebaut_ += sizeof(std::pair<std::string, std::string>) + name.size() + wert.size();
        e.attribute.emplace_back(std::string(name), std::move(wert));
    }

    std::string_view t_;
    std::size_t pos_ = 0;
    // What the tree holds, against a budget of a few times the text: a flood
    // of tiny elements would otherwise cost thirty times its bytes.
    std::size_t elemente_ = 0;
    std::size_t gebaut_ = 0;
    // Relies on t_ being declared above, because members are initialised in that order. A text of
    // 40,007 bytes may build 4 * 40,007 + 1,048,576 = 1,208,604 bytes.
    std::size_t budget_ = kXmlBudgetFaktor * t_.size() + kXmlBudgetSockel;
    // The open elements, outermost first.
    std::vector<XmlElement> stapel_;
    std::optional<XmlElement> wurzel_;
};

void sammeln(const XmlElement& e, std::string_view name, std::vector<const XmlElement*>& aus) {
    if (e.name == name) aus.push_back(&e);
    for (const auto& k : e.kinder) sammeln(k, name, aus);
}

// Knows the standard alphabet only; the URL variants "-" and "_" give -1.
int base64_wert(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The ids are escaped, but the element name is written as given, so it has to be a fixed name and
// not outside data.
std::string leere_elemente(std::span<const std::string> ids, std::string_view element) {
    std::string aus;
    for (const auto& id : ids) {
        aus += '<';
        aus += element;
        aus += " Id=\"";
        aus += core::xml_maskieren(id);
        aus += "\"/>";
    }
    return aus;
}

}  // namespace

// The tree owns its strings, so the text may go once this returns.
std::expected<XmlElement, std::string> ews_xml_reader(std::string_view text) {
    return Leser(text).lesen();
}

// Looks at direct children only and returns the first match; ews_xml_element_suchen goes deeper.
const XmlElement* ews_xml_kind(const XmlElement& e, std::string_view name) {
    for (const auto& k : e.kinder)
        if (k.name == name) return &k;
    return nullptr;
}

// None means there is no such child; a child without text gives an empty string.
std::optional<std::string> ews_xml_kindtext(const XmlElement& e, std::string_view name) {
    if (const auto* k = ews_xml_kind(e, name)) return k->text;
    return std::nullopt;
}

// The name has to match with its prefix, and the view points into e.
std::optional<std::string_view> ews_xml_attribut(const XmlElement& e, std::string_view name) {
    for (const auto& [n, w] : e.attribute)
        if (n == name) return std::string_view(w);
    return std::nullopt;
}

const XmlElement* ews_xml_element_suchen(const XmlElement& e, std::string_view name) {
    if (e.name == name) return &e;
    for (const auto& k : e.kinder)
        if (const auto* f = ews_xml_element_suchen(k, name)) return f;
    return nullptr;
}

const XmlElement* ews_xml_element_suchen(std::string_view name, const XmlElement& e) {
    return ews_xml_element_suchen(e, name);
}

std::vector<const XmlElement*> ews_xml_elemente_sammeln(const XmlElement& e,
                                                        std::string_view name) {
    std::vector<const XmlElement*> aus;
    sammeln(e, name, aus);
    return aus;
}

// Appends to aus and keeps what is already there, so results of several trees can be gathered.
void ews_xml_elemente_sammeln(const XmlElement& e, std::string_view name,
                              std::vector<const XmlElement*>& aus) {
    sammeln(e, name, aus);
}

// An element whose key is not listed gets the position schluessel.size() and sorts behind the
// listed ones. Two such elements compare as equal, which keeps the order valid for std::sort.
bool ews_xml_reihenfolge_nach_schluessel(std::span<const std::string_view> schluessel,
                                         const XmlElement& a, const XmlElement& b) {
    const auto stelle = [&](const XmlElement& e) {
        const std::string_view key = ews_xml_attribut(e, "Key").value_or("");
        const auto it = std::find(schluessel.begin(), schluessel.end(), key);
        return static_cast<std::size_t>(it - schluessel.begin());
    };
    return stelle(a) < stelle(b);
}

std::string ews_item_ids_schreiben(std::span<const std::string> ids) {
    return leere_elemente(ids, "t:ItemId");
}

std::string ews_anhang_ids_schreiben(std::span<const std::string> ids) {
    return leere_elemente(ids, "t:AttachmentId");
}

std::string ews_strings_schreiben(std::span<const std::string> texte) {
    std::string aus;
    for (const auto& t : texte) aus += "<t:String>" + core::xml_maskieren(t) + "</t:String>";
    return aus;
}

std::string ews_base64_schreiben(std::string_view bytes) { return core::base64_kodieren(bytes); }

// Skips whitespace and "=" wherever they stand, so line breaks and missing padding do no harm; any
// other foreign character refuses the whole text. Four characters carry 24 bits, which make three
// bytes.
std::optional<std::string> ews_base64_lesen(std::string_view text) {
    std::string aus;
    aus.reserve(text.size() / 4 * 3);
    std::uint32_t puffer = 0;
    int anzahl = 0;
    for (const char c : text) {
        if (leer(c) || c == '=') continue;
        const int w = base64_wert(static_cast<unsigned char>(c));
        if (w < 0) return std::nullopt;
        puffer = (puffer << 6) | static_cast<std::uint32_t>(w);
        if (++anzahl == 4) {
            aus.push_back(static_cast<char>((puffer >> 16) & 0xFF));
            aus.push_back(static_cast<char>((puffer >> 8) & 0xFF));
            aus.push_back(static_cast<char>(puffer & 0xFF));
            puffer = 0;
            anzahl = 0;
        }
    }
    // The bits of an incomplete last group still give whole bytes where they reach.
    if (anzahl == 2) {
        aus.push_back(static_cast<char>((puffer >> 4) & 0xFF));
    } else if (anzahl == 3) {
        // Three characters hold 18 bits, of which the lowest two are filler. For "YWI" the values
        // 24, 22 and 8 make 99720; shifted by 10 that is 97, "a", and shifted by 2 its low byte is
        // 98, "b".
        aus.push_back(static_cast<char>((puffer >> 10) & 0xFF));
        aus.push_back(static_cast<char>((puffer >> 2) & 0xFF));
    }
    return aus;
}

std::optional<std::uint64_t> ews_zahl_lesen(std::string_view text, std::uint64_t grenze) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto z = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so wert itself cannot overflow. With the limit 4294967295 and
        // 429496729 read so far, a 5 still fits, since 4294967290 / 10 is 429496729; a 6 gives
        // 429496728 and is refused.
        if (wert > (grenze - z) / 10) return std::nullopt;
        wert = wert * 10 + z;
    }
    return wert;
}

}  // namespace kelvo::ews
