/*
 * Loads, changes and saves an account's reminder record, and gives callers the locked store access
 * to do so. The intended path is one closure passed to the access function: resolve the account,
 * load the record, change it in memory, save it. The changing functions touch just the record they
 * are given, so a change is lost unless it is saved afterwards.
 */
#include "app/pim/erinnerungsspeicher.hpp"

#include <algorithm>
#include <mutex>

#include "app/laufzeit/sperren.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

std::string store_text(const store::StoreError& e) { return e.text(); }

// Serialises every reminder operation of the process.
core::Gesperrt<int>& erinnerungssperre() {
    // Created on first use, which the language makes thread-safe. The int is a mere payload;
    // holding the lock is what counts.
    static core::Gesperrt<int> sperre;
    return sperre;
}

}  // namespace

// For account k, event g and begin 5 the key is ["k","g",5]. Quoting keeps commas or quotes inside
// an id from blurring the parts. Since the begin is included, a moved event gets a new key and
// does not inherit an old snooze or closing.
std::string erinnerung_schluessel(std::string_view konto, std::string_view termin,
                                  std::int64_t beginn_ms) {
    std::string s = "[";
    s += core::json::quote(konto);
    s += ',';
    s += core::json::quote(termin);
    s += ',';
    s += std::to_string(beginn_ms);
    s += ']';
    return s;
}

Speicher erinnerungen_vorgabe(bool ist_hauptkonto) {
    Speicher s;
    s.minuten = ist_hauptkonto ? 15 : -1;
    return s;
}

std::string erinnerungen_als_text(const Speicher& s) {
    std::string text;
    text.reserve(128);
    core::json::write(text, s);
    return text;
}

std::expected<Speicher, std::string> erinnerungen_aus_text(std::string_view text) {
    auto s = core::json::from_json<Speicher>(text);
    if (!s) return std::unexpected(std::string(kErinnerungNichtLesbar) + s.error().text());
    return std::move(*s);
}

// Three outcomes are kept apart: a store failure, an unreadable record, and no record at all,
// which gives defaults that are not written back. The error kind lets a caller skip one damaged
// account yet stop when the store itself fails.
std::expected<Speicher, ErinnerungsFehler> erinnerungen_laden(store::Store& db,
                                                              std::string_view konto,
                                                              bool ist_hauptkonto) {
    auto wert = store::store_get_account_setting(db, konto, kErinnerungenSchluessel);
    if (!wert)
        return std::unexpected(
            ErinnerungsFehler{ErinnerungsFehler::Art::Speicher, store_text(wert.error())});
    if (!*wert) return erinnerungen_vorgabe(ist_hauptkonto);
    auto s = erinnerungen_aus_text(**wert);
    if (!s) return std::unexpected(ErinnerungsFehler{ErinnerungsFehler::Art::Unlesbar, s.error()});
    return std::move(*s);
}

std::expected<void, std::string> erinnerungen_speichern(store::Store& db, std::string_view konto,
                                                        const Speicher& s) {
    const auto text = erinnerungen_als_text(s);
    auto bisher = store::store_get_account_setting(db, konto, kErinnerungenSchluessel);
    if (!bisher) return std::unexpected(store_text(bisher.error()));
    // Compares the raw text, so saving an unchanged record costs a read and no write.
    if (*bisher && **bisher == text) return {};
    if (auto r = store::store_set_account_setting(db, konto, kErinnerungenSchluessel, text); !r)
        return std::unexpected(store_text(r.error()));
    return {};
}

// The range is checked first, so a refused value leaves the record as it was.
std::expected<void, std::string> erinnerung_vorlauf_setzen(Speicher& s, std::int32_t minuten) {
    if (minuten < -1 || minuten > 1440)
        return std::unexpected(
            std::string("Der Vorlauf muss zwischen 0 und 1440 Minuten liegen (-1 schaltet aus)."));
    s.minuten = minuten;
    return {};
}

// Both checks come before the first change, so a failure alters nothing. The key must already have
// an entry, which the due calculation creates.
std::expected<void, std::string> erinnerung_schlummern(Speicher& s, std::string_view schluessel,
                                                       std::optional<std::uint32_t> minuten,
                                                       std::int64_t jetzt_ms) {
    if (minuten && (*minuten < 1 || *minuten > 1440))
        return std::unexpected(
            std::string("Schlummerzeit muss zwischen 1 und 1440 Minuten liegen."));
    const auto it = s.quittungen.find(std::string(schluessel));
    if (it == s.quittungen.end())
        return std::unexpected(std::string("Diese Erinnerung ist nicht mehr verfügbar."));
    auto& q = it->second;
    if (minuten) {
        q.erledigt = false;
        // Snoozing for 5 minutes at 09:51 gives 09:56. It also reopens a closed entry.
        q.bisMs = jetzt_ms + static_cast<std::int64_t>(*minuten) * 60'000;
    } else {
        q.erledigt = true;
        q.bisMs = jetzt_ms;
    }
    // Without this reset, a snoozed reminder would come back already marked and show no new
    // notification.
    q.gemeldet = false;
    return {};
}

// An unknown key is ignored; find is used because operator[] would insert an empty entry.
void erinnerung_gemeldet_markieren(Speicher& s, std::string_view schluessel) {
    const auto it = s.quittungen.find(std::string(schluessel));
    if (it != s.quittungen.end()) it->second.gemeldet = true;
}

std::expected<std::string, std::string> konto_aufloesen(store::Store& db,
                                                        const std::optional<std::string>& konto,
                                                        const std::optional<std::string>& ersatz) {
    // The fallback applies only when no account was given. A given but unknown one is an error and
    // is not replaced by the fallback.
    const auto& gewaehlt = konto ? konto : ersatz;
    if (!gewaehlt) return std::unexpected(std::string("Kein Postfach verbunden."));
    auto ids = store::store_list_account_ids(db);
    if (!ids) return std::unexpected(store_text(ids.error()));
    if (std::find(ids->begin(), ids->end(), *gewaehlt) == ids->end())
        return std::unexpected(std::string("Postfach nicht verbunden."));
    return *gewaehlt;
}

std::expected<void, std::string> erinnerungszugriff(
    const std::filesystem::path& datenordner,
    const std::function<std::expected<void, std::string>(store::Store&)>& arbeit) {
    // Must stay declared before the connection: locals are destroyed in reverse order, so the
    // store closes while the lock is still held.
    auto sperre = erinnerungssperre().sperren();
    if (!sperre) return std::unexpected(std::string("Erinnerungsspeicher nicht verfügbar."));
    auto db = store::store_oeffnen(datenordner / "tarvex.db");
    if (!db) return std::unexpected(store_text(db.error()));
    // The store reference is valid only during this call, so the closure must not keep it. Its
    // error is passed on unchanged.
    return arbeit(*db);
}

}  // namespace kelvo::app
