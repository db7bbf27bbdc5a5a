/*
 * Appends arguments to the command text, each behind a space, and keeps the first refused
 * character as the error. A refused argument is still appended, so `fehler()` has to be checked
 * before `text()` is sent.
 */
#include "standards/mail/imap/befehl.hpp"

namespace kelvo::mail::imap {

std::string imap_quoted(std::string_view text) {
    std::string aus = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') aus.push_back('\\');
        aus.push_back(c);
    }
    aus.push_back('"');
    return aus;
}

Befehl& Befehl::roh(std::string_view worte) {
    for (char c : worte) {
        if ((c == '\r' || c == '\n' || c == '\0') && !fehler_) {
            fehler_ = imap::fehler(Fehler::Kind::Validate, c == '\0'   ? "NUL"
                                                           : c == '\r' ? "CR"
                                                                       : "LF");
        }
    }
    text_ += ' ';
    text_ += worte;
    return *this;
}

Befehl& Befehl::quoted(std::string_view text) {
    for (char c : text) {
        if ((c == '\r' || c == '\n' || c == '\0') && !fehler_) {
            fehler_ = imap::fehler(Fehler::Kind::Validate, c == '\0'   ? "NUL"
                                                           : c == '\r' ? "CR"
                                                                       : "LF");
        }
    }
    text_ += ' ';
    text_ += imap_quoted(text);
    return *this;
}

Befehl& Befehl::literal(std::string bytes) {
    // The size must be read before the move empties `bytes`; five bytes announce themselves as
    // {5}. A second call would replace the bytes but leave the first announcement in the text.
    text_ += " {" + std::to_string(bytes.size()) + "}";
    literal_ = std::move(bytes);
    return *this;
}

}  // namespace kelvo::mail::imap
