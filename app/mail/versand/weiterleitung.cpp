/*
 * Registers a stored mail's attachments as a hand-over and fills it in the background. Preparing
 * creates the entry, starts the loader and returns the current state; later calls read that state,
 * retry, drop one attachment or drop the whole entry. The loader first gets a missing attachment
 * list through the core, retrying on a timer while the core is busy, and then fetches the contents
 * one after another. Loader and callers share only the hand-over store, addressed by the marke, so
 * each loader step copes with an entry that has vanished.
 */
#include "app/mail/versand/weiterleitung.hpp"

#include <chrono>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/anbieter_holen.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app {

namespace {

// How often and how long the loader tries for the core to look the list up.
constexpr auto kKernVersuchAbstand = std::chrono::milliseconds(400);
// At one try every 400 ms this allows roughly 750 tries. The limit is checked only when the core
// is busy, so a late try that gets the core still does the lookup.
constexpr auto kKernVersuchFrist = std::chrono::milliseconds(300'000);

AppResult<std::optional<MailDto>> gespeicherte_mail(store::Store& s,
                                                    const std::optional<std::string>& konto,
                                                    std::string_view id) {
    return konto ? mail_laden(s, *konto, id) : mail_laden_hauptkonto(s, id);
}

std::vector<core::Attachment> anhangliste(const MailDto& mail) {
    std::vector<core::Attachment> liste;
    liste.reserve(mail.anhaenge.size());
    for (const auto& a : mail.anhaenge) liste.push_back({a.id, a.name, a.art, a.groesse});
    return liste;
}

// What the loader needs of the application state, kept alive by it.
struct Ladegriffe {
    // The loader can outlive the call that started it, hence shared handles. The runtime is a
    // plain pointer and must outlive the loader.
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern;
    std::shared_ptr<core::Gesperrt<store::Store>> leser;
    UebernahmeVorratGriff vorrat;
    Anhangholer holen;
    core::Laufzeit* laufzeit = nullptr;
};

// Fetches the waiting attachments one by one; the core is not taken. Ends
// when nothing waits or the hand-over is gone.
void anhaenge_holen(const Ladegriffe& g, const std::string& marke) {
    auto auftrag = weiterleitung_auftrag_lesen(*g.vorrat, marke);
    if (!auftrag) return;
    for (;;) {
        // The outer result fails when the store cannot answer, the inner one is empty when nothing
        // waits; both end the loop.
        auto naechster = weiterleitung_naechster_anhang(*g.vorrat, marke);
        if (!naechster || !*naechster) return;
        const auto& [anhang, name] = **naechster;
        auto inhalt = g.holen ? g.holen(auftrag->konto, auftrag->mail_id, anhang)
                              : std::expected<core::AttachmentContent, std::string>(
                                    std::unexpected(std::string("Kein Anhangdienst.")));
        // Either the bytes or the error text is recorded under the attachment's id, so one failed
        // fetch does not stop the remaining ones.
        auto r = inhalt ? weiterleitung_anhang_bereit(
                              *g.vorrat, marke, anhang, inhalt->mime_type,
                              std::string(inhalt->bytes.begin(), inhalt->bytes.end()))
                        : weiterleitung_anhang_fehler(*g.vorrat, marke, anhang,
                                                      std::move(inhalt.error()));
        if (!r) return;
    }
}

// The list lookup under the core: the mail fetched in full and stored, then
// its attachment list read back under the reader.
std::expected<void, std::string> liste_nachschlagen(Kernzustand& kern,
                                                    const UebernahmeAuftrag& auftrag) {
    std::optional<std::string_view> konto;
    if (auftrag.konto) konto = *auftrag.konto;
    // Only success and presence are checked here; the list itself is read from the store
    // afterwards by liste_lesen.
    auto gespeichert = nachricht_nachschlagen(kern.api, konto, auftrag.mail_id);
    if (!gespeichert) return std::unexpected(gespeichert.error().text());
    if (!*gespeichert)
        return std::unexpected(fmt::format(
            "Die Nachricht {} liess sich beim Anbieter nicht nachschlagen — ist das Postfach "
            "verbunden?",
            auftrag.mail_id));
    return {};
}

std::expected<std::vector<core::Attachment>, std::string> liste_lesen(
    const Ladegriffe& g, const UebernahmeAuftrag& auftrag) {
    // Waits for the reader and holds it until the function returns; the list handed back is a
    // copy.
    auto leser = g.leser->sperren();
    if (!leser) return std::unexpected(std::string(kKernUnklar));
    auto mail = gespeicherte_mail(**leser, auftrag.konto, auftrag.mail_id);
    if (!mail) return std::unexpected(mail.error().text());
    if (!*mail)
        return std::unexpected(fmt::format(
            "Die Nachricht {} liegt nach dem Abruf immer noch nicht ab.", auftrag.mail_id));
    auto liste = anhangliste(**mail);
    // A lookup runs only for a mail marked as having attachments, so an empty list is reported as
    // an error instead of passing for a finished hand-over.
    if (liste.empty())
        return std::unexpected(std::string(
            "Der Anbieter nennt zu dieser Nachricht keine Anhänge, obwohl sie welche trägt."));
    return liste;
}

// Held by the timer's call while it runs; `selbst` is set before the first call.
struct Ladezelle {
    // The mutex makes a first call wait until the setup below has finished. The timer pointer is
    // not owning: the timer's callback holds this cell, and a shared pointer back would keep both
    // alive forever.
    std::mutex m;
    bool fertig = false;
    const core::Zeitgeber* selbst = nullptr;
};

void laden(const Ladegriffe& g, const std::string& marke) {
    auto auftrag = weiterleitung_auftrag_lesen(*g.vorrat, marke);
    if (!auftrag) return;
    // Without a runtime there is no timer to wait on, so a missing list is not looked up.
    if (!auftrag->liste_fehlt || !g.laufzeit) return anhaenge_holen(g, marke);

    // The list needs the core: tried every 400 ms on a timer kept with the
    // hand-over, so dropping the hand-over ends the wait.
    const auto anfang = std::chrono::steady_clock::now();
    auto zelle = std::make_shared<Ladezelle>();
    auto versuch = [g, marke, anfang, zelle, auftrag = *auftrag](std::stop_token) {
        std::lock_guard l(zelle->m);
        if (zelle->fertig) return;
        std::expected<std::vector<core::Attachment>, std::string> liste;
        // No value means the core is held elsewhere and the next tick tries again; a value that
        // holds an error ends the lookup at once.
        if (auto kern = g.kern->versuchen()) {
            if (!*kern) {
                liste = std::unexpected(std::string(kKernUnklar));
            } else {
                auto gespeichert = liste_nachschlagen(***kern, auftrag);
                // The core is released before liste_lesen waits for the reader, so a slow reader
                // does not keep the core blocked.
                kern.reset();
                liste = gespeichert ? liste_lesen(g, auftrag)
                                    : std::unexpected(std::move(gespeichert.error()));
            }
        } else if (std::chrono::steady_clock::now() - anfang >= kKernVersuchFrist) {
            liste = std::unexpected(std::string(kKernAnhangFrist));
        } else {
            // With the core busy at 299.8 s this try just returns; the next one, past 300 s,
            // records the timeout.
            return;
        }
        // Set before the slow fetching, so a further tick finds the work finished and returns.
        zelle->fertig = true;
        auto r =
            liste ? weiterleitung_liste_setzen(*g.vorrat, marke, *liste)
                  : weiterleitung_liste_fehlgeschlagen(*g.vorrat, marke, std::move(liste.error()));
        // The result says whether the outcome could be recorded, not whether the lookup succeeded;
        // if recording fails, nothing is fetched.
        if (r) anhaenge_holen(g, marke);
        // This timer's work is done; it is dropped here, on its own thread.
        weiterleitung_lader_loesen(*g.vorrat, marke, zelle->selbst);
    };
    // Declared before the lock: a timer dropped here must not wait for a call
    // that waits for the lock.
    std::shared_ptr<core::Zeitgeber> zeitgeber;
    // The first tick is due after 0 ms and may fire before the timer pointer is stored; this lock
    // holds it back until then.
    std::lock_guard l(zelle->m);
    zeitgeber = std::make_shared<core::Zeitgeber>(
        g.laufzeit->alle(std::chrono::milliseconds(0), kKernVersuchAbstand, std::move(versuch)));
    zelle->selbst = zeitgeber.get();
    // If the hand-over does not accept the timer, a call already waiting must find the work
    // finished. The timer itself goes when this function returns, after the lock is released.
    if (!weiterleitung_lader_setzen(*g.vorrat, marke, zeitgeber)) zelle->fertig = true;
}

}  // namespace

void weiterleitung_lader_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string marke) {
    // Copies the handles out of the application state, so the task holds no reference to it.
    Ladegriffe g{b.kern, b.leser, uebernahmevorrat(b), b.anhang_holen, laufzeit};
    auto lauf = [g = std::move(g), marke = std::move(marke)] { laden(g, marke); };
    // Without a runtime the loader runs to its end before this returns, so the caller then reads
    // the state after all fetching.
    if (laufzeit)
        laufzeit->starten(std::move(lauf));
    else
        lauf();
}

