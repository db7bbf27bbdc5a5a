/*
 * Turns mail ids and the sync state of a folder into text and back. An id is JSON in base64url;
 * the state is one JSON object in which each UID carries the number of a shared flag set instead
 * of its own list of flags. Reading tries a strict one-pass reader first and falls back to the
 * JSON layer, and both use the same parsers for the packed strings. Finishing a sync pass compacts
 * the state, hands out a capped number of changes and leaves the rest in the state; the text is
 * written last, so that the token holds what still waits.
 */
#include "standards/mail/mailkennung.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

namespace {

// The stored form; the UID keys are read as text and checked here.
struct StandJson {
    // The one member a token must have; the others may be missing.
    std::uint32_t validity = 0;
    // 0 stands for none, and the writer then leaves the member out.
    std::uint64_t modseq = 0;
    // Older tokens: every UID's flags spelled out.
    std::optional<std::map<std::string, std::vector<std::string>>> flags;
    std::string server;
    std::vector<core::Change> pending;
    // Each flag text stands here once, and `flagsaetze` lists places in it. With the texts
    // [\Flagged, \Seen] and the sets [[],[0,1]], the `uidsaetze` text "5:1,0;9:1" gives UIDs 5 and
    // 9 both flags and UID 6 none.
    std::vector<std::string> flagtexte;
    std::vector<std::vector<std::uint32_t>> flagsaetze;
    // Now: each UID's number in `flagsaetze`. One of the two is there.
    std::optional<std::map<std::string, std::uint32_t>> uids;
    // Written now: the same as runs of UIDs in a row (see `stand_als_text`).
    std::optional<std::string> uidsaetze;
    // Runs of changes not handed out yet: "n11:13,w4" means UIDs 11 to 13 are new and UID 4 is
    // gone.
    std::string vorgemerkt;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Stand", j::field("validity", &StandJson::validity),
                         j::field("flags", &StandJson::flags, j::defaulted),
                         j::field("server", &StandJson::server, j::defaulted),
                         j::field("pending", &StandJson::pending, j::defaulted),
                         // Last: the array form of older tokens keeps its places.
                         j::field("modseq", &StandJson::modseq, j::defaulted),
                         j::field("flagtexte", &StandJson::flagtexte, j::defaulted),
                         j::field("flagsaetze", &StandJson::flagsaetze, j::defaulted),
                         j::field("uids", &StandJson::uids, j::defaulted),
                         j::field("uidsaetze", &StandJson::uidsaetze, j::defaulted),
                         j::field("vorgemerkt", &StandJson::vorgemerkt, j::defaulted));
    }
};

// A UID key: decimal text within 32 bits.
std::optional<std::uint32_t> uid_schluessel(const std::string& schluessel) {
    std::uint32_t uid = 0;
    const char* ende = schluessel.data() + schluessel.size();
    const auto [p, ec] = std::from_chars(schluessel.data(), ende, uid);
    // `from_chars` stops at the first character that is no digit, so "12x" is caught by `p !=
    // ende`; 4294967296 is caught by `ec`. Leading zeros pass here, unlike in `uid_lesen`.
    if (schluessel.empty() || ec != std::errc() || p != ende) return std::nullopt;
    return uid;
}

// The sets of a token's table as sets of the state's; none for a number
// outside the texts.
std::optional<std::vector<std::uint32_t>> saetze_uebernehmen(
    Flagsaetze& ziel, const std::vector<std::string>& texte,
    const std::vector<std::vector<std::uint32_t>>& saetze) {
    // Place k holds the number that the token's set k has in `ziel`. The numbers can differ: the
    // sets [0,1] and [1,0] of a token become one set, so callers must translate each number
    // through this list.
    std::vector<std::uint32_t> nr;
    nr.reserve(saetze.size());
    std::vector<std::string> flags;
    for (const auto& satz : saetze) {
        flags.clear();
        for (const auto t : satz) {
            if (t >= texte.size()) return std::nullopt;
            flags.push_back(texte[t]);
        }
        nr.push_back(ziel.satz(flags));
    }
    return nr;
}

// More waiting changes than a pass at the UID cap can leave (every known UID
// gone and as many new ones): a token naming more is damaged, and its ranges
// would cost gigabytes.
constexpr std::size_t vorgemerkt_hoechstens = 1'000'000;

// Decimal within 32 bits, without leading zeros.
std::optional<std::uint32_t> uid_lesen(std::string_view& rest) {
    // Takes the digits off the front of `rest` only on success. "0" is read, "07" is refused. The
    // error is tested first, so `rest[0]` is not touched when the text is empty.
    std::uint32_t uid = 0;
    const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), uid);
    const auto laenge = static_cast<std::size_t>(p - rest.data());
    if (ec != std::errc() || laenge == 0 || (rest[0] == '0' && laenge > 1)) return std::nullopt;
    rest.remove_prefix(laenge);
    return uid;
}

