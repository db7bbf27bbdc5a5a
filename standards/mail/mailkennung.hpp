#pragma once

// The id of a message of a standard account (`MailId`, text: base64url of a
// compact JSON object), the server fingerprint both ids and sync states
// carry, and the folder's sync state `Stand` with the rule that hands out at
// most 100 changes per pass.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/json.hpp"
#include "standards/mail/mailserver.hpp"

namespace kelvo::mail {

struct MailId {
    std::string folder;
    std::uint32_t validity = 0;
    std::uint32_t uid = 0;
    std::string server;

    friend bool operator==(const MailId&, const MailId&) = default;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("MailId", j::field("folder", &MailId::folder),
                         j::field("validity", &MailId::validity), j::field("uid", &MailId::uid),
                         j::field("server", &MailId::server));
    }
};

[[nodiscard]] std::string mailkennung_als_text(const MailId& id);
// `Other` "Ungültige Objektkennung." for anything that is not such a text.
[[nodiscard]] core::BackendResult<MailId> mailkennung_lesen(std::string_view text);
[[nodiscard]] MailId mailkennung_bauen(std::string folder, std::uint32_t validity,
                                       std::uint32_t uid, std::string server);

// SHA-256 hex of account id, lower-cased host, port and user, NUL between.
[[nodiscard]] std::string server_fingerabdruck(std::string_view konto, const Mailserver& imap);

// One waiting change of a state: its id, whether the message went, and for
// a message only its flags changed on, its new flags. The token never
// carries an item, so the full `core::Change` (some 600 bytes for its empty
// item) is built only for the changes handed out.
struct Wartend {
    std::string id;
    bool entfernt = false;
    std::optional<std::vector<std::string>> flags;

    Wartend() = default;
    Wartend(std::string i, bool e) : id(std::move(i)), entfernt(e) {}
    Wartend(std::string i, std::vector<std::string> f) : id(std::move(i)), flags(std::move(f)) {}
    Wartend(core::change::Upsert u) : id(std::move(u.id)) {}  // NOLINT: a change converts
    Wartend(core::change::Delete d) : id(std::move(d.id)), entfernt(true) {}  // NOLINT
    Wartend(core::change::Flags f);                                           // NOLINT
    explicit Wartend(core::Change c);
    [[nodiscard]] core::Change als_change() &&;
    friend bool operator==(const Wartend&, const Wartend&) = default;
};

// A change the folder sync found and has not handed out yet, as the UID it
// names: its id, and for a flag change its flags, are made from the state
// only when it is handed out, so a pass over a large folder keeps eight
// bytes per waiting change instead of its id.
struct Vorgemerkt {
    enum class Art : std::uint8_t { neu, flags, weg };
    std::uint32_t uid = 0;
    Art art = Art::neu;
    friend bool operator==(const Vorgemerkt&, const Vorgemerkt&) = default;
};

// A folder's flags interned: each distinct flag text once, each distinct
// sorted set of them once. A large folder repeats a few sets, so each UID
// costs the number of its set, not its strings.
class Flagsaetze {
  public:
    // The number of the set of `flags` (sorted, without duplicates).
    std::uint32_t satz(const std::vector<std::string>& flags);
    [[nodiscard]] std::vector<std::string> flags(std::uint32_t satz) const;
    [[nodiscard]] std::size_t anzahl() const { return saetze_.size(); }
    [[nodiscard]] const std::vector<std::string>& texte() const { return texte_; }
    [[nodiscard]] const std::vector<std::uint32_t>& satz_texte(std::uint32_t satz) const {
        return saetze_[satz];
    }
    [[nodiscard]] std::size_t bytes() const;

  private:
    std::vector<std::string> texte_;
    std::map<std::string, std::uint32_t, std::less<>> text_nr_;
    std::vector<std::vector<std::uint32_t>> saetze_;
    std::map<std::vector<std::uint32_t>, std::uint32_t> satz_nr_;
};

// Each UID's number of its set of flags, ascending by UID in one array:
// eight bytes a UID where a tree spends forty-eight, with the lookups of a
// map. The folder sync adds UIDs in ascending order, so adding is appending.
class UidSaetze {
  public:
    using value_type = std::pair<std::uint32_t, std::uint32_t>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    [[nodiscard]] iterator begin() { return eintraege_.begin(); }
    [[nodiscard]] iterator end() { return eintraege_.end(); }
    [[nodiscard]] const_iterator begin() const { return eintraege_.begin(); }
    [[nodiscard]] const_iterator end() const { return eintraege_.end(); }
    [[nodiscard]] std::size_t size() const { return eintraege_.size(); }
    [[nodiscard]] bool empty() const { return eintraege_.empty(); }
    [[nodiscard]] std::size_t bytes() const { return eintraege_.capacity() * sizeof(value_type); }
    void reserve(std::size_t n) { eintraege_.reserve(n); }
    void shrink_to_fit() { eintraege_.shrink_to_fit(); }

