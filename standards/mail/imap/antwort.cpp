/*
 * Turns one raw IMAP response into a typed `Antwort`. The first character picks the road: "+" is a
 * continuation, "*" an untagged response, anything else the tagged end of a command; a shared
 * `Cursor` then moves forward through the text, and each reader starts where the one before it
 * stopped. The first mismatch ends the reading with an error from that cursor. Beside the parser
 * stand the count of heap bytes a response holds, the conversion of INTERNALDATE to milliseconds,
 * and the lookup of a copied message's new UID.
 */
#include "standards/mail/imap/antwort.hpp"

#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace kelvo::mail::imap {

namespace {

// IMAP keywords may come in any case, so they are compared in capitals. The cast to unsigned char
// is needed because `toupper` is undefined for negative values.
std::string gross(std::string_view text) {
    std::string aus(text);
    for (char& c : aus) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return aus;
}

// A missing number and one above 32 bits both come out empty, so callers need a single check and
// never see a truncated value.
std::optional<std::uint32_t> u32(std::optional<std::uint64_t> n) {
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<Status> status_von(std::string_view wort) {
    const std::string w = gross(wort);
    if (w == "OK") return Status::Ok;
    if (w == "NO") return Status::No;
    if (w == "BAD") return Status::Bad;
    if (w == "BYE") return Status::Bye;
    if (w == "PREAUTH") return Status::Preauth;
    return std::nullopt;
}

// "OK [UIDVALIDITY 7] Done" gives the code "UIDVALIDITY", the rest "7" and the text "Done".
// Without a closing bracket nothing is split off and the whole remainder becomes the text.
Zustand zustand_lesen(Status status, Cursor& c) {
    Zustand z;
    z.status = status;
    c.leer();
    std::string rest = c.rest();
    if (!rest.empty() && rest.front() == '[') {
        const auto zu = rest.find(']');
        if (zu != std::string::npos) {
            std::string innen = rest.substr(1, zu - 1);
            const auto blank = innen.find(' ');
            // Without a blank `blank` is npos, and `substr` then takes the whole code, as for
            // "[READ-ONLY]".
            z.code = gross(innen.substr(0, blank));
            if (blank != std::string::npos) z.code_rest = innen.substr(blank + 1);
            rest.erase(0, zu + 1);
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        }
    }
    z.text = std::move(rest);
    return z;
}

// Reads "(a b c)" up to and including the closing parenthesis; "()" gives an empty list.
// `zu_viele` is the error text for a list that is too long, since flags and mailbox attributes
// share this reader.
Ergebnis<std::vector<std::string>> flagliste(Cursor& c, std::size_t hoechstens,
                                             std::string_view zu_viele) {
    if (!c.nimm('(')) return std::unexpected(c.fehler("flag list expected"));
    std::vector<std::string> flags;
    c.leer();
    while (!c.nimm(')')) {
        auto a = c.atom();
        if (!a) return std::unexpected(c.fehler("flag expected"));
        // Tested before the push: exactly `hoechstens` entries pass, the next one fails, and the
        // list never grows past the limit.
        if (flags.size() == hoechstens) return std::unexpected(c.fehler(zu_viele));
        flags.push_back(std::move(*a));
        c.leer();
    }
    return flags;
}

// Counts capacity, not length, because that is what the heap holds, plus one byte for the
// terminator: a capacity of 30 counts as 31.
std::size_t belegt(const std::string& s) {
    // Short strings live inside the object.
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

std::size_t belegt(const std::vector<std::string>& v) {
    // The slots count in full, used or not; the strings then add only what they hold outside their
    // slot.
    std::size_t n = v.capacity() * sizeof(std::string);
    for (const auto& s : v) n += belegt(s);
    return n;
}

template <class T>
std::size_t belegt(const std::optional<T>& o) {
    return o ? belegt(*o) : 0;
}

// Reads name and value pairs in whatever order the server sends them. Items that do not appear
// leave their field empty, which is how a caller tells "not sent" from a value.
Ergebnis<FetchDaten> fetch_lesen(std::uint32_t nummer, Cursor& c) {
    FetchDaten f;
    f.nummer = nummer;
    c.leer();
    if (!c.nimm('(')) return std::unexpected(c.fehler("FETCH list expected"));
    c.leer();
    while (!c.nimm(')')) {
        auto name = c.atom();
        if (!name) return std::unexpected(c.fehler("FETCH item expected"));
        const std::string n = gross(*name);
        c.leer();
        if (n == "UID") {
            f.uid = u32(c.zahl());
            if (!f.uid) return std::unexpected(c.fehler("UID expected"));
        } else if (n == "FLAGS") {
            auto flags = flagliste(c, grenzen::flags, "too many flags");
            if (!flags) return std::unexpected(flags.error());
            f.flags = std::move(*flags);
        } else if (n == "INTERNALDATE") {
            auto d = c.zeichenkette();
            if (!d) return std::unexpected(c.fehler("INTERNALDATE expected"));
            f.internaldate = std::move(*d);
        } else if (n == "RFC822.SIZE") {
            // Kept at 64 bits, unlike the UID, so a size above 4 GiB is not refused.
            f.groesse = c.zahl();
            if (!f.groesse) return std::unexpected(c.fehler("RFC822.SIZE expected"));
        } else if (n == "MODSEQ") {
            // The value has parentheses of its own, as in "MODSEQ (12345)"; they must be consumed
            // here, or the closing one would end the whole FETCH list early.
            if (!c.nimm('(')) return std::unexpected(c.fehler("MODSEQ expected"));
            c.leer();
            f.modseq = c.zahl();
            c.leer();
            if (!f.modseq || !c.nimm(')')) return std::unexpected(c.fehler("MODSEQ expected"));
        } else if (n == "BODY[]" || n.starts_with("BODY[]<")) {
            // An answer to a partial fetch names its offset, as in "BODY[]<0>". Both forms fill
            // the same field and the offset is dropped.
            auto b = c.nstring();
            if (!b) return std::unexpected(c.fehler("BODY[] expected"));
            f.body = std::move(*b);
        } else if (!c.ueberspringen()) {
            // An unknown item is no error as long as its value can be skipped; the skip puts the
            // cursor on the next name.
            return std::unexpected(c.fehler("FETCH value expected"));
        }
        c.leer();
    }
    return f;
}

// The order is fixed by the protocol: attributes, delimiter, mailbox name, as in `(\HasNoChildren)
// "/" INBOX`.
Ergebnis<ListEintrag> list_lesen(Cursor& c) {
    ListEintrag e;
    c.leer();
    auto attribute = flagliste(c, grenzen::attribute, "too many attributes");
    if (!attribute) return std::unexpected(attribute.error());
    e.attribute = std::move(*attribute);
    c.leer();
    auto trenner = c.nstring();
    if (!trenner) return std::unexpected(c.fehler("delimiter expected"));
    e.trenner = std::move(*trenner);
    c.leer();
    auto name = c.astring();
    if (!name) return std::unexpected(c.fehler("mailbox expected"));
    e.name = std::move(*name);
    return e;
}

Ergebnis<StatusDaten> status_daten_lesen(Cursor& c) {
    StatusDaten s;
    c.leer();
    auto name = c.astring();
    if (!name) return std::unexpected(c.fehler("mailbox expected"));
    s.name = std::move(*name);
    c.leer();
    if (!c.nimm('(')) return std::unexpected(c.fehler("status list expected"));
    c.leer();
    while (!c.nimm(')')) {
        auto item = c.atom();
        c.leer();
        auto wert = c.zahl();
        // Name and number are checked together after both reads. Items not listed below must still
        // carry a number, which is then dropped.
        if (!item || !wert) return std::unexpected(c.fehler("status item expected"));
        const std::string n = gross(*item);
        // A count too large for 32 bits leaves its field empty and does not fail the whole
        // response.
        if (n == "MESSAGES") s.messages = u32(wert);
        if (n == "UNSEEN") s.unseen = u32(wert);
        if (n == "UIDVALIDITY") s.uidvalidity = u32(wert);
        // Mod-sequences are 64-bit numbers and are therefore not narrowed.
        if (n == "HIGHESTMODSEQ") s.highestmodseq = wert;
        c.leer();
    }
    return s;
}

}  // namespace

// Adds up the heap memory behind one untagged response; the size of the variant object itself is
// not included.
std::size_t belegt(const Ungetaggt& u) {
    return std::visit(
        [](const auto& x) -> std::size_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Zustand>) {
                return belegt(x.code) + belegt(x.code_rest) + belegt(x.text);
            } else if constexpr (std::is_same_v<T, Faehigkeiten>) {
                return belegt(x.liste);
            } else if constexpr (std::is_same_v<T, ListEintrag>) {
                return belegt(x.attribute) + belegt(x.trenner) + belegt(x.name);
            } else if constexpr (std::is_same_v<T, StatusDaten>) {
                return belegt(x.name);
            } else if constexpr (std::is_same_v<T, Suche>) {
                return x.uids.capacity() * sizeof(std::uint32_t);
            } else if constexpr (std::is_same_v<T, FetchDaten>) {
                return belegt(x.flags) + belegt(x.internaldate) + belegt(x.body);
            } else if constexpr (std::is_same_v<T, Zahlmeldung>) {
                return belegt(x.art);
            } else {
                // Reached by `Sonstiges`. A new alternative of the variant without a branch of its
                // own lands here too, and compiles only if it has an `art` that `belegt` accepts.
                return belegt(x.art);
            }
        },
        u);
}