// The text of `uidsaetze` (see `stand_als_text`) for both readers, each
// number of a set read as `nr` has it, into `ziel` unless only counted;
// false for anything else.
bool uidsaetze_lesen(std::string_view text, const std::vector<std::uint32_t>& nr, UidSaetze* ziel,
                     std::size_t& anzahl) {
    // The UIDs must rise strictly, which rules out duplicates. Traced for "5:1,0;9:1": UID 5 gets
    // nr[1], the comma moves on to UID 6 with nr[0], the semicolon starts a new run at UID 9 with
    // nr[1], and `anzahl` grows by 3.
    std::optional<std::uint32_t> letzte;
    while (!text.empty()) {
        auto uid = uid_lesen(text);
        if (!uid || (letzte && *uid <= *letzte) || text.empty() || text[0] != ':') return false;
        for (;;) {
            // Drops the colon on the first round and the comma on each later one.
            text.remove_prefix(1);
            const auto satz = uid_lesen(text);
            if (!satz || *satz >= nr.size()) return false;
            if (ziel != nullptr) ziel->insert_or_assign(*uid, nr[*satz]);
            ++anzahl;
            letzte = *uid;
            if (text.empty() || text[0] != ',') break;
            // A comma behind the largest UID would wrap the next one to 0.
            if (*uid == std::numeric_limits<std::uint32_t>::max()) return false;
            ++*uid;
        }
        if (text.empty()) break;
        // A semicolon must have a run behind it; without the size test the outer loop would end on
        // the empty rest and accept the text.
        if (text[0] != ';' || text.size() == 1) return false;
        text.remove_prefix(1);
    }
    return true;
}

// The text of `vorgemerkt` (see `stand_als_text`), for both readers; false
// for anything else. A flag change must name a UID of the state: its flags
// come from there.
bool vorgemerkte_lesen(std::string_view text, Stand& s) {
    // The flags of `s` must be filled before this call, since an 'f' entry looks its UID up there.
    // "n11:13,w4" appends four entries in this order: 11, 12 and 13 as new, 4 as gone.
    while (!text.empty()) {
        Vorgemerkt v;
        switch (text[0]) {
            case 'n':
                v.art = Vorgemerkt::Art::neu;
                break;
            case 'f':
                v.art = Vorgemerkt::Art::flags;
                break;
            case 'w':
                v.art = Vorgemerkt::Art::weg;
                break;
            default:
                return false;
        }
        text.remove_prefix(1);
        const auto von = uid_lesen(text);
        if (!von) return false;
        std::uint32_t bis = *von;
        if (!text.empty() && text[0] == ':') {
            text.remove_prefix(1);
            const auto b = uid_lesen(text);
            // A range has to rise, so "7:7" is refused; a single UID is written as "7".
            if (!b || *b <= *von) return false;
            bis = *b;
        }
        // Tested before the range is unfolded, so a damaged token costs no memory. A range holds
        // one UID more than its difference, hence `>=`: with nothing waiting yet, "n1:1000000"
        // gives 999999 and passes, "n1:1000001" is refused. The size cannot pass the limit, so the
        // subtraction does not wrap.
        if (bis - *von >= vorgemerkt_hoechstens - s.vorgemerkt.size()) return false;
        // The loop ends from within, after `bis` was added: a condition `uid <= bis` would hold
        // forever if `bis` were the largest 32-bit number.
        for (std::uint32_t uid = *von;; ++uid) {
            if (v.art == Vorgemerkt::Art::flags && !s.flags.contains(uid)) return false;
            v.uid = uid;
            s.vorgemerkt.push_back(v);
            if (uid == bis) break;
        }
        if (text.empty()) break;
        if (text[0] != ',' || text.size() == 1) return false;
        text.remove_prefix(1);
    }
    return true;
}

}  // namespace

// Ids stand as strings inside the state's text, and base64url leaves no character in them that
// JSON has to escape.
std::string mailkennung_als_text(const MailId& id) {
    return core::base64url_kodieren(core::json::to_json(id));
}

// Checks the form alone and answers text that is no base64url and JSON that does not fit with the
// same error. Whether validity and server still match is up to the caller.
core::BackendResult<MailId> mailkennung_lesen(std::string_view text) {
    const auto falsch = [] {
        return std::unexpected(core::BackendError::other("Ungültige Objektkennung."));
    };
    auto bytes = core::base64url_dekodieren(text);
    if (!bytes) return falsch();
    auto id = core::json::from_json<MailId>(*bytes);
    if (!id) return falsch();
    return std::move(*id);
}

MailId mailkennung_bauen(std::string folder, std::uint32_t validity, std::uint32_t uid,
                         std::string server) {
    return MailId{std::move(folder), validity, uid, std::move(server)};
}