    [[nodiscard]] iterator find(std::uint32_t uid);
    [[nodiscard]] const_iterator find(std::uint32_t uid) const;
    [[nodiscard]] bool contains(std::uint32_t uid) const { return find(uid) != end(); }
    [[nodiscard]] std::uint32_t at(std::uint32_t uid) const;
    // Sets the UID's number, adding the UID where it is missing.
    void insert_or_assign(std::uint32_t uid, std::uint32_t satz);
    // Takes out each of `uids` (ascending) in one pass.
    void entfernen(const std::vector<std::uint32_t>& uids);

  private:
    [[nodiscard]] iterator stelle(std::uint32_t uid);
    std::vector<value_type> eintraege_;
};

struct Stand {
    std::uint32_t validity = 0;
    // The folder's HIGHESTMODSEQ when `flags` was taken; 0 where the server
    // keeps none (tokens written without it read as 0).
    std::uint64_t modseq = 0;
    // Each UID's set of flags in `saetze`.
    UidSaetze flags;
    Flagsaetze saetze;
    std::string server;
    // Waiting changes as read from tokens that spelled out their ids; handed
    // out before `vorgemerkt`.
    std::vector<Wartend> pending;
    // The folder sync's own waiting changes, in the order they go out.
    std::deque<Vorgemerkt> vorgemerkt;

    void flags_setzen(std::uint32_t uid, std::vector<std::string> f);
    [[nodiscard]] std::vector<std::string> flags_von(std::uint32_t uid) const;
    // Only the sets in use, numbered in UID order.
    void verdichten();
    [[nodiscard]] bool hat_wartende() const { return !pending.empty() || !vorgemerkt.empty(); }
};

// Reads the form written below and the one written before it (every UID's
// flags spelled out) in one pass, any other form through the JSON layer.
[[nodiscard]] core::json::ReadResult<Stand> stand_lesen(std::string_view text);
// What telling an unchanged folder needs of a token: all but the flags, and
// their number. Read only from the forms the one-pass reader takes (none otherwise: the
// token is read in full then).
struct StandKopf {
    std::uint32_t validity = 0;
    std::uint64_t modseq = 0;
    std::string server;
    std::size_t anzahl = 0;
    bool wartend = false;
    friend bool operator==(const StandKopf&, const StandKopf&) = default;
};
[[nodiscard]] std::optional<StandKopf> stand_kopf_lesen(std::string_view text);
// The JSON layer's reader alone.
[[nodiscard]] core::json::ReadResult<Stand> stand_lesen_allgemein(std::string_view text);
// The state's JSON text: validity, modseq (only when set), the flag texts
// and sets in use, each UID's set (UIDs ascending), server, pending, and
// when there are any the waiting changes by UID (`"vorgemerkt":"n1:5,f7,w9"`:
// new, flags changed, gone; runs of UIDs in a row as ranges) as its last
// member (tokens with every UID's flags spelled out, as written before,
// still read); `stellen` receives where each pending change begins in it.
[[nodiscard]] std::string stand_als_text(const Stand& stand,
                                         std::vector<std::size_t>* stellen = nullptr);

// Hands out the first 100 changes; the rest becomes `pending`.
[[nodiscard]] core::SyncBatch stand_abschliessen(Stand stand, std::vector<Wartend> changes,
                                                 bool reset);
[[nodiscard]] core::SyncBatch stand_abschliessen(Stand stand, std::vector<core::Change> changes,
                                                 bool reset);
// The same on a state the caller keeps, with where its waiting changes
// begin in the token.
[[nodiscard]] core::SyncBatch stand_abschliessen_in(Stand& stand, std::vector<Wartend> changes,
                                                    bool reset, std::vector<std::size_t>& stellen);
// The first `n` waiting changes as the sync hands them out, taken from `von`.
[[nodiscard]] std::vector<core::Change> wartende_herausgeben(std::vector<Wartend>& von,
                                                             std::size_t n);
// The first `n` of `stand.vorgemerkt` as changes of `ordner`, taken out.
[[nodiscard]] std::vector<core::Change> vorgemerkte_herausgeben(Stand& stand,
                                                                std::string_view ordner,
                                                                std::size_t n);
// The folder sync's pass: hands out the first 100 of `changes` (the ids of
// `ordner`), the rest becomes `vorgemerkt`; `stellen` as above.
[[nodiscard]] core::SyncBatch stand_abschliessen_in(Stand& stand, std::string_view ordner,
                                                    std::deque<Vorgemerkt> changes, bool reset,
                                                    std::vector<std::size_t>& stellen);
// Appends the text of `vorgemerkt`'s member (nothing when it is empty).
void vorgemerkte_schreiben(std::string& aus, const std::deque<Vorgemerkt>& vorgemerkt);

inline constexpr std::size_t aenderungen_je_abgleich = 100;

}  // namespace kelvo::mail