AppResult<WeiterleitungStandDto> weiterleitung_vorbereiten(Betrieb& b, core::Laufzeit* laufzeit,
                                                           std::optional<std::string> konto,
                                                           std::string_view id) {
    auto mail = im_leser(b, [&](store::Store& s) { return gespeicherte_mail(s, konto, id); });
    if (!mail) return std::unexpected(std::move(mail.error()));
    if (!*mail)
        return std::unexpected(AppError::ungueltig(
            "Die Nachricht " + std::string(id) +
            " liegt hier nicht ab — ihre Anhänge lassen sich nicht übernehmen."));
    const auto liste = anhangliste(**mail);
    // The flag before the time marks the list as missing: no listed attachments but hasAttachments
    // set gives true, two listed ones give false, and a mail with neither gives false and an empty
    // list.
    auto marke =
        weiterleitung_anlegen(*uebernahmevorrat(b), konto, std::string(id), liste,
                              liste.empty() && (*mail)->zeile.hasAttachments, core::jetzt_ms());
    if (!marke) return std::unexpected(std::move(marke.error()));
    weiterleitung_lader_starten(b, laufzeit, *marke);
    // Read after the loader was started, so the state may already show progress.
    return weiterleitung_holen(*uebernahmevorrat(b), *marke);
}

