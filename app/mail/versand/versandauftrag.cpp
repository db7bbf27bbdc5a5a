#include "app/mail/versand/versandauftrag.hpp"

#include <utility>

#include "app/komposition/base64.hpp"
#include "app/komposition/signatur_einfuegen.hpp"
#include "app/komposition/signatur_wahl.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "app/mail/versand/versand_intern.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/schreibsperre.hpp"

namespace kelvo::app {

namespace {

// The body with the signature chosen for the sending account.
AppResult<void> koerper_mit_signatur(store::Store& s, std::string_view konto,
                                     const Signaturwahl& wahl, AusgehendeNachricht& nachricht) {
    auto signaturen = signaturen_laden(s);
    if (!signaturen) return std::unexpected(std::move(signaturen.error()));
    auto signatur = signatur_waehlen(*signaturen, konto, wahl.antwort, wahl.gewuenscht);
    if (!signatur) return std::unexpected(AppError::ungueltig(std::move(signatur.error())));
    nachricht.html =
        signatur_einfuegen(wahl.text, wahl.html, *signatur ? &**signatur : nullptr).html;
    return {};
}

// Whether the stored mail lies in the account's drafts folder.
AppResult<bool> ist_entwurf(store::Store& s, std::string_view konto, std::string_view id) {
    auto m = store::store_get_message(s, konto, id);
    if (!m) return std::unexpected(AppError::store(std::move(m.error())));
    if (!*m) return false;
    auto ordner = store::store_list_folders(s, konto);
    if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
    for (const auto& f : *ordner)
        if (f.id == (*m)->folder) return f.role == core::FolderRole::drafts;
    return false;
}

// The answered mail's ids as the reply's thread lines; a mail that is gone
// or came without a Message-ID gives none (the reply still goes out). A
// saved reply draft that is continued keeps its own thread lines: the last
// id it refers to is the answered mail, the ones before its References.
AppResult<void> antwortbezug_setzen(store::Store& s, std::string_view konto,
                                    const Antwortquelle& quelle, AusgehendeNachricht& nachricht) {
    const std::string_view eigenes =
        quelle.konto ? core::utf8::trimmen(*quelle.konto) : std::string_view();
    const std::string_view wo = eigenes.empty() ? konto : eigenes;
    const std::string_view id = core::utf8::trimmen(quelle.id);
    auto ids = store::store_get_reply_ids(s, wo, id);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    if (!*ids) return {};
    std::vector<std::string> references;
    if (const auto& r = (*ids)->references) {
        std::string_view rest = *r;
        while (!rest.empty()) {
            const auto blank = rest.find(' ');
            if (blank != 0) references.emplace_back(rest.substr(0, blank));
            if (blank == std::string_view::npos) break;
            rest.remove_prefix(blank + 1);
        }
    }
    auto entwurf = ist_entwurf(s, wo, id);
    if (!entwurf) return std::unexpected(std::move(entwurf.error()));
    if (*entwurf) {
        if (references.empty()) return {};
        std::string beantwortet = std::move(references.back());
        references.pop_back();
        nachricht.antwort = Antwortbezug{std::move(beantwortet), std::move(references)};
        return {};
    }
    if (!(*ids)->message_id) return {};
    nachricht.antwort = Antwortbezug{*(*ids)->message_id, std::move(references)};
    return {};
}

// The reads of queueing on `s`: the account, the body, the thread lines, the
// sender and the limit.
AppResult<Versandvorlage> im_speicher_vorbereiten(store::Store& s, const Versandauftrag& f,
                                                  AusgehendeNachricht nachricht, bool senden) {
    auto konto = konto_getrimmt_oder_hauptkonto(s, f.konto);
    if (!konto) return std::unexpected(std::move(konto.error()));
    if (f.signatur) {
        if (auto k = koerper_mit_signatur(s, *konto, *f.signatur, nachricht); !k)
            return std::unexpected(std::move(k.error()));
    }
    if (f.antwort_auf) {
        if (auto a = antwortbezug_setzen(s, *konto, *f.antwort_auf, nachricht); !a)
            return std::unexpected(std::move(a.error()));
    }
    return versand_vorbereiten(s, *konto, std::move(nachricht),
                               f.jetzt_ms.value_or(core::jetzt_ms()), senden);
}

AppResult<Eingereiht> eingetragen(store::Store& s, const Versandorder& order) {
    auto marke = versand_eintragen(s, order);
    if (!marke) return std::unexpected(std::move(marke.error()));
    return Eingereiht{order.konto, std::move(*marke)};
}

// The order queued: the reads and the short write each under the connection
// of sends (else the reader), the MIME text built and encoded in between with
// no lock held, so a large mail keeps no reader waiting. A caller that holds
// the reader already has every step on it.
AppResult<Eingereiht> speicher_einreihen(Betrieb& b, const Versandauftrag& f,
                                         const Aufrufer& aufrufer, AusgehendeNachricht nachricht,
                                         bool senden) {
    if (aufrufer.leser) {
        auto vorlage = im_speicher_vorbereiten(*aufrufer.leser, f, std::move(nachricht), senden);
        if (!vorlage) return std::unexpected(std::move(vorlage.error()));
        auto order = versand_bauen(std::move(*vorlage));
        if (!order) return std::unexpected(std::move(order.error()));
        return eingetragen(*aufrufer.leser, *order);
    }
    auto& verbindung = b.versand ? *b.versand : *b.leser;
    const auto bezeichnung = b.versand ? kWartenVersand : kWartenLeser;
    auto vorlage = im_speicher(verbindung, bezeichnung, [&](store::Store& s) {
        return im_speicher_vorbereiten(s, f, std::move(nachricht), senden);
    });
    if (!vorlage) return std::unexpected(std::move(vorlage.error()));
    auto order = versand_bauen(std::move(*vorlage));
    if (!order) return std::unexpected(std::move(order.error()));
    return im_speicher(verbindung, bezeichnung,
                       [&](store::Store& s) { return eingetragen(s, *order); });
}

AppResult<Eingereiht> einreihen(Betrieb& b, Versandauftrag f, const Aufrufer& aufrufer,
                                bool senden) {
    // A process that may not write its data folder queues nothing: another one holds it, or
    // it is read-only. Its notice says so, and so does every refusal.
    if (const auto satz = store::schreibsperre_text()) return abgewiesen(*satz);
    const std::string marke =
        f.uebernahme ? std::string(core::utf8::trimmen(*f.uebernahme)) : std::string();
    std::vector<MimeAnhang> uebernommen;
    if (!marke.empty()) {
        auto genommen = weiterleitung_anhaenge_nehmen(*uebernahmevorrat(b), marke);
        if (!genommen) return std::unexpected(std::move(genommen.error()));
        uebernommen = std::move(*genommen);
    }
    auto nachricht = nachricht_zusammenstellen(std::move(f.nachricht), std::move(f.anhaenge),
                                               std::move(uebernommen));
    if (!nachricht) return std::unexpected(AppError::ungueltig(std::move(nachricht.error())));

    auto eingereiht = speicher_einreihen(b, f, aufrufer, std::move(*nachricht), senden);
    if (!eingereiht) return eingereiht;
    if (!aufrufer.stand_beim_aufrufer) stand_erhoehen(b);
    if (f.uebernahme) weiterleitung_entfernen(*uebernahmevorrat(b), marke);
    if (senden) {
        versand_vormerken(b, eingereiht->konto, eingereiht->marke);
        postausgang_nachlauf_starten(b, aufrufer.laufzeit, Nachlaufart::versand);
    } else {
        postausgang_nachlauf_starten(b, aufrufer.laufzeit, Nachlaufart::entwurf);
    }
    return eingereiht;
}

}  // namespace

std::expected<AusgehendeNachricht, std::string> nachricht_zusammenstellen(
    AusgehendeNachricht nachricht, std::vector<AnhangEingang> anhaenge,
    std::vector<MimeAnhang> uebernommen) {
    uebernommen.reserve(uebernommen.size() + nachricht.anhaenge.size() + anhaenge.size());
    for (auto& a : nachricht.anhaenge) uebernommen.push_back(std::move(a));
    for (auto& a : anhaenge) {
        auto daten = a.dekodiert ? std::move(a.dekodiert) : base64_dekodieren(a.daten);
        if (!daten) return std::unexpected("Der Anhang „" + a.name + "“ kam unlesbar an.");
        uebernommen.push_back(MimeAnhang{a.name, a.art, std::move(*daten)});
    }
    nachricht.anhaenge = std::move(uebernommen);
    return nachricht;
}

AppResult<Eingereiht> mail_senden(Betrieb& b, Versandauftrag auftrag, const Aufrufer& aufrufer) {
    return einreihen(b, std::move(auftrag), aufrufer, true);
}

AppResult<Eingereiht> entwurf_speichern(Betrieb& b, Versandauftrag auftrag,
                                        const Aufrufer& aufrufer) {
    return einreihen(b, std::move(auftrag), aufrufer, false);
}

}  // namespace kelvo::app
