#pragma once

// The tokenizer: one server response as read off the wire (its lines joined,
// literals kept apart as bytes) and a cursor that takes IMAP's lexical forms
// from it: atoms, numbers, quoted strings, literals, NIL and lists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standards/mail/imap/fehler.hpp"

namespace kelvo::mail::imap {

struct Literal {
    std::size_t position = 0;  // where in `text` the literal stands
    std::string bytes;
};

// One response: the line text without CR LF and without the "{n}" markers,
// and the literals in order.
struct Roh {
    std::string text;
    std::vector<Literal> literale;
};

// "{n}" or "{n+}" ending a line: the marker's place in the line and the
// number of literal bytes that follow the line.
struct Ankuendigung {
    std::size_t klammer = 0;
    std::uint64_t laenge = 0;
};
[[nodiscard]] std::optional<Ankuendigung> literal_ankuendigung(std::string_view zeile);

class Cursor {
  public:
    // Deeper than any BODYSTRUCTURE a real message gives.
    static constexpr std::size_t max_tiefe = 64;

    explicit Cursor(const Roh& roh) : roh_(roh) {}
    // A cursor that hands the literals out instead of copying them (a
    // message body is the bulk of a fetch); the response is not read again.
    explicit Cursor(Roh&& roh) : roh_(roh), eigen_(&roh) {}

    [[nodiscard]] bool ende() const;
    [[nodiscard]] std::size_t position() const { return pos_; }
    // The next character, '\0' at the end or before a literal.
    [[nodiscard]] char vorschau() const;
    bool nimm(char c);
    // One or more blanks.
    bool leer();
    // Characters up to a blank, a parenthesis or the end; brackets are kept
    // together with what they enclose ("BODY[HEADER.FIELDS (A B)]").
    std::optional<std::string> atom();
    std::optional<std::uint64_t> zahl();
    // A quoted string or a literal.
    std::optional<std::string> zeichenkette();
    // An atom, a quoted string or a literal (mailbox names, user names).
    std::optional<std::string> astring();
    // NIL (none) or a string; the outer optional fails.
    std::optional<std::optional<std::string>> nstring();
    // Skips one value of any form (for items we do not use); lists nested
    // deeper than `max_tiefe` fail.
    bool ueberspringen();
    // The rest of the line as text (resp-text).
    std::string rest();

    [[nodiscard]] Fehler fehler(std::string_view grund) const;

  private:
    [[nodiscard]] const Literal* literal_hier() const;

    const Roh& roh_;
    Roh* eigen_ = nullptr;  // set when the literals may be taken
    std::size_t pos_ = 0;
    std::size_t literal_ = 0;
};

}  // namespace kelvo::mail::imap
