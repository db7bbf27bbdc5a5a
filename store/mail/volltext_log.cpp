// The index file's log copied beside the index thread's batches (`Volltextlog`).

#include <algorithm>
#include <cstdint>
#include <string>

#include "store/mail/volltext.hpp"
#include "store/pragma.hpp"

namespace kelvo::store {

void Volltextlog::nachfuehren(Store& store) {
    auto& v = store.db();
    std::string datei = v.dateiname("volltext");
    // The same path holds a new file once a damaged one went aside and the new one was attached
    // on this connection: the copy's own connection would stay with the file set aside.
    auto kennung = dateikennung(datei);
    if (datei == datei_ && kennung == kennung_ && (!pflege_ || v.log_beobachtet())) return;
    beenden(store);
    datei_ = std::move(datei);
    kennung_ = kennung;
    if (datei_.empty() || v.schreibgeschuetzt("volltext")) return;
    vorher_ = static_cast<int>(pragma_zahl(v, "PRAGMA wal_autocheckpoint").value_or(0));
    // The copy goes on from SQLite's own page count on. The log starts anew only at a batch
    // that begins after a copy of all of it, which back-to-back batches seldom meet; the thread
    // copies what is left itself only at some 128 MB of log (little is left then, but the log's
    // and the file's syncs are the thread's again).
    constexpr std::int64_t kLogBytes = std::int64_t{128} << 20;
    const auto seite =
        std::max<std::int64_t>(pragma_zahl(v, "PRAGMA volltext.page_size").value_or(4096), 512);
    const int ab = vorher_ > 0 ? vorher_ : 1000;
    const int seiten = static_cast<int>(std::max<std::int64_t>(kLogBytes / seite, 2 * ab));
    if (auto p = Logpflege::starten(v, seiten, "volltext", ab)) pflege_ = std::move(*p);
}

void Volltextlog::beenden(Store& store) {
    if (!pflege_) return;
    pflege_.reset();
    if (vorher_ > 0)
        (void)store.db().stapel("PRAGMA wal_autocheckpoint = " + std::to_string(vorher_));
}

}  // namespace kelvo::store