bool Faehigkeiten::hat(std::string_view name) const {
    // The list keeps the server's spelling, so both sides are put in capitals: "idle" finds
    // "IDLE".
    const std::string gesucht = gross(name);
    return std::any_of(liste.begin(), liste.end(),
                       [&](const std::string& f) { return gross(f) == gesucht; });
}

namespace {

// Declared ahead because both public overloads below hand their cursor to this one reader, which
// is defined after them.
Ergebnis<Antwort> antwort_lesen(Cursor& c);

}  // namespace

Ergebnis<Antwort> antwort_lesen(const Roh& roh) {
    Cursor c(roh);
    return antwort_lesen(c);
}

Ergebnis<Antwort> antwort_lesen(Roh&& roh) {
    // The response is passed on as an rvalue; callers must not count on its contents afterwards.
    Cursor c(std::move(roh));
    return antwort_lesen(c);
}

namespace {

Ergebnis<Antwort> antwort_lesen(Cursor& c) {
    if (c.nimm('+')) {
        c.leer();
        return Fortsetzung{c.rest()};
    }
    if (!c.nimm('*')) {
        auto tag = c.atom();
        if (!tag || !c.leer()) return std::unexpected(c.fehler("tag expected"));
        auto wort = c.atom();
        const auto status = wort ? status_von(*wort) : std::nullopt;
        // BYE and PREAUTH exist only as untagged responses, so behind a tag they count as a
        // malformed line.
        if (!status || *status == Status::Bye || *status == Status::Preauth) {
            return std::unexpected(c.fehler("status expected"));
        }
        return Abschluss{std::move(*tag), zustand_lesen(*status, c)};
    }
    if (!c.leer()) return std::unexpected(c.fehler("blank expected"));
    // A number here means message data, such as "* 12 FETCH (...)" or "* 23 EXISTS". For a word
    // `zahl` must leave the cursor where it is, because the word is read from the same place
    // further down.
    if (auto nummer = c.zahl()) {
        const auto n = u32(nummer);
        if (!n || !c.leer()) return std::unexpected(c.fehler("message number expected"));
        auto art = c.atom();
        if (!art) return std::unexpected(c.fehler("keyword expected"));
        const std::string a = gross(*art);
        if (a == "FETCH") {
            auto f = fetch_lesen(*n, c);
            if (!f) return std::unexpected(f.error());
            return Ungetaggt{std::move(*f)};
        }
        // Zero is a valid number here: "* 0 EXISTS" reports an empty folder.
        return Ungetaggt{Zahlmeldung{*n, a}};
    }
    auto wort = c.atom();
    if (!wort) return std::unexpected(c.fehler("keyword expected"));
    // Status words are tried before the data keywords; the same reader serves the tagged end of a
    // command.
    if (auto status = status_von(*wort)) return Ungetaggt{zustand_lesen(*status, c)};
    const std::string a = gross(*wort);
    if (a == "CAPABILITY") {
        Faehigkeiten f;
        while (c.leer()) {
            // A blank with no atom behind it is passed over, so a trailing blank does not spoil
            // the list.
            if (auto x = c.atom()) {
                if (f.liste.size() == grenzen::faehigkeiten)
                    return std::unexpected(c.fehler("too many capabilities"));
                f.liste.push_back(std::move(*x));
            }
        }
        return Ungetaggt{std::move(f)};
    }
    // LSUB answers have the layout of LIST and are not told apart afterwards.
    if (a == "LIST" || a == "LSUB") {
        auto e = list_lesen(c);
        if (!e) return std::unexpected(e.error());
        return Ungetaggt{std::move(*e)};
    }
    if (a == "STATUS") {
        auto s = status_daten_lesen(c);
        if (!s) return std::unexpected(s.error());
        return Ungetaggt{std::move(*s)};
    }
    if (a == "SEARCH") {
        // "* SEARCH 4 7 (MODSEQ 9)" gives 4 and 7; a bare "* SEARCH" gives an empty list, not an
        // error.
        Suche s;
        while (c.leer()) {
            // "* SEARCH " with a trailing blank: some servers' way of no hits.
            if (c.ende()) break;
            if (c.vorschau() == '(') break;  // "(MODSEQ n)" of CONDSTORE
            auto uid = u32(c.zahl());
            if (!uid) return std::unexpected(c.fehler("UID expected"));
            s.uids.push_back(*uid);
        }
        return Ungetaggt{std::move(s)};
    }
    // An unknown keyword is kept by name and its remainder is left unread, so extensions of a
    // server do not break the session.
    return Ungetaggt{Sonstiges{a}};
}

}  // namespace

