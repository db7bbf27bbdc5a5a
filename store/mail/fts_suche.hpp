#pragma once

// Full-text search over mail through `mail_fts` (in the index file, store/mail/volltext.hpp)
// and its count.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// The user's search text as an FTS5 expression: every run of letters and
// digits quoted, runs of more than two characters as prefixes, joined with
// " AND "; none when the text has no such run. User text can never change
// the structure of the expression.
[[nodiscard]] std::optional<std::string> mail_fts_ausdruck(std::string_view text);

// Where to search: every account (konto empty), one account (ordner empty)
// or one folder of an account.
struct Suchbereich {
    std::string konto;
    std::string ordner;

    [[nodiscard]] static Suchbereich alles() { return {}; }
    [[nodiscard]] static Suchbereich postfach(std::string konto) { return {std::move(konto), {}}; }
    [[nodiscard]] static Suchbereich ordner_von(std::string konto, std::string ordner) {
        return {std::move(konto), std::move(ordner)};
    }
};

struct Suchfilter {
    std::optional<std::int64_t> von_ms = std::nullopt;  // inclusive
    std::optional<std::int64_t> bis_ms = std::nullopt;  // exclusive
    std::string von_adresse = {};  // empty: any sender, else exactly this from_email
    bool nur_anhang = false;
    bool nur_betreff = false;
};

// One full-text hit.
struct MailTreffer {
    std::string konto;
    std::string id;
    std::string ordner;
    std::string ordner_name;  // "" when the folder row is missing
    std::string subject;
    std::optional<std::string> from_name;
    std::string from_email;
    std::int64_t received_at = 0;
    bool is_read = false;
    std::string ausschnitt;  // matched terms between U+000E and U+000F, "…" where cut
    double rang = 0;         // bm25, smaller is better
    std::optional<core::Anlass> anlass;
    bool hat_anhang = false;

    friend bool operator==(const MailTreffer&, const MailTreffer&) = default;
};

// The best `limit` hits by relevance (or the newest with `nach_datum`),
// returned newest first, ties by id. Trash and junk are never searched.
[[nodiscard]] std::expected<std::vector<MailTreffer>, StoreError> store_search_mail(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum);
// Number of all hits of the same search.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_mail_search_hits(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter);
// Both in one transaction, as the application's search shows them.
struct MailSuche {
    std::vector<MailTreffer> treffer;
    std::int64_t gesamt = 0;
};
[[nodiscard]] std::expected<MailSuche, StoreError> store_search_mail_mit_zahl(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum);

[[nodiscard]] std::expected<MailTreffer, StoreError> store_read_mail_treffer(const Zeile& z);

// The names the mail and search code use for the same hit, row reader and filter.
using Suchtreffer = MailTreffer;
using SuchFilter = Suchfilter;
[[nodiscard]] std::expected<Suchtreffer, StoreError> suchtreffer_aus_zeile(const Zeile& z);

// Messages whose notes the index file has not applied yet (changed, added or removed).
[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_fts_rueckstand(Store& store);

// The years, in local time and newest first, in which mail of the scope's
// folders arrived (the same folders the search looks in): a few index seeks
// per folder, whatever its size. Mail without an arrival time counts in none.
[[nodiscard]] std::expected<std::vector<int>, StoreError> store_mail_jahre(
    Store& store, const Suchbereich& bereich);
namespace detail {
// The search statement as store_search_mail runs it (for comparisons).
[[nodiscard]] std::string_view mail_suche_sql(bool nach_datum);
// Registers the search's ranking function on a new connection.
[[nodiscard]] std::expected<void, StoreError> fts_funktionen_anmelden(Verbindung& v);
}  // namespace detail

}  // namespace kelvo::store
