#pragma once

// Typed server responses (RFC 3501 section 7), read from one `Roh` response.
// Only what the provider uses is typed; everything else is `Sonstiges`.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "standards/mail/imap/fehler.hpp"
#include "standards/mail/imap/leser.hpp"

namespace kelvo::mail::imap {

enum class Status : std::uint8_t { Ok, No, Bad, Bye, Preauth };

// A status response's text: "[CODE args] text".
struct Zustand {
    Status status = Status::Ok;
    std::string code;       // upper case, empty without a code
    std::string code_rest;  // what follows the code inside the brackets
    std::string text;
};

struct Abschluss {
    std::string tag;
    Zustand zustand;
};

struct Fortsetzung {
    std::string text;
};

struct Faehigkeiten {
    std::vector<std::string> liste;                       // as the server spelled them
    [[nodiscard]] bool hat(std::string_view name) const;  // ASCII case ignored
};

struct ListEintrag {
    std::vector<std::string> attribute;  // "\HasNoChildren", "\Sent", … as sent
    std::optional<std::string> trenner;  // none for NIL
    std::string name;                    // the raw mailbox name
};

struct StatusDaten {
    std::string name;
    std::optional<std::uint32_t> messages;
    std::optional<std::uint32_t> unseen;
    std::optional<std::uint32_t> uidvalidity;
    std::optional<std::uint64_t> highestmodseq;
};

struct Suche {
    std::vector<std::uint32_t> uids;
};

struct FetchDaten {
    std::uint32_t nummer = 0;
    std::optional<std::uint32_t> uid;
    std::optional<std::vector<std::string>> flags;
    std::optional<std::string> internaldate;
    std::optional<std::uint64_t> groesse;
    std::optional<std::uint64_t> modseq;  // MODSEQ (CONDSTORE)
    std::optional<std::string> body;      // BODY[] (absent for NIL too)
};

// "* 3 EXISTS", "* 3 EXPUNGE", "* 1 RECENT"
struct Zahlmeldung {
    std::uint32_t zahl = 0;
    std::string art;  // upper case
};

struct Sonstiges {
    std::string art;  // the response's keyword, upper case
};

using Ungetaggt = std::variant<Zustand, Faehigkeiten, ListEintrag, StatusDaten, Suche, FetchDaten,
                               Zahlmeldung, Sonstiges>;

using Antwort = std::variant<Abschluss, Fortsetzung, Ungetaggt>;

// What one response may build, far above what real servers send; more is a
// parse error (a hostile server could otherwise turn a few bytes into many
// small objects).
namespace grenzen {
inline constexpr std::size_t faehigkeiten = 1000;  // CAPABILITY atoms
inline constexpr std::size_t attribute = 32;       // LIST attributes of one mailbox
inline constexpr std::size_t flags = 1000;         // FETCH flags of one message
}  // namespace grenzen

[[nodiscard]] Ergebnis<Antwort> antwort_lesen(const Roh& roh);
// The same, taking the literals out of `roh` rather than copying them.
[[nodiscard]] Ergebnis<Antwort> antwort_lesen(Roh&& roh);

// The heap bytes a typed response holds beyond its own size.
[[nodiscard]] std::size_t belegt(const Ungetaggt& u);

// "17-Jul-1996 02:44:25 -0700" as Unix milliseconds; none when unreadable.
[[nodiscard]] std::optional<std::int64_t> internaldate_ms(std::string_view text);

// "COPYUID 38505 304,319:320 3956:3958" → the destination UID paired with `uid`;
// none when the sets differ in size or, with `genannt`, do not name as many
// UIDs as the command did. The sets are walked, never expanded.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> copyuid_fuer(
    std::string_view code_rest, std::uint32_t uid,
    std::optional<std::uint64_t> genannt = std::nullopt);

}  // namespace kelvo::mail::imap