AppResult<WeiterleitungStandDto> weiterleitung_stand(Betrieb& b, std::string_view marke) {
    return weiterleitung_holen(*uebernahmevorrat(b), marke);
}

AppResult<WeiterleitungStandDto> weiterleitung_erneut(Betrieb& b, core::Laufzeit* laufzeit,
                                                      std::string_view marke) {
    auto zahl = weiterleitung_erneut_versuchen(*uebernahmevorrat(b), marke);
    if (!zahl) return std::unexpected(std::move(zahl.error()));
    // With a count of 0 nothing was put back to waiting, and no further loader is started.
    if (*zahl > 0) weiterleitung_lader_starten(b, laufzeit, std::string(marke));
    return weiterleitung_holen(*uebernahmevorrat(b), marke);
}

AppResult<WeiterleitungStandDto> weiterleitung_verwerfen(Betrieb& b, std::string_view marke,
                                                         std::string_view anhang) {
    if (auto r = weiterleitung_anhang_verwerfen(*uebernahmevorrat(b), marke, anhang); !r)
        return std::unexpected(std::move(r.error()));
    return weiterleitung_holen(*uebernahmevorrat(b), marke);
}

void weiterleitung_freigeben(Betrieb& b, std::string_view marke) {
    weiterleitung_entfernen(*uebernahmevorrat(b), marke);
}

}  // namespace kelvo::app
