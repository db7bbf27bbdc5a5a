#pragma once

// The command builder: a command's words after the tag. Quoted strings refuse
// CR, LF and NUL (they cannot travel inside quotes); a literal carries bytes
// of any kind and is sent after the server's continuation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standards/mail/imap/fehler.hpp"

namespace kelvo::mail::imap {

class Befehl {
  public:
    explicit Befehl(std::string_view worte) : text_(worte) {}

    // Words sent as they are (UID sets, item lists, flags as atoms).
    Befehl& roh(std::string_view worte);
    // One argument as a quoted string.
    Befehl& quoted(std::string_view text);
    // The last argument as a synchronising literal.
    Befehl& literal(std::string bytes);

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const std::optional<std::string>& literal_bytes() const { return literal_; }
    // The first argument that cannot travel.
    [[nodiscard]] const std::optional<Fehler>& fehler() const { return fehler_; }

  private:
    std::string text_;
    std::optional<std::string> literal_;
    std::optional<Fehler> fehler_;
};

// IMAP quoted form: backslash before every backslash and double quote.
[[nodiscard]] std::string imap_quoted(std::string_view text);

}  // namespace kelvo::mail::imap
