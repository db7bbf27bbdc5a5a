/*
 * Carries out the connection commands on two stores: the configuration file in the data folder and
 * the key store. Each command loads the file afresh, looks its connection up by identifier and
 * hands errors back as text. Saving and removing run under one lock and write the file before they
 * touch the key. Listing, discovery and probe take no lock and write nothing to either store. The
 * list tells only whether a key exists, not what it is.
 */
#include "app/anbindungen/einstellungen.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/aufruf.hpp"
#include "app/anbindungen/pruefung.hpp"
#include "app/anbindungen/schluessel.hpp"
#include "app/anbindungen/vorbereitung.hpp"

namespace kelvo::app {

namespace {

using nlohmann::json;

std::unexpected<std::string> fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Shared by all environments, even those with different data folders. It is not recursive, so work
// running under it must not save or remove again.
std::mutex schreibsperre;
// Read and set only while the lock is held. Nothing sets it back, so after one exception saving
// and removing are refused until the process restarts.
std::atomic<bool> schreibsperre_unbrauchbar{false};

// Runs `arbeit` under the process-wide lock of saving and removing; an exception that leaves
// it marks the lock unusable for the rest of the process.
template <class F>
std::expected<void, std::string> unter_schreibsperre(F arbeit) {
    // Only an exception marks the lock unusable; an error returned by `arbeit` is an ordinary
    // result, and the next call goes ahead.
    const std::lock_guard halten(schreibsperre);
    if (schreibsperre_unbrauchbar) return fehler("Anbindungen sind gerade nicht verfügbar.");
    try {
        return arbeit();
    } catch (...) {
        // The exception may have come between writing the file and writing the key, so whether the
        // two still agree is unknown from here on.
        schreibsperre_unbrauchbar = true;
        throw;
    }
}

// Points into the vector of `k`, so the result is valid only until connections are added or
// erased. Null when no connection has the identifier.
Verbindung* finden(Konfiguration& k, std::string_view kennung) {
    const auto it = std::find_if(k.verbindungen.begin(), k.verbindungen.end(),
                                 [&](const Verbindung& v) { return v.kennung == kennung; });
    return it == k.verbindungen.end() ? nullptr : &*it;
}

// Three outcomes: an error when the key cannot be read, an empty optional when there is none or
// the connection names no key header, otherwise the key.
std::expected<std::optional<std::string>, std::string> schluessel_fuer(const Anbindungsumgebung& u,
                                                                       const Verbindung& v) {
    if (v.schluesselHeader.empty()) return std::optional<std::string>();
    return anbindungsschluessel_lesen(u.bund, u.datenordner, v.kennung);
}

// Replaces the connection of the same identifier in place or appends it.
void einsetzen(Konfiguration& k, const Verbindung& v) {
    if (auto* alt = finden(k, v.kennung))
        *alt = v;
    else
        k.verbindungen.push_back(v);
}

}  // namespace

std::expected<json, std::string> anbindungen_stand(const Anbindungsumgebung& u) {
    auto k = anbindungen_laden(u.datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    // Made an array explicitly, so that without connections the answer holds [] and not null.
    auto liste = json::array();
    for (const auto& v : k->verbindungen) {
        auto s = schluessel_fuer(u, v);
        // One unreadable key ends the whole listing; showing that connection as having no key
        // would be wrong.
        if (!s) return std::unexpected(std::move(s.error()));
        liste.push_back(json{{"hatSchluessel", s->has_value()}, {"verbindung", objektform(v)}});
    }
    return json{{"verbindungen", std::move(liste)}};
}

std::expected<void, std::string> anbindung_speichern(const Anbindungsumgebung& u,
                                                     Verbindung verbindung,
                                                     const std::optional<std::string>& schluessel,
                                                     bool schluessel_loeschen,
                                                     std::int64_t jetzt_ms,
                                                     const Anbindungspruefung& pruefen) {
    return unter_schreibsperre([&]() -> std::expected<void, std::string> {
        if (auto r = verbindung_pruefen(verbindung); !r) return r;
        // Deleting wins over a key given at the same time, so that key is not checked here nor
        // written below.
        if (schluessel && !schluessel_loeschen) {
            if (auto r = schluessel_adresse_pruefen(verbindung, *schluessel); !r) return r;
        }
        auto k = anbindungen_laden(u.datenordner);
        if (!k) return std::unexpected(std::move(k.error()));
        // The revision brought by the caller is overwritten. A stored 41 becomes 42 whatever the
        // clock says; the largest value stays, since adding one would wrap to 0. The revision is
        // part of the fingerprint, so saving unchanged data still outdates arguments prepared
        // earlier.
        if (const auto* alt = finden(*k, verbindung.kennung))
            verbindung.revision = alt->revision == std::numeric_limits<std::uint64_t>::max()
                                      ? alt->revision
                                      : alt->revision + 1;
        else
            verbindung.revision = jetzt_ms > 0 ? static_cast<std::uint64_t>(jetzt_ms) : 0;
        // Skipped when no function was given. It gets a changed copy, so `*k` is still the state
        // before, and nothing has been written yet. It runs under the lock and must not call
        // saving or removing.
        if (pruefen) {
            auto neu = *k;
            einsetzen(neu, verbindung);
            if (auto r = pruefen(*k, neu); !r) return r;
        }
        // Without a change of key one write is enough, and a stored key stays as it is.
        if (!schluessel && !schluessel_loeschen) {
            einsetzen(*k, verbindung);
            return anbindungen_speichern(u.datenordner, *k);
        }
        // The key changes: the connection is switched off on disk until the key is stored,
        // so that a failed key operation never leaves it active with the wrong key.
        auto aus = verbindung;
        aus.aktiv = false;
        einsetzen(*k, aus);
        if (auto r = anbindungen_speichern(u.datenordner, *k); !r) return r;
        // An empty optional deletes the stored key. If this step fails, the new data stay on disk,
        // switched off.
        if (auto r =
                anbindungsschluessel_schreiben(u.bund, u.datenordner, verbindung.kennung,
                                               schluessel_loeschen ? std::nullopt : schluessel);
            !r)
            return r;
        // Puts back the caller's `aktiv`. The revision was set once above, so both writes carry
        // the same one.
        einsetzen(*k, verbindung);
        return anbindungen_speichern(u.datenordner, *k);
    });
}

std::expected<void, std::string> anbindung_entfernen(const Anbindungsumgebung& u,
                                                     std::string_view kennung) {
    return unter_schreibsperre([&]() -> std::expected<void, std::string> {
        auto k = anbindungen_laden(u.datenordner);
        if (!k) return std::unexpected(std::move(k.error()));
        const auto vorher = k->verbindungen.size();
        std::erase_if(k->verbindungen, [&](const Verbindung& v) { return v.kennung == kennung; });
        const bool entfernt = k->verbindungen.size() != vorher;
        // Written even when nothing matched, which creates a missing file. Coming before the key
        // is deleted, a failed write leaves the connection together with its key.
        if (auto r = anbindungen_speichern(u.datenordner, *k); !r) return r;
        // An unknown identifier is a success, and a key stored under it is not touched.
        if (!entfernt) return {};
        return anbindungsschluessel_schreiben(u.bund, u.datenordner, kennung, std::nullopt);
    });
}

std::expected<json, std::string> anbindung_entdecken(const Anbindungsumgebung& u,
                                                     std::string_view kennung) {
    auto k = anbindungen_laden(u.datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    // Address and key come from the stored state, not from the caller, so an unsaved connection
    // cannot be queried.
    const auto* v = finden(*k, kennung);
    if (!v) return fehler("Bitte die Verbindung zuerst speichern.");
    auto s = schluessel_fuer(u, *v);
    if (!s) return std::unexpected(std::move(s.error()));
    auto werkzeuge = anbindung_werkzeuge_entdecken(*v, *s, u.grenzen);
    if (!werkzeuge) return std::unexpected(std::move(werkzeuge.error()));
    return json{{"werkzeuge", objektform(*werkzeuge)}};
}

std::expected<json, std::string> anbindung_pruefen(const Anbindungsumgebung& u,
                                                   std::string_view kennung,
                                                   std::string_view werkzeug, json argumente) {
    auto k = anbindungen_laden(u.datenordner);
    if (!k) return std::unexpected(std::move(k.error()));
    auto* v = finden(*k, kennung);
    if (!v) return fehler("Bitte die Verbindung zuerst speichern.");
    const auto w = std::find_if(v->werkzeuge.begin(), v->werkzeuge.end(),
                                [&](const Werkzeug& x) { return x.kennung == werkzeug; });
    if (w == v->werkzeuge.end()) return fehler("Bitte ein gespeichertes Werkzeug auswählen.");
    // The stored effect decides, not anything the caller says, and the check comes before the key
    // is read or the server is reached.
    if (w->wirkung != Wirkung::lesen)
        return fehler(
            "Die Verbindungsprobe ist ausschließlich für ausdrücklich als lesend eingerichtete "
            "Werkzeuge verfügbar.");
    // Switched on for this one call only; the copy is never saved. The fingerprint is taken
    // after, so the probe's own stamp matches the state it runs against.
    w->aktiv = true;
    auto s = schluessel_fuer(u, *v);
    if (!s) return std::unexpected(std::move(s.error()));
    // Writes the current stamp into `argumente`, which is why they are taken by value. The call
    // below compares it with the same `*v`, so nothing in the connection may change between the
    // two.
    if (auto r = anbindung_argumente_vorbereiten(*v, *w, argumente); !r)
        return std::unexpected(std::move(r.error()));
    return anbindung_werkzeug_rufen(*v, *w, argumente, *s, u.grenzen);
}

}  // namespace kelvo::app
