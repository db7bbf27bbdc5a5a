/*
 * Carries the index figures from whoever holds the core to a status answer through separate
 * atomics, so a reader may meet figures of two different takes.
 */
#include "app/laufzeit/indexzahlen.hpp"

#include <algorithm>
#include <string>

namespace kelvo::app {

void indexzahlen_ablegen(Indexzahlen& zahlen, const Kern& kern) {
    zahlen.dokumente.store(search::suchindex_dokumentanzahl(kern.index));
    zahlen.vektoren.store(search::suchindex_vektoranzahl(kern.index));
    zahlen.ungesichert.store(kern.haupt.einbettrest.gehalten());
    zahlen.ladestand.store(static_cast<int>(search::suchindex_ladestand(kern.index).kind));
    // Stored last, so a reader that sees true finds the figures above already written.
    zahlen.bekannt.store(true);
}

void indexzahlen_einsetzen(const Indexzahlen& zahlen, StatusDto& status) {
    if (!zahlen.bekannt.load()) return;
    status.indexedDocuments = zahlen.dokumente.load();
    status.indexedVectors = zahlen.vektoren.load();
    // Capped because the count is unsigned: a backlog of 3 with 5 unsaved rows becomes 0 instead
    // of wrapping.
    status.embedBacklog -= std::min(status.embedBacklog, zahlen.ungesichert.load());
    search::Vektorladestand stand;
    stand.kind = static_cast<search::Vektorladestand::Kind>(zahlen.ladestand.load());
    status.vectorStart = std::string(stand.name());
    status.semanticReady = semantik_bereit(status.embedBacklog, status.indexedVectors);
}

}  // namespace kelvo::app
