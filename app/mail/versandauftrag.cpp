/*
 * Turns a composed mail into a queue entry, either for sending or as a draft. Both public
 * functions feed one shared routine that gathers the attachments, writes the mail to the store,
 * and only then runs the steps that assume it is queued: the raised stamp, the dropped hand-over
 * and the outbox follow-up. An error up to and including the queueing returns its text before
 * those steps.
 */
#include "app/mail/versandauftrag.hpp"

#include <utility>

#include "app/komposition/base64.hpp"
#include "app/mail/ordner_sicht.hpp"
#include "app/mail/postausgang_nachlauf.hpp"
#include "app/mail/uebernahme.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"

namespace kelvo::app {

namespace {

std::expected<void, std::string> einreihen(Betrieb& b, core::Laufzeit* laufzeit, Versandauftrag f,
                                           bool senden) {
    // No hand-over and a blank one both give an empty marke, so "  " takes over no attachments.
    const std::string marke =
        f.uebernahme ? std::string(core::utf8::trimmen(*f.uebernahme)) : std::string();
    std::vector<MimeAnhang> uebernommen;
    if (!marke.empty()) {
        auto genommen = weiterleitung_anhaenge_nehmen(*b.uebernahmen, marke);
        if (!genommen) return std::unexpected(genommen.error().text());
        uebernommen = std::move(*genommen);
    }
    // The mail is built before the reader is locked, so decoding large uploads holds up nobody,
    // and a refused upload leaves the queue untouched.
    auto nachricht =
        nachricht_zusammenstellen(std::move(f.nachricht), f.anhaenge, std::move(uebernommen));
    if (!nachricht) return std::unexpected(std::move(nachricht.error()));

    std::string konto;
    std::string token;
    {
        // Account and queue entry use the same lock; the block releases it before the follow-up
        // work starts. konto and token are declared outside because sending needs them afterwards.
        auto leser = sperren_gemessen(*b.leser, kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        auto k = konto_getrimmt_oder_hauptkonto(**leser, f.konto);
        if (!k) return std::unexpected(k.error().text());
        konto = std::move(*k);
        auto r = nachricht_einreihen(**leser, konto, *nachricht, core::jetzt_ms(), senden);
        if (!r) return std::unexpected(r.error().text());
        token = std::move(*r);
    }
    stand_erhoehen(b);
    if (f.uebernahme) weiterleitung_entfernen(*b.uebernahmen, marke);
    if (senden) {
        versand_vormerken(b, std::move(konto), std::move(token));
        postausgang_nachlauf_starten(b, laufzeit, Nachlaufart::versand);
    } else {
        postausgang_nachlauf_starten(b, laufzeit, Nachlaufart::entwurf);
    }
    return {};
}

}  // namespace

std::expected<AusgehendeNachricht, std::string> nachricht_zusammenstellen(
    AusgehendeNachricht nachricht, const std::vector<AnhangEingang>& anhaenge,
    std::vector<MimeAnhang> uebernommen) {
    uebernommen.reserve(uebernommen.size() + nachricht.anhaenge.size() + anhaenge.size());
    for (auto& a : nachricht.anhaenge) uebernommen.push_back(std::move(a));
    for (const auto& a : anhaenge) {
        // With 2 carried over, 1 own and 3 uploaded, the reserve above makes room for 6, and the
        // uploads end up at positions 3 to 5.
        auto daten = base64_dekodieren(a.daten);
        if (!daten) return std::unexpected("Der Anhang „" + a.name + "“ kam unlesbar an.");
        uebernommen.push_back(MimeAnhang{a.name, a.art, std::move(*daten)});
    }
    nachricht.anhaenge = std::move(uebernommen);
    return nachricht;
}

std::expected<void, std::string> mail_senden(Betrieb& b, core::Laufzeit* laufzeit,
                                             Versandauftrag auftrag) {
    return einreihen(b, laufzeit, std::move(auftrag), true);
}

std::expected<void, std::string> entwurf_speichern(Betrieb& b, core::Laufzeit* laufzeit,
                                                   Versandauftrag auftrag) {
    return einreihen(b, laufzeit, std::move(auftrag), false);
}

}  // namespace kelvo::app
