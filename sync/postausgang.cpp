/*
 * Turns stored outbox rows into the entries the outbox views show. Each row's payload is parsed
 * for its kind and handed to the caller's `beschreiben` for its texts, while attempts, client
 * token and last error decide whether the entry is stuck, running or in doubt. The list function
 * moves its rows one by one through the single-row function.
 */
#include "sync/postausgang.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "store/mail/ausgangsfehler.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::sync {

namespace {

// A payload that does not parse counts as foreground, like moves, deletes, drafts and sends.
bool im_hintergrund(std::string_view payload) {
    const auto m = mutation_aus_json(payload);
    if (!m) return false;
    return std::holds_alternative<core::mutation::MarkRead>(*m) ||
           std::holds_alternative<core::mutation::Flag>(*m) ||
           std::holds_alternative<core::mutation::MarkAnswered>(*m) ||
           std::holds_alternative<core::mutation::SetCategories>(*m);
}

}  // namespace

OutboxEintrag outbox_eintrag_aufbereiten(store::PendingOutboxRow row, std::string_view account,
                                         std::uint32_t versuchsgrenze,
                                         const Auftragsbeschreiber& beschreiben) {
    Auftragstexte texte = beschreiben(row.payload);
    OutboxEintrag e;
    e.background = im_hintergrund(row.payload);
    e.account = std::string(account);
    e.marke = std::move(row.client_token);
    e.text = std::move(texte.text);
    e.betreff = std::move(texte.betreff);
    e.an = std::move(texte.an);
    // Clamped before narrowing: 4294967296 attempts would otherwise wrap to 0 and look untried; a
    // negative count becomes 0.
    e.versuche = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(row.attempts, 0, std::numeric_limits<std::uint32_t>::max()));
    // A claim this process is still carrying out (waiting for a server's greeting, say) says
    // nothing of its outcome yet; only one left behind by an earlier run is in doubt.
    e.laeuft = store::auftrag_laeuft(e.marke);
    // Has to read `last_error` before the next line moves it away.
    e.unklar = !e.laeuft && store::postausgang_ergebnis_unklar(row.last_error);
    e.fehler = std::move(row.last_error);
    // The limit itself already counts: with 5, four attempts give false and five give true.
    e.haengt = e.versuche >= versuchsgrenze;
    e.eingereihtMs = row.created_at;
    return e;
}

std::vector<OutboxEintrag> outbox_eintraege_aufbereiten(std::vector<store::PendingOutboxRow> rows,
                                                        std::string_view account,
                                                        std::uint32_t versuchsgrenze,
                                                        const Auftragsbeschreiber& beschreiben) {
    std::vector<OutboxEintrag> eintraege;
    eintraege.reserve(rows.size());
    for (auto& row : rows)
        eintraege.push_back(
            outbox_eintrag_aufbereiten(std::move(row), account, versuchsgrenze, beschreiben));
    return eintraege;
}

}  // namespace kelvo::sync
