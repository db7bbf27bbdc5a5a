/*
 * Takes one IMAP response apart into its lexical values. literal_ankuendigung reads the length
 * marker at the end of a line; the Cursor methods walk the joined text, from which the markers are
 * gone. Two indexes carry the state: pos_ in the text and literal_ in the list of literals. A
 * literal is due when its recorded position equals pos_ and then comes before the character
 * standing there, which is why the reading methods ask literal_hier before they look at the text.
 */
#include "standards/mail/imap/leser.hpp"

namespace kelvo::mail::imap {

std::optional<Ankuendigung> literal_ankuendigung(std::string_view zeile) {
    if (zeile.empty() || zeile.back() != '}') return std::nullopt;
    const auto klammer = zeile.rfind('{');
    if (klammer == std::string_view::npos) return std::nullopt;
    // The closing brace is last, so a brace found before it leaves a length of zero or more: "ab
    // {12}" has klammer 3 and size 7, giving the two characters "12".
    std::string_view innen = zeile.substr(klammer + 1, zeile.size() - klammer - 2);
    if (!innen.empty() && innen.back() == '+') innen.remove_suffix(1);
    // Nineteen digits always fit 64 bits.
    if (innen.empty() || innen.size() > 19) return std::nullopt;
    std::uint64_t laenge = 0;
    for (const char c : innen) {
        if (c < '0' || c > '9') return std::nullopt;
        laenge = laenge * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return Ankuendigung{klammer, laenge};
}

const Literal* Cursor::literal_hier() const {
    // Two literals may share a position; literal_ then hands them out in order while pos_ stays.
    if (literal_ < roh_.literale.size() && roh_.literale[literal_].position == pos_) {
        return &roh_.literale[literal_];
    }
    return nullptr;
}

bool Cursor::ende() const { return pos_ >= roh_.text.size() && literal_hier() == nullptr; }

char Cursor::vorschau() const {
    if (literal_hier() != nullptr || pos_ >= roh_.text.size()) return '\0';
    return roh_.text[pos_];
}

bool Cursor::nimm(char c) {
    if (vorschau() != c || c == '\0') return false;
    ++pos_;
    return true;
}

bool Cursor::leer() {
    bool eins = false;
    while (nimm(' ')) eins = true;
    return eins;
}

std::optional<std::string> Cursor::atom() {
    const std::size_t anfang = pos_;
    int klammern = 0;
    while (pos_ < roh_.text.size() && literal_hier() == nullptr) {
        const char c = roh_.text[pos_];
        if (klammern == 0 && (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{')) break;
        if (c == '[') ++klammern;
        if (c == ']') {
            if (klammern == 0) break;
            --klammern;
        }
        // Ends the atom even inside brackets. The cast matters where char is signed: a byte from
        // 0x80 up would otherwise be negative and pass for a control character.
        if (static_cast<unsigned char>(c) < 0x20) break;
        ++pos_;
    }
    if (pos_ == anfang) return std::nullopt;
    return roh_.text.substr(anfang, pos_ - anfang);
}

std::optional<std::uint64_t> Cursor::zahl() {
    const std::size_t anfang = pos_;
    std::uint64_t wert = 0;
    while (pos_ < roh_.text.size() && literal_hier() == nullptr && roh_.text[pos_] >= '0' &&
           roh_.text[pos_] <= '9') {
        // Keeps the next step within 64 bits: at most 1844674407370955160 * 10 + 9 is computed. On
        // failure pos_ stays behind the digits already read.
        if (wert > (UINT64_MAX - 9) / 10) return std::nullopt;
        wert = wert * 10 + static_cast<std::uint64_t>(roh_.text[pos_] - '0');
        ++pos_;
    }
    if (pos_ == anfang) return std::nullopt;
    return wert;
}

std::optional<std::string> Cursor::zeichenkette() {
    if (const Literal* l = literal_hier()) {
        if (eigen_ != nullptr) return std::move(eigen_->literale[literal_++].bytes);
        ++literal_;
        return l->bytes;
    }
    if (!nimm('"')) return std::nullopt;
    std::string aus;
    while (pos_ < roh_.text.size()) {
        const char c = roh_.text[pos_++];
        if (c == '"') return aus;
        if (c == '\\') {
            if (pos_ >= roh_.text.size()) return std::nullopt;
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the string.
            aus.push_back(roh_.text[pos_++]);
            continue;
        }
        aus.push_back(c);
    }
    return std::nullopt;
}

std::optional<std::string> Cursor::astring() {
    if (literal_hier() != nullptr || vorschau() == '"') return zeichenkette();
    return atom();
}

std::optional<std::optional<std::string>> Cursor::nstring() {
    if (literal_hier() == nullptr && vorschau() != '"') {
        const std::size_t anfang = pos_;
        auto a = atom();
        if (a && (*a == "NIL" || *a == "nil" || *a == "Nil")) {
            return std::optional<std::string>{};
        }
        // atom never moves literal_, so restoring pos_ undoes the attempt in full and the caller
        // may try another form.
        pos_ = anfang;
        return std::nullopt;
    }
    auto s = zeichenkette();
    if (!s) return std::nullopt;
    return std::optional<std::string>(std::move(*s));
}

bool Cursor::ueberspringen() {
    // Iterative, so a server's nesting never reaches the stack.
    std::size_t tiefe = 0;
    // For "(a (b)) c" the depth goes 1, 2, 1, 0 and the cursor stops before " c". Blanks are
    // skipped only inside a list, so a leading blank fails at depth 0.
    for (;;) {
        if (tiefe > 0) {
            leer();
            if (nimm(')')) {
                if (--tiefe == 0) return true;
                continue;
            }
            if (ende()) return false;
        }
        if (literal_hier() != nullptr || vorschau() == '"') {
            if (!zeichenkette()) return false;
        } else if (nimm('(')) {
            if (++tiefe > max_tiefe) return false;
            continue;
        } else if (!atom()) {
            return false;
        }
        if (tiefe == 0) return true;
    }
}

std::string Cursor::rest() {
    std::string aus;
    while (!ende()) {
        if (const Literal* l = literal_hier()) {
            aus += l->bytes;
            ++literal_;
            continue;
        }
        const std::size_t bis = literal_ < roh_.literale.size()
                                    ? std::min(roh_.literale[literal_].position, roh_.text.size())
                                    : roh_.text.size();
        aus.append(roh_.text, pos_, bis - pos_);
        pos_ = bis;
    }
    return aus;
}

Fehler Cursor::fehler(std::string_view grund) const {
    // The offset counts in the joined text, without markers and literal bytes, not in bytes off
    // the wire.
    return imap::fehler(Fehler::Kind::Parse,
                        std::string(grund) + " at offset " + std::to_string(pos_));
}

}  // namespace kelvo::mail::imap