std::string server_fingerabdruck(std::string_view konto, const Mailserver& imap) {
    // The zero bytes keep the parts apart: without them "ab" + "c" and "a" + "bc" would hash
    // alike. The host is lowered because host names ignore case; the user name is taken as
    // written. Any change to this text changes the fingerprint of every account.
    std::string text(konto);
    text.push_back('\0');
    text += core::klein(imap.host);
    text.push_back('\0');
    text += std::to_string(imap.port);
    text.push_back('\0');
    text += imap.benutzer;
    return core::sha256_hex(text);
}

namespace {

// The general reader: every form the JSON layer accepts.
core::json::ReadResult<Stand> stand_allgemein_lesen(std::string_view text) {
    auto roh = core::json::from_json<StandJson>(text);
    if (!roh) return std::unexpected(roh.error());
    Stand s;
    s.validity = roh->validity;
    s.modseq = roh->modseq;
    s.server = std::move(roh->server);
    s.pending.reserve(roh->pending.size());
    for (auto& c : roh->pending) s.pending.emplace_back(std::move(c));
    const auto falscher_schluessel = [](const std::string& k) {
        return std::unexpected(core::json::ReadError{"invalid UID key `" + k + "`", 0, 0});
    };
    // One of the three flag forms must be there, even if empty, so a token without flags data is
    // not taken for an empty folder. If several are there, they are applied in the order flags,
    // uids, uidsaetze, and a later one wins for the same UID.
    if (!roh->flags && !roh->uids && !roh->uidsaetze)
        return std::unexpected(core::json::ReadError{"missing field `flags`", 0, 0});
    // From here on an absent form is an empty one, and the loops need no test of their own.
    if (!roh->flags) roh->flags.emplace();
    if (!roh->uids) roh->uids.emplace();
    for (auto& [schluessel, liste] : *roh->flags) {
        const auto uid = uid_schluessel(schluessel);
        if (!uid) return falscher_schluessel(schluessel);
        s.flags_setzen(*uid, std::move(liste));
    }
    // Adds to the table the older form may have filled already. Numbers given out stay as they
    // are, so the UIDs set above keep their flags.
    const auto nr = saetze_uebernehmen(s.saetze, roh->flagtexte, roh->flagsaetze);
    if (!nr) return std::unexpected(core::json::ReadError{"flag set names no flag text", 0, 0});
    for (const auto& [schluessel, satz] : *roh->uids) {
        const auto uid = uid_schluessel(schluessel);
        if (!uid) return falscher_schluessel(schluessel);
        // The number counts the token's own sets, so it is checked against `nr` and not against
        // the state's table.
        if (satz >= nr->size())
            return std::unexpected(core::json::ReadError{"UID names no flag set", 0, 0});
        s.flags.insert_or_assign(*uid, (*nr)[satz]);
    }
    std::size_t anzahl = 0;
    if (roh->uidsaetze && !uidsaetze_lesen(*roh->uidsaetze, *nr, &s.flags, anzahl))
        return std::unexpected(core::json::ReadError{"invalid UID sets", 0, 0});
    // Comes after all flag forms, because waiting flag changes are checked against the UIDs read
    // so far.
    if (!vorgemerkte_lesen(roh->vorgemerkt, s))
        return std::unexpected(core::json::ReadError{"invalid waiting changes", 0, 0});
    s.verdichten();
    return s;
}

// The form this module writes (and the one it wrote before), read in one pass. Anything else (white
// space, other member order, escapes beyond \" and \\, non-ASCII, a UID
// out of order) is left to the general reader, so both always agree.
class Schnellleser {
  public:
    // With `nur_zaehlen` the flags are checked and counted, not kept.
    explicit Schnellleser(std::string_view t, bool nur_zaehlen = false)
        : t_(t), nur_zaehlen_(nur_zaehlen) {}

    // UIDs in the flags (all of them, also when only counted).
    std::size_t anzahl = 0;

    // Compares the text piece by piece with what `stand_als_text` writes; `i_` marks how far it
    // got. An empty result does not mean a damaged token, only one this reader leaves to the
    // general one. The cursor is not set back then, so the object is used up.
    std::optional<Stand> lesen() {
        Stand s;
        if (!wort(R"({"validity":)") || !zahl(s.validity)) return std::nullopt;
        // The writer leaves out a modseq of 0, so a written 0 is not its form and is left to the
        // general reader.
        if (wort(R"(,"modseq":)") && (!zahl(s.modseq) || s.modseq == 0)) return std::nullopt;
        if (wort(R"(,"flags":{)")) {
            if (!alte_flags(s)) return std::nullopt;
        } else if (!saetze_und_uids(s)) {
            return std::nullopt;
        }
        if (!wort(R"(,"server":)")) return std::nullopt;
        auto server = text();
        if (!server || !wort(R"(,"pending":[)")) return std::nullopt;
        s.server = std::move(*server);
        if (!nimm(']')) {
            for (;;) {
                // Takes only the two short forms, an upsert without item and a delete. A waiting
                // change of flags, or an upsert with an item, sends the whole text to the general
                // reader.
                if (wort(R"({"Upsert":{"id":)")) {
                    auto id = text();
                    if (!id || !wort(R"(,"item":null}})")) return std::nullopt;
                    s.pending.emplace_back(std::move(*id), false);
                } else if (wort(R"({"Delete":{"id":)")) {
                    auto id = text();
                    if (!id || !wort("}}")) return std::nullopt;
                    s.pending.emplace_back(std::move(*id), true);
                } else {
                    return std::nullopt;
                }
                if (nimm(']')) break;
                if (!nimm(',')) return std::nullopt;
            }
        }
        if (wort(R"(,"vorgemerkt":)")) {
            auto v = text();
            // An empty text is refused, as the writer drops the member when nothing waits.
            if (!v || v->empty() || !vorgemerkte_lesen(*v, s)) return std::nullopt;
        }
        // Nothing may follow the closing brace.
        if (!nimm('}') || i_ != t_.size()) return std::nullopt;
        s.verdichten();
        return s;
    }

