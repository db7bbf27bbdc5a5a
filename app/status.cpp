/*
 * Gathers the status figures along two paths. `status` tries the core lock first and, when it gets
 * it, counts with the live search index and puts the index figures aside in `indexzahlen`.
 * Otherwise it counts over the reader's connection and fills the index figures in from that same
 * place. A failed count ends either path with an error, so half-filled figures are not returned.
 */
#include "app/status.hpp"

#include <algorithm>

#include "app/laufzeit/indexzahlen.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/sperren.hpp"
#include "platform/verschluesselung.hpp"
#include "search/embed_queue.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::app {

namespace {

// Clamps before the cast: -1 becomes 0, not 18446744073709551615.
std::uint64_t zahl(std::int64_t n) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
}

std::string ablageart(store::Store& store) {
    return store.on_disk() ? "Platte" : "Arbeitsspeicher";
}

// Whether the database file lies encrypted on disk; false in memory and
// when the state cannot be read.
bool verschluesselt(store::Store& store) {
    // No file means a store in memory, which has nothing on disk to ask about.
    const auto datei = store::store_datei(store);
    if (!datei) return false;
    auto r = platform::efs_verschluesselt(*datei);
    // A failed query reads as false, so it does not cost the caller the other figures.
    return r && *r;
}

}  // namespace

AppResult<StatusDto> speicher_status_zahlen(Kern& kern) {
    auto& store = kern.haupt.speicher;
    StatusDto s;
    s.account = kern.hauptkonto;
    // Rows whose vectors wait only for their save are embedded already.
    auto warteschlange = search::embed_queue_offen(store, kern.haupt.einbettrest);
    if (!warteschlange)
        return std::unexpected(AppError::store(std::move(warteschlange.error().store)));
    s.embedBacklog = *warteschlange;
    s.indexedVectors = search::suchindex_vektoranzahl(kern.index);
    // The status line counts the mail of every account; all of them live in this database.
    auto nachrichten = store::store_count_all_messages(store);
    if (!nachrichten) return std::unexpected(AppError::store(std::move(nachrichten.error())));
    s.messageCount = zahl(*nachrichten);
    auto offen = store::store_count_fts_rueckstand(store);
    if (!offen) return std::unexpected(AppError::store(std::move(offen.error())));
    s.volltextOffen = zahl(*offen);
    s.indexedDocuments = search::suchindex_dokumentanzahl(kern.index);
    // Must follow the two assignments it reads, `embedBacklog` and `indexedVectors`; any earlier
    // it would judge their zeros.
    s.semanticReady = semantik_bereit(s.embedBacklog, s.indexedVectors);
    s.storage = ablageart(store);
    s.vectorStart = std::string(search::suchindex_ladestand(kern.index).name());
    s.encrypted = verschluesselt(store);
    return s;
}

// Leaves `indexedDocuments`, `indexedVectors` and `semanticReady` at their defaults, since a store
// alone does not know the index.
AppResult<StatusDto> speicher_status_laden(store::Store& leser) {
    StatusDto s;
    auto haupt = hauptkonto_oder_leer(leser);
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    s.account = std::move(*haupt);
    auto nachrichten = store::store_count_all_messages(leser);
    if (!nachrichten) return std::unexpected(AppError::store(std::move(nachrichten.error())));
    s.messageCount = zahl(*nachrichten);
    auto warteschlange = store::store_count_embed_queue(leser);
    if (!warteschlange) return std::unexpected(AppError::store(std::move(warteschlange.error())));
    s.embedBacklog = zahl(*warteschlange);
    auto offen = store::store_count_fts_rueckstand(leser);
    if (!offen) return std::unexpected(AppError::store(std::move(offen.error())));
    s.volltextOffen = zahl(*offen);
    s.storage = ablageart(leser);
    s.vectorStart = "unbekannt";
    s.encrypted = verschluesselt(leser);
    return s;
}

std::expected<StatusDto, std::string> status(Betrieb& b) {
    // Read first: a pass that ends meanwhile is then seen by the next look, never skipped.
    auto ausgang = abgleichausgang(b);
    // A failed attempt and a busy core both lead on to the reader. `versuch` lives as long as the
    // `if`, so the core stays held while the figures are counted and put aside.
    if (auto versuch = b.kern->versuchen(); versuch && *versuch) {
        auto zahlen = speicher_status_zahlen((**versuch)->api);
        // Once the core was had, an error is final; the reader is not tried after it.
        if (!zahlen) return std::unexpected(appfehler_text(zahlen.error()));
        indexzahlen_ablegen(*b.indexzahlen, (**versuch)->api);
        zahlen->abgleich = std::move(ausgang);
        return std::move(*zahlen);
    }
    // Declared outside the block so that the figures outlive the reader's handle, which is given
    // back before the index figures are filled in.
    StatusDto zahlen;
    {
        auto leser = sperren_gemessen(*b.leser, kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        auto gelesen = speicher_status_laden(**leser);
        if (!gelesen) return std::unexpected(appfehler_text(gelesen.error()));
        zahlen = std::move(*gelesen);
    }
    // Has to come after the reader's figures were moved in, as that assignment replaces the whole
    // record.
    indexzahlen_einsetzen(*b.indexzahlen, zahlen);
    zahlen.abgleich = std::move(ausgang);
    return zahlen;
}

}  // namespace kelvo::app
