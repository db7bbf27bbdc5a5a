#pragma once

// The head of a request to our loopback servers, read strictly as RFC 9112
// says a server must: whatever a lenient reader would take in another sense
// than the client meant (a space before a colon, a folded line, a doubled
// length, a control byte in a value) is refused, so that no body can turn
// into a second request. Pure text work; the connection finds the head's end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::platform {

struct Anfragekopf {
    std::string methode;
    std::string ziel;  // as sent
    std::string pfad;  // percent-decoded, without the query
    std::string abfrage;
    bool http10 = false;
    std::vector<std::pair<std::string, std::string>> kopf;  // names lower-cased

    [[nodiscard]] std::size_t anzahl(std::string_view name) const;
    // The single value of a field, none when it is missing or given twice.
    [[nodiscard]] std::optional<std::string> einzeln(std::string_view name) const;
};

// The request line and the fields of `text`, which ends with the head's
// empty line (CRLF or a bare LF); none when the head is unreadable. The
// method is a token of any case (the caller decides which it offers), the
// version 1.0 or 1.1, the target visible ASCII beginning with "/", and
// Content-Length at most once, digits only.
[[nodiscard]] std::optional<Anfragekopf> anfragekopf_lesen(std::string_view text);

}  // namespace kelvo::platform
