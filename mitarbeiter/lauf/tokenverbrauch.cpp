/*
 * Books the token counts of one model call as a row in the store reached through the reader. The
 * function returns nothing: a reader error or a failed insert ends as one line on stderr, and the
 * caller carries on.
 */
#include "mitarbeiter/lauf/tokenverbrauch.hpp"

#include <cstdio>
#include <string>

#include "app/laufzeit/appfehler.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "store/store.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::mitarbeiter {

namespace {

void melden(const std::string& text) {
    std::fprintf(stderr, "Tokenverbrauch konnte nicht gespeichert werden: %s\n", text.c_str());
}

}  // namespace

void tokenverbrauch_speichern(app::Betrieb& b, std::optional<std::int64_t> gespraech,
                              std::string_view modell, std::string_view anlass,
                              std::uint32_t eingabe_token, std::uint32_t ausgabe_token) {
    auto store = leser_sperren(b);
    if (!store) return melden(store.error().text);
    // The row owns copies of both views. A clock reading before 1970 is stored as 0, so -5 becomes
    // 0.
    const store::LlmVerbrauch zeile{.konto = "",
                                    .anlass = std::string(anlass),
                                    .modell = std::string(modell),
                                    .eingabe_token = eingabe_token,
                                    .ausgabe_token = ausgabe_token,
                                    .wann_ms = std::max<std::int64_t>(core::jetzt_ms(), 0),
                                    .conversation_id = gespraech};
    // A store error has to become an AppError first, because melden takes finished text.
    if (auto r = store::store_record_llm_verbrauch(**store, zeile); !r)
        melden(app::AppError::store(r.error()).text());
}

}  // namespace kelvo::mitarbeiter
