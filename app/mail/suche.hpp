#pragma once

// The mail search's two pieces in the application API: the view form of a
// full-text hit, and the whole search by meaning through the vector index.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/mail/fts_suche.hpp"

namespace kelvo::app {

enum class Suchbereich { ordner, postfach, alles };

// The scope text trimmed, its ASCII letters lower-cased: "ordner" and "alles"
// as named, any other text the whole account.
[[nodiscard]] Suchbereich suchbereich_lesen(std::string_view text);
[[nodiscard]] std::string_view suchbereich_name(Suchbereich bereich);

// Hits of the full-text search the search palette shows at most.
inline constexpr std::uint32_t fts_treffer_max = 60;

// The full-text part of the mail search over the local copy: the best
// `limit` hits (the newest with `nach_datum`), shown newest first, the count
// of all hits and the back-fill backlog. The account is `konto` trimmed, else
// `ms_konto`; the folder `ordner` trimmed. The folder scope needs both, the
// account scope an account ("Ablage" refusals); "alles" needs neither.
[[nodiscard]] AppResult<SuchergebnisDto> mail_suchen(store::Store& store, std::string_view anfrage,
                                                     std::string_view bereich,
                                                     const std::optional<std::string>& konto,
                                                     const std::optional<std::string>& ordner,
                                                     const store::SuchFilter& filter,
                                                     std::uint32_t limit, bool nach_datum);

// The years that hold mail in the search's scope (as `mail_suchen` reads
// it), newest first: what the palette's year filter offers.
[[nodiscard]] AppResult<std::vector<int>> mail_suchjahre(store::Store& store,
                                                         std::string_view bereich,
                                                         const std::optional<std::string>& konto,
                                                         const std::optional<std::string>& ordner);

// Keys asked of the vector index in one pass at most.
inline constexpr std::size_t bedeutung_schluessel_max = 512;

// Hits by meaning less similar than this (1 − cosine distance) are dropped:
// every query has nearest vectors, and far ones are unrelated mail.
inline constexpr float bedeutung_mindestaehnlichkeit = 0.30f;

[[nodiscard]] SuchtrefferDto fts_treffer_bauen(store::MailTreffer treffer);

// The hits by meaning, nearest first, at most `limit`, none less similar
// than `bedeutung_mindestaehnlichkeit`; none while a search by
// meaning is not possible (no vectors yet, or mail still waiting to be
// embedded); an empty list for a blank query. The query is embedded by the
// same endpoint, or the same word hash, as the stored mail, so its vector has
// the index's width also when an embedding model is set; a query asked again
// costs the endpoint nothing (`agent::anfrage_einbetten`).
[[nodiscard]] AppResult<std::optional<std::vector<SuchtrefferDto>>> suche_ausfuehren(
    Kern& kern, std::string_view anfrage, Suchbereich bereich, std::string_view konto,
    std::string_view ordner, std::uint32_t limit);

// The hits by meaning that join the word hits: without an embedding model
// the search by meaning is not possible (none; the word-hash vectors find no
// mail the full text misses, only unrelated ones), with one those of
// `suche_ausfuehren`.
[[nodiscard]] AppResult<std::optional<std::vector<SuchtrefferDto>>> bedeutungstreffer_holen(
    Kern& kern, std::string_view anfrage, Suchbereich bereich, std::string_view konto,
    std::string_view ordner, std::uint32_t limit);

// Adds the hits of the meaning search behind the word hits. A hit whose
// (account, message) pair is among the word hits is dropped; the others keep
// their order, also when they repeat each other. Sets `gesamt` and `bedeutung`.
void bedeutungstreffer_einfuegen(SuchergebnisDto& ergebnis,
                                 std::vector<SuchtrefferDto> bedeutungstreffer);

}  // namespace kelvo::app
