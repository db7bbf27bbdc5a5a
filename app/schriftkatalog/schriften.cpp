/*
 * Carries out the font commands on one shared, locked state and answers each with a status record
 * or an error text. Folder searches, file work and the build run outside the state lock, which is
 * held just to copy or replace the catalogue pointer. A build stores its files before it replaces
 * the catalogue in force, so a failed build or store leaves the old one active.
 */
#include "app/schriftkatalog/schriften.hpp"

#include <mutex>

#include "app/laufzeit/sperren.hpp"
#include "app/schriftkatalog/ablage.hpp"
#include "app/schriftkatalog/katalog.hpp"

namespace kelvo::app {

namespace {

// Build and store, one at a time: both write the same files.
std::mutex g_einlesen;

}  // namespace

Schriftenstand schriftenstand_bilden(const Schriftkatalog* katalog,
                                     std::vector<std::string> klagen) {
    Schriftenstand s;
    s.da = katalog != nullptr;
    if (katalog != nullptr) {
        s.familien = katalog->neue_familien;
        s.dateien = katalog->neue_dateien;
    }
    for (const auto& o : schriftordner_finden()) s.quellen.push_back(o.string());
    s.ordner = schriften_ordner().string();
    s.klagen = std::move(klagen);
    return s;
}

Schriftenantwort schriften_stand(core::Gesperrt<Schriftkatalogzustand>& zustand) {
    std::shared_ptr<const Schriftkatalog> aktuell;
    {
        auto z = zustand.sperren();
        if (!z) return std::unexpected(std::string(kKernUnklar));
        // The copied pointer keeps the catalogue alive after the lock is released, even if another
        // thread replaces it meanwhile.
        aktuell = (*z)->aktuell;
    }
    return schriftenstand_bilden(aktuell.get(), {});
}

Schriftenantwort schriften_verwerfen(core::Gesperrt<Schriftkatalogzustand>& zustand) {
    // Files go first: if removal fails, the catalogue stays in force. With a poisoned state they
    // are already gone when the error returns.
    if (auto r = schriftkatalog_entfernen(); !r) return std::unexpected(r.error().text());
    {
        auto z = zustand.sperren();
        if (!z) return std::unexpected(std::string(kKernUnklar));
        schriftkatalog_einsetzen(**z, nullptr);
    }
    return schriftenstand_bilden(nullptr, {});
}

Schriftenantwort schriften_einlesen_auftrag(const Editorpaket& paket,
                                            core::Gesperrt<Schriftkatalogzustand>& zustand,
                                            std::int64_t jetzt_ms) {
    if (const auto* fehler = std::get_if<std::string>(&paket)) return std::unexpected(*fehler);
    const auto& geladen = std::get<InstalliertesPlugin>(paket);
    // Held until return, so stored files and catalogue in force come from the same run.
    const std::lock_guard einer(g_einlesen);
    // Read once: the base of the build and the package's identity.
    const auto skript = paketskript_lesen(geladen);
    if (!skript) return std::unexpected(skript.error());
    const Paketkennung kennung = paketkennung_bilden(geladen, *skript);
    const auto ordner = schriftordner_finden();
    if (ordner.empty()) return std::unexpected(std::string(kKeinSchriftordner));
    auto bau = schriftkatalog_bauen(*skript, geladen.ordner / "fonts", ordner,
                                    katalogkennzeichen_bilden(jetzt_ms));
    if (!bau) return std::unexpected(appfehler_text(bau.error()));
    if (auto r = schriftkatalog_ablegen(*bau, kennung); !r)
        return std::unexpected(appfehler_text(r.error()));

    auto katalog = std::make_shared<Schriftkatalog>();
    katalog->text = std::move(bau->text);
    for (auto& e : bau->eintraege) {
        // The id is copied first because e is moved in the same call.
        auto id = e.id;
        katalog->tafel.emplace(std::move(id), std::move(e));
    }
    katalog->neue_familien = bau->neue_familien;
    katalog->neue_dateien = bau->neue_dateien;
    // Must come before the catalogue is moved into the state below.
    auto antwort = schriftenstand_bilden(katalog.get(), std::move(bau->klagen));
    auto z = zustand.sperren();
    if (!z) return std::unexpected(std::string(kKernUnklar));
    schriftkatalog_einsetzen(**z, std::move(katalog));
    return antwort;
}

}  // namespace kelvo::app