  private:
    // The older form after `"flags":{`: every UID's list of flags.
    bool alte_flags(Stand& s) {
        // Rising UIDs rule out duplicate keys and let each new entry go to the end of the list.
        std::optional<std::uint32_t> vorige;
        if (nimm('}')) return true;
        std::vector<std::string> eintrag;
        for (;;) {
            std::uint32_t uid = 0;
            if (!nimm('"') || !zahl(uid) || !wort("\":[") || (vorige && uid <= *vorige))
                return false;
            vorige = uid;
            eintrag.clear();
            if (!nimm(']')) {
                for (;;) {
                    auto f = text();
                    if (!f) return false;
                    eintrag.push_back(std::move(*f));
                    if (nimm(']')) break;
                    if (!nimm(',')) return false;
                }
            }
            ++anzahl;
            if (!nur_zaehlen_) s.flags.insert_or_assign(uid, s.saetze.satz(eintrag));
            if (nimm('}')) return true;
            if (!nimm(',')) return false;
        }
    }

    // A list of `eins` between brackets.
    template <class Eins>
    bool liste(Eins&& eins) {
        // `eins` must take one whole element and say whether it could. Behind a comma an element
        // has to come, so "[1,]" fails there.
        if (!nimm('[')) return false;
        if (nimm(']')) return true;
        for (;;) {
            if (!eins()) return false;
            if (nimm(']')) return true;
            if (!nimm(',')) return false;
        }
    }

    // The form written now: the flag texts, the sets of them, each UID's set.
    bool saetze_und_uids(Stand& s) {
        // Texts and sets come before the UIDs because each part names the one before it by number.
        // Both are collected as the token has them and moved into the state's table in one step.
        std::vector<std::string> texte;
        std::vector<std::vector<std::uint32_t>> saetze;
        if (!wort(R"(,"flagtexte":)") || !liste([&] {
                auto f = text();
                if (f) texte.push_back(std::move(*f));
                return f.has_value();
            }))
            return false;
        if (!wort(R"(,"flagsaetze":)") || !liste([&] {
                // The set is added before its list is read, so the inner function fills the last
                // one. "[]" leaves an empty set, which is how a UID without flags is kept.
                saetze.emplace_back();
                return liste([&] {
                    std::uint32_t t = 0;
                    if (!zahl(t)) return false;
                    saetze.back().push_back(t);
                    return true;
                });
            }))
            return false;
        const auto nr = saetze_uebernehmen(s.saetze, texte, saetze);
        if (!nr) return false;
        if (wort(R"(,"uidsaetze":)")) {
            const auto t = text();
            // With no target the text is still checked in full and counted.
            return t && uidsaetze_lesen(*t, *nr, nur_zaehlen_ ? nullptr : &s.flags, anzahl);
        }
        // As written before: each UID a key of its own.
        if (!wort(R"(,"uids":{)")) return false;
        std::optional<std::uint32_t> vorige;
        if (nimm('}')) return true;
        for (;;) {
            std::uint32_t uid = 0;
            std::uint32_t satz = 0;
            if (!nimm('"') || !zahl(uid) || !wort("\":") || !zahl(satz) ||
                (vorige && uid <= *vorige) || satz >= nr->size())
                return false;
            vorige = uid;
            ++anzahl;
            if (!nur_zaehlen_) s.flags.insert_or_assign(uid, (*nr)[satz]);
            if (nimm('}')) return true;
            if (!nimm(',')) return false;
        }
    }