// Worked through: " 1-Feb-1970 00:00:00 +0100" is day 31, so 31 * 86400 - 3600 = 2674800 seconds,
// and the answer is 2674800000. Text that does not fit the form gives no value.
std::optional<std::int64_t> internaldate_ms(std::string_view text) {
    // dd-Mon-yyyy hh:mm:ss +zzzz, the day possibly with a leading blank
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    static constexpr std::array<std::string_view, 12> monate{
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Reads at most `stellen_max` digits, moves `i` past them and answers whether there were at
    // least `stellen_min`. The cap also keeps `aus` far from overflowing.
    auto zahl = [&](std::size_t& i, std::size_t stellen_min, std::size_t stellen_max, int& aus) {
        std::size_t n = 0;
        aus = 0;
        while (i < text.size() && n < stellen_max && text[i] >= '0' && text[i] <= '9') {
            aus = aus * 10 + (text[i] - '0');
            ++i;
            ++n;
        }
        return n >= stellen_min;
    };
    std::size_t i = 0;
    int tag = 0, jahr = 0, h = 0, m = 0, s = 0, zone = 0;
    // The length test makes sure that the dash, three letters of the month and one more character
    // are there before they are read.
    if (!zahl(i, 1, 2, tag) || i + 5 > text.size() || text[i] != '-') return std::nullopt;
    const std::string mon = platform::klein_ascii(text.substr(i + 1, 3));
    const auto it = std::find(monate.begin(), monate.end(), mon);
    if (it == monate.end()) return std::nullopt;
    const int monat = static_cast<int>(it - monate.begin()) + 1;
    i += 4;
    if (i >= text.size() || text[i] != '-') return std::nullopt;
    ++i;
    // The order within the condition matters: the bounds test guards the read, and `i++` then
    // steps past the separator. The lines for the time work the same way.
    if (!zahl(i, 4, 4, jahr) || i >= text.size() || text[i++] != ' ') return std::nullopt;
    if (!zahl(i, 2, 2, h) || i >= text.size() || text[i++] != ':') return std::nullopt;
    if (!zahl(i, 2, 2, m) || i >= text.size() || text[i++] != ':') return std::nullopt;
    if (!zahl(i, 2, 2, s) || i >= text.size() || text[i++] != ' ') return std::nullopt;
    if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return std::nullopt;
    const int vorzeichen = text[i++] == '-' ? -1 : 1;
    // The zone has to end the text; anything behind it makes the date invalid.
    if (!zahl(i, 4, 4, zone) || i != text.size()) return std::nullopt;
    // Second 60 is let through for leap seconds.
    if (tag < 1 || tag > 31 || h > 23 || m > 59 || s > 60) return std::nullopt;
    const std::int64_t tage = core::tage_seit_1970(jahr, static_cast<std::uint32_t>(monat),
                                                   static_cast<std::uint32_t>(tag));
    // The zone was read as one number: "+0530" is 530, so 5 * 3600 + 30 * 60 = 19800 seconds. It
    // is subtracted below because local time east of UTC runs ahead.
    const std::int64_t versatz = vorzeichen * ((zone / 100) * 3600 + (zone % 100) * 60);
    const std::int64_t sekunden = tage * 86400 + h * 3600 + m * 60 + s - versatz;
    return sekunden * 1000;
}

namespace {

// One range "a" or "a:b" of a uid-set, in the order the server wrote it.
struct Bereich {
    std::uint32_t von = 0;
    std::uint32_t bis = 0;
    // A range may be written downwards: "9:7" names three UIDs, as "7:9" does. The 64-bit result
    // lets callers add up many ranges without overflow.
    [[nodiscard]] std::uint64_t anzahl() const {
        return static_cast<std::uint64_t>(von < bis ? bis - von : von - bis) + 1;
    }
    // The UID at `k` (< anzahl()) counted from `von` towards `bis`.
    [[nodiscard]] std::uint32_t an(std::uint64_t k) const {
        // For "9:7" and `k` = 1 this answers 8.
        return von <= bis ? von + static_cast<std::uint32_t>(k)
                          : von - static_cast<std::uint32_t>(k);
    }
};

std::optional<std::uint32_t> uid_lesen(std::string_view z) {
    // Ten digits are enough for any 32-bit number and keep `w` from overflowing before the range
    // test. Zero is refused below, as UIDs start at 1.
    if (z.empty() || z.size() > 10) return std::nullopt;
    std::uint64_t w = 0;
    for (char ch : z) {
        if (ch < '0' || ch > '9') return std::nullopt;
        w = w * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    if (w == 0 || w > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(w);
}

// Calls `f(bereich)` for each range of the set, without building the set;
// `f` answers false to stop. False when the set is not a uid-set.
template <class F>
bool bereiche_gehen(std::string_view menge, F&& f) {
    if (menge.empty()) return false;
    for (;;) {
        const auto komma = menge.find(',');
        const std::string_view teil = menge.substr(0, komma);
        const auto doppel = teil.find(':');
        const auto a = uid_lesen(teil.substr(0, doppel));
        // A single number is treated as the range from itself to itself.
        const auto b = doppel == std::string_view::npos ? a : uid_lesen(teil.substr(doppel + 1));
        if (!a || !b) return false;
        // Stopping early still answers true, and the ranges behind the stop are not examined.
        if (!f(Bereich{*a, *b})) return true;
        if (komma == std::string_view::npos) return true;
        // After a trailing comma the set is empty, and the next turn fails on it: "3," is not a
        // uid-set.
        menge.remove_prefix(komma + 1);
    }
}

// How many UIDs the set names; none when it is not a uid-set.
std::optional<std::uint64_t> mengengroesse(std::string_view menge) {
    std::uint64_t n = 0;
    if (!bereiche_gehen(menge, [&](const Bereich& b) {
            n += b.anzahl();
            return true;
        }))
        return std::nullopt;
    return n;
}

}  // namespace

// For "7 3:5,9 20:22,30" and UID 9, both sets name four messages; 9 stands at position 3 counted
// from zero, position 3 of the second set is 30, and the answer is {7, 30}. `genannt` is the
// number of UIDs the caller expects, if it knows one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> copyuid_fuer(
    std::string_view code_rest, std::uint32_t uid, std::optional<std::uint64_t> genannt) {
    Roh roh{std::string(code_rest), {}};
    Cursor c(roh);
    const auto validity = u32(c.zahl());
    if (!validity || !c.leer()) return std::nullopt;
    auto quelle = c.atom();
    if (!quelle || !c.leer()) return std::nullopt;
    auto ziel = c.atom();
    if (!ziel) return std::nullopt;
    // RFC 4315 pairs both sets element by element: the ranges are walked and
    // counted, never expanded, so a set of any size costs nothing.
    const auto anzahl = mengengroesse(*quelle);
    // Pairing by position makes sense only if both sets are equally long, so a mismatch gives no
    // answer instead of a wrong UID.
    if (!anzahl || anzahl != mengengroesse(*ziel) || (genannt && *anzahl != *genannt))
        return std::nullopt;
    std::optional<std::uint64_t> stelle;
    std::uint64_t vorher = 0;
    (void)bereiche_gehen(*quelle, [&](const Bereich& b) {
        // `minmax` hands back references, which is fine here: the members of `b` outlive this
        // call.
        const auto [lo, hi] = std::minmax(b.von, b.bis);
        if (uid >= lo && uid <= hi) {
            // The distance runs from the end written first: in "9:7", UID 8 is at position 1.
            stelle = vorher + (b.von <= b.bis ? uid - b.von : b.von - uid);
            return false;
        }
        vorher += b.anzahl();
        return true;
    });
    // The UID is not among those the server reports as copied.
    if (!stelle) return std::nullopt;
    std::optional<std::uint32_t> gepaart;
    vorher = 0;
    (void)bereiche_gehen(*ziel, [&](const Bereich& b) {
        // `vorher` counts the UIDs in the ranges already passed, so the first range whose end lies
        // beyond `stelle` holds the partner.
        if (*stelle < vorher + b.anzahl()) {
            gepaart = b.an(*stelle - vorher);
            return false;
        }
        vorher += b.anzahl();
        return true;
    });
    if (!gepaart) return std::nullopt;
    return std::pair{*validity, *gepaart};
}

}  // namespace kelvo::mail::imap