    bool nimm(char c) {
        if (i_ >= t_.size() || t_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool wort(std::string_view w) {
        // Nothing is taken on a mismatch, so a caller can test for an optional member and go on
        // with the next. `i_` stays within the text, and `substr` at its very end gives an empty
        // view instead of throwing.
        if (t_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    // Decimal without leading zeros, within the type.
    template <class Zahl>
    bool zahl(Zahl& aus) {
        // 4294967296 has ten digits and fits `n`, then fails the test against the 32-bit maximum.
        // Nineteen nines stay below 2^64, so `n` cannot wrap; a modseq of twenty digits goes to
        // the general reader. `aus` is set only on success.
        const std::size_t anfang = i_;
        // Ten digits for 32 bits, nineteen (no overflow of `n`) for 64.
        constexpr std::size_t stellen = sizeof(Zahl) == 4 ? 10 : 19;
        std::uint64_t n = 0;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9' && i_ - anfang < stellen) {
            n = n * 10 + static_cast<std::uint64_t>(t_[i_] - '0');
            ++i_;
        }
        if (i_ == anfang || (t_[anfang] == '0' && i_ - anfang > 1) ||
            n > std::numeric_limits<Zahl>::max())
            return false;
        // Longer numbers are the general reader's.
        if (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') return false;
        aus = static_cast<Zahl>(n);
        return true;
    }
    // A string of printable ASCII with \" and \\ as its only escapes.
    std::optional<std::string> text() {
        if (!nimm('"')) return std::nullopt;
        std::string aus;
        for (;;) {
            // Plain characters are taken in one run and appended together. Bytes from 0x80 up end
            // the run whether `char` is signed or not: they are either negative or above 0x7f.
            const std::size_t lauf = i_;
            while (i_ < t_.size() && t_[i_] != '"' && t_[i_] != '\\' && t_[i_] >= 0x20 &&
                   t_[i_] < 0x7f)
                ++i_;
            aus.append(t_.data() + lauf, i_ - lauf);
            if (i_ >= t_.size()) return std::nullopt;
            if (t_[i_] == '"') {
                ++i_;
                return aus;
            }
            if (t_[i_] != '\\' || i_ + 1 >= t_.size() || (t_[i_ + 1] != '"' && t_[i_ + 1] != '\\'))
                return std::nullopt;
            aus.push_back(t_[i_ + 1]);
            i_ += 2;
        }
    }

    // A view only: the token's text must outlive the reader.
    std::string_view t_;
    bool nur_zaehlen_ = false;
    std::size_t i_ = 0;
};

}  // namespace

// Reads the head without building the flag list, and does not fall back to the general reader: an
// empty result says only that the fast reader declined.
std::optional<StandKopf> stand_kopf_lesen(std::string_view text) {
    Schnellleser leser(text, true);
    auto s = leser.lesen();
    if (!s) return std::nullopt;
    return StandKopf{s->validity, s->modseq, std::move(s->server), leser.anzahl, s->hat_wartende()};
}

core::json::ReadResult<Stand> stand_lesen(std::string_view text) {
    // On failure the general reader starts again from the first byte, and the error the caller
    // sees is the one it reports.
    if (auto s = Schnellleser(text).lesen()) return std::move(*s);
    return stand_allgemein_lesen(text);
}

// If `stellen` is given, it receives for each entry of `pending` the byte offset in the result
// where that entry begins, behind its comma. Member order and spelling must match
// `Schnellleser::lesen`: a change on one side alone would send each token through the general
// reader.
std::string stand_als_text(const Stand& stand, std::vector<std::size_t>* stellen) {
    // Only an estimate for the reserve; if it is too small the string grows by itself.
    std::size_t platz = 64 + stand.server.size() + stand.saetze.bytes() + stand.flags.size() * 3 +
                        stand.pending.size() * 180;
    std::string aus;
    aus.reserve(platz);
    aus += "{\"validity\":";
    aus += std::to_string(stand.validity);
    if (stand.modseq != 0) {
        aus += ",\"modseq\":";
        aus += std::to_string(stand.modseq);
    }
    // A 32-bit number has at most ten digits, so `to_chars` cannot run out of room and `ec` needs
    // no test.
    char ziffern[16];
    const auto nummer = [&](std::uint32_t n) {
        const auto [ende, ec] = std::to_chars(ziffern, ziffern + sizeof ziffern, n);
        aus.append(ziffern, ende);
    };
    aus += ",\"flagtexte\":[";
    const auto& texte = stand.saetze.texte();
    for (std::size_t k = 0; k < texte.size(); ++k) {
        if (k > 0) aus.push_back(',');
        core::json::write(aus, texte[k]);
    }
    aus += "],\"flagsaetze\":[";
    // Sets are written in the order of their numbers, so the numbers in `stand.flags` can go out
    // below without translation.
    for (std::uint32_t k = 0; k < stand.saetze.anzahl(); ++k) {
        if (k > 0) aus.push_back(',');
        aus.push_back('[');
        const auto& satz = stand.saetze.satz_texte(k);
        for (std::size_t t = 0; t < satz.size(); ++t) {
            if (t > 0) aus.push_back(',');
            nummer(satz[t]);
        }
        aus.push_back(']');
    }
    // Runs of UIDs in a row: the first UID, then each one's set.
    aus += "],\"uidsaetze\":\"";
    std::optional<std::uint32_t> vorige;
    // Relies on the UIDs rising. UIDs 101, 102 and 104 with the sets 0, 0 and 2 become
    // "101:0,0;104:2": a UID that follows the last one directly costs only a comma and its set.
    for (const auto& [uid, satz] : stand.flags) {
        if (vorige && *vorige + 1 == uid) {
            aus.push_back(',');
        } else {
            if (vorige) aus.push_back(';');
            nummer(uid);
            aus.push_back(':');
        }
        nummer(satz);
        vorige = uid;
    }
    aus += "\",\"server\":";
    core::json::write(aus, stand.server);
    aus += ",\"pending\":[";
    if (stellen != nullptr) {
        stellen->clear();
        stellen->reserve(stand.pending.size());
    }
    for (std::size_t k = 0; k < stand.pending.size(); ++k) {
        if (k > 0) aus.push_back(',');
        if (stellen != nullptr) stellen->push_back(aus.size());
        // The form the JSON layer writes for the change.
        const Wartend& w = stand.pending[k];
        // Written by the JSON layer with all its members, a form that only the general reader
        // takes back.
        if (w.flags) {
            core::json::write(aus, core::Change(flags_als_aenderung(w.id, *w.flags)));
            continue;
        }
        aus += w.entfernt ? R"({"Delete":{"id":)" : R"({"Upsert":{"id":)";
        core::json::write(aus, w.id);
        aus += w.entfernt ? "}}" : R"(,"item":null}})";
    }
    aus.push_back(']');
    vorgemerkte_schreiben(aus, stand.vorgemerkt);
    aus.push_back('}');
    return aus;
}

void vorgemerkte_schreiben(std::string& aus, const std::deque<Vorgemerkt>& vorgemerkt) {
    // The member is left out, not written empty, which the fast reader would refuse.
    if (vorgemerkt.empty()) return;
    aus += ",\"vorgemerkt\":\"";
    char ziffern[16];
    const auto nummer = [&](std::uint32_t n) {
        const auto [ende, ec] = std::to_chars(ziffern, ziffern + sizeof ziffern, n);
        aus.append(ziffern, ende);
    };
    // Joins only neighbours of the same kind whose UIDs follow each other, so the order of the
    // queue survives: new 11, 12, 13 and gone 4 become "n11:13,w4". `k` then jumps behind the run.
    for (std::size_t k = 0; k < vorgemerkt.size();) {
        const auto& v = vorgemerkt[k];
        std::size_t bis = k;
        while (bis + 1 < vorgemerkt.size() && vorgemerkt[bis + 1].art == v.art &&
               vorgemerkt[bis + 1].uid == vorgemerkt[bis].uid + 1)
            ++bis;
        if (k > 0) aus.push_back(',');
        aus.push_back(v.art == Vorgemerkt::Art::neu     ? 'n'
                      : v.art == Vorgemerkt::Art::flags ? 'f'
                                                        : 'w');
        nummer(v.uid);
        if (bis > k) {
            aus.push_back(':');
            nummer(vorgemerkt[bis].uid);
        }
        k = bis + 1;
    }
    aus.push_back('"');
}

// Finds the number of a set of flags or gives it the next one; numbers once given do not change.
// On an empty table {\Seen, \Flagged} gives the texts the numbers 0 and 1 and, sorted by text, the
// set [1,0]. {\Flagged, \Seen} later leads to the same list and so to the same number. A flag
// named twice is kept twice.
std::uint32_t Flagsaetze::satz(const std::vector<std::string>& flags) {
    std::vector<std::uint32_t> nr;
    nr.reserve(flags.size());
    for (const auto& f : flags) {
        auto it = text_nr_.find(f);
        if (it == text_nr_.end()) {
            it = text_nr_.emplace(f, static_cast<std::uint32_t>(texte_.size())).first;
            texte_.push_back(f);
        }
        nr.push_back(it->second);
    }
    // Sorted by text: the set of the same texts in another order is the same.
    std::sort(nr.begin(), nr.end(),
              [&](std::uint32_t x, std::uint32_t y) { return texte_[x] < texte_[y]; });
    auto it = satz_nr_.find(nr);
    if (it != satz_nr_.end()) return it->second;
    const auto neu = static_cast<std::uint32_t>(saetze_.size());
    saetze_.push_back(nr);
    satz_nr_.emplace(std::move(nr), neu);
    return neu;
}

// `satz` must be a number of this table; it is not checked. The flags come back sorted by text,
// not in the order they were given.
std::vector<std::string> Flagsaetze::flags(std::uint32_t satz) const {
    std::vector<std::string> aus;
    aus.reserve(saetze_[satz].size());
    for (const auto t : saetze_[satz]) aus.push_back(texte_[t]);
    return aus;
}

// An estimate. Texts and sets count twice because each stands in its list and again as a key of
// its map.
std::size_t Flagsaetze::bytes() const {
    std::size_t n = sizeof *this;
    for (const auto& t : texte_) n += 2 * (sizeof t + t.size()) + 48;
    for (const auto& s : saetze_) n += 2 * (sizeof s + s.size() * sizeof(std::uint32_t)) + 48;
    return n;
}

UidSaetze::iterator UidSaetze::stelle(std::uint32_t uid) {
    // A UID above the last one belongs at the end, so filling in rising order needs no search. The
    // test for an empty list must come first, as `back()` needs an entry.
    if (eintraege_.empty() || eintraege_.back().first < uid) return eintraege_.end();
    return std::lower_bound(eintraege_.begin(), eintraege_.end(), uid,
                            [](const value_type& e, std::uint32_t u) { return e.first < u; });
}

UidSaetze::iterator UidSaetze::find(std::uint32_t uid) {
    const auto it = stelle(uid);
    return it != end() && it->first == uid ? it : end();
}

UidSaetze::const_iterator UidSaetze::find(std::uint32_t uid) const {
    // The other `find` changes nothing, so lending it a mutable reference leaves the object as it
    // was.
    return const_cast<UidSaetze&>(*this).find(uid);
}

// For UIDs that must be there: an unknown one throws, where `find` would return the end.
std::uint32_t UidSaetze::at(std::uint32_t uid) const {
    const auto it = find(uid);
    if (it == end()) throw std::out_of_range("UID not in the state");
    return it->second;
}

// Keeps the list sorted and each UID in it once. An insert in the middle moves every entry behind
// it, one at the end moves none.
void UidSaetze::insert_or_assign(std::uint32_t uid, std::uint32_t satz) {
    const auto it = stelle(uid);
    if (it != end() && it->first == uid) {
        it->second = satz;
    } else {
        eintraege_.insert(it, value_type{uid, satz});
    }
}

// `uids` must rise, because `weg` only moves forward alongside the sorted entries. {3, 9} takes
// both out of 1, 3, 5, 9 in a single pass; given as {9, 3} the 3 would stay. UIDs the list does
// not have are skipped.
void UidSaetze::entfernen(const std::vector<std::uint32_t>& uids) {
    auto weg = uids.begin();
    std::erase_if(eintraege_, [&](const value_type& e) {
        while (weg != uids.end() && *weg < e.first) ++weg;
        return weg != uids.end() && *weg == e.first;
    });
}

// The UID's former set stays in the table, perhaps unused, until `verdichten` runs.
void Stand::flags_setzen(std::uint32_t uid, std::vector<std::string> f) {
    flags.insert_or_assign(uid, saetze.satz(f));
}

// Throws `std::out_of_range` for a UID the state does not have.
std::vector<std::string> Stand::flags_von(std::uint32_t uid) const {
    return saetze.flags(flags.at(uid));
}

void Stand::verdichten() {
    // Numbered anew in UID order: the same flags give the same table
    // whichever way they were read, and sets no UID has any more go.
    Flagsaetze neu;
    // Old number to new number, with the maximum for "not seen yet". If UIDs 5, 8 and 9 have the
    // sets 2, 0 and 2, set 2 becomes 0 and set 0 becomes 1; set 1 has no UID and is dropped.
    std::vector<std::uint32_t> nach(saetze.anzahl(), std::numeric_limits<std::uint32_t>::max());
    for (auto& [uid, satz] : flags) {
        if (nach[satz] == std::numeric_limits<std::uint32_t>::max())
            nach[satz] = neu.satz(saetze.flags(satz));
        // Writes through the reference into `flags`, so the list and the new table below have to
        // change together.
        satz = nach[satz];
    }
    saetze = std::move(neu);
    flags.shrink_to_fit();
}

// Goes past the fast reader, so that a caller can have the general one read a text both accept.
core::json::ReadResult<Stand> stand_lesen_allgemein(std::string_view text) {
    return stand_allgemein_lesen(text);
}

// Hands the change on to the constructor for its kind.
Wartend::Wartend(core::Change c)
    : Wartend(std::visit([](auto& x) { return Wartend(std::move(x)); }, c)) {}

// The flags come back from "imap.flags", which holds all of them.
Wartend::Wartend(core::change::Flags f) : id(std::move(f.id)), flags(std::vector<std::string>{}) {
    const auto alle = f.extensions.find("imap.flags");
    // The list stays present but empty: this is still a change of flags, one that leaves none set,
    // and not an upsert.
    if (alle == f.extensions.end()) return;
    std::string_view rest = alle->second;
    while (!rest.empty()) {
        // Without a further space the end of the text closes the last flag. Two spaces in a row
        // give a length of 0, which adds nothing.
        const auto ende = std::min(rest.find(' '), rest.size());
        if (ende > 0) flags->emplace_back(rest.substr(0, ende));
        rest.remove_prefix(std::min(ende + 1, rest.size()));
    }
}

// Consumes the object, since the id is moved out. The order of the tests decides the kind: removal
// first, then flags, and what is left is an upsert that carries the id alone.
core::Change Wartend::als_change() && {
    if (entfernt) return core::change::Delete{std::move(id)};
    if (flags) return flags_als_aenderung(std::move(id), *flags);
    return core::change::Upsert{std::move(id), std::nullopt};
}

// Takes from the front, so changes leave in the order they came. An `n` beyond the size hands out
// all of them.
std::vector<core::Change> wartende_herausgeben(std::vector<Wartend>& von, std::size_t n) {
    n = std::min(n, von.size());
    std::vector<core::Change> aus;
    aus.reserve(n);
    for (std::size_t k = 0; k < n; ++k) aus.push_back(std::move(von[k]).als_change());
    von.erase(von.begin(), von.begin() + static_cast<std::ptrdiff_t>(n));
    return aus;
}

core::SyncBatch stand_abschliessen_in(Stand& stand, std::vector<Wartend> changes, bool reset,
                                      std::vector<std::size_t>& stellen) {
    // The rest moves in place: no second list of a large folder's changes.
    core::SyncBatch batch;
    // Must run before the text is written, so that sets without a UID do not travel in the token.
    stand.verdichten();
    batch.changes = wartende_herausgeben(changes, aenderungen_je_abgleich);
    // `changes` now holds only what went beyond the cap.
    if (!changes.empty()) stand.pending = std::move(changes);
    // Asked after the rest was stored, as is the text below; taken earlier, the token would lose
    // the changes that did not fit.
    batch.has_more = stand.hat_wartende();
    batch.new_state = stand_als_text(stand, &stellen);
    batch.reset_baseline = reset;
    return batch;
}

// Ids are built only here, from the folder and the state's validity and server; while waiting, an
// entry is just a kind and a UID.
std::vector<core::Change> vorgemerkte_herausgeben(Stand& stand, std::string_view ordner,
                                                  std::size_t n) {
    n = std::min(n, stand.vorgemerkt.size());
    std::vector<core::Change> aus;
    aus.reserve(n);
    const std::string folder(ordner);
    for (std::size_t k = 0; k < n; ++k) {
        // A copy, because `pop_front` ends the life of the entry it came from.
        const Vorgemerkt v = stand.vorgemerkt.front();
        stand.vorgemerkt.pop_front();
        auto id =
            mailkennung_als_text(mailkennung_bauen(folder, stand.validity, v.uid, stand.server));
        switch (v.art) {
            case Vorgemerkt::Art::neu:
                aus.emplace_back(core::change::Upsert{std::move(id), std::nullopt});
                break;
            case Vorgemerkt::Art::flags:
                // The flags are those the state has now, not those at the time the change was
                // noted. The UID must still be in the state, or `flags_von` throws.
                aus.emplace_back(flags_als_aenderung(std::move(id), stand.flags_von(v.uid)));
                break;
            case Vorgemerkt::Art::weg:
                aus.emplace_back(core::change::Delete{std::move(id)});
                break;
        }
    }
    return aus;
}

core::SyncBatch stand_abschliessen_in(Stand& stand, std::string_view ordner,
                                      std::deque<Vorgemerkt> changes, bool reset,
                                      std::vector<std::size_t>& stellen) {
    core::SyncBatch batch;
    stand.verdichten();
    // Counted before the branches, since `changes` may be moved away in the first.
    const std::size_t jetzt = std::min(changes.size(), aenderungen_je_abgleich);
    if (changes.size() > aenderungen_je_abgleich) {
        // The rest replaces what waited: moved, not copied.
        stand.vorgemerkt = std::move(changes);
    } else {
        // Handed out now, ahead of any kept before.
        stand.vorgemerkt.insert(stand.vorgemerkt.begin(), changes.begin(), changes.end());
    }
    // Takes the entries off the queue before the text is written, so the token names only what is
    // left. If 4 was waiting and 11 and 12 are new, the queue is 11, 12, 4; two are handed out and
    // 4 stays.
    batch.changes = vorgemerkte_herausgeben(stand, ordner, jetzt);
    batch.has_more = stand.hat_wartende();
    batch.new_state = stand_als_text(stand, &stellen);
    batch.reset_baseline = reset;
    return batch;
}

// Works on its own copy of the state and drops the offsets; the new state is in the batch as text.
core::SyncBatch stand_abschliessen(Stand stand, std::vector<Wartend> changes, bool reset) {
    std::vector<std::size_t> stellen;
    return stand_abschliessen_in(stand, std::move(changes), reset, stellen);
}

// For callers that hold full changes: each is reduced to its waiting form first, so an item inside
// an upsert is not passed on.
core::SyncBatch stand_abschliessen(Stand stand, std::vector<core::Change> changes, bool reset) {
    std::vector<Wartend> wartend;
    wartend.reserve(changes.size());
    for (auto& c : changes) wartend.emplace_back(std::move(c));
    return stand_abschliessen(std::move(stand), std::move(wartend), reset);
}

}  // namespace kelvo::mail
