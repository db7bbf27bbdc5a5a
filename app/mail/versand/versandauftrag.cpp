#include "app/mail/versand/versandauftrag.hpp"

#include <utility>

#include "app/komposition/base64.hpp"
#include "app/komposition/signatur_einfuegen.hpp"
#include "app/komposition/signatur_wahl.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "app/mail/versand/versand_intern.hpp"
#include "core/utf8.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "core/zeit/zeit.hpp"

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

// What the store gives under the reader: the account, the body, the thread
// lines, the sender and the limits.
AppResult<Einreihung> im_speicher_vorbereiten(store::Store& s, const Versandauftrag& f,
                                              AusgehendeNachricht& nachricht, bool senden) {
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
    return einreihung_vorbereiten(s, *konto, nachricht, f.jetzt_ms.value_or(core::jetzt_ms()),
                                  senden);
}

// The order built and written. With the reader at hand (a co-worker's
// tool holds it) everything runs under it; otherwise the reader is held only
// for the reads, the message of perhaps many megabytes is built without a
// lock, and the write goes through the connection for background work, so a
// list or a read of the window never waits for it.
AppResult<Einreihung> im_speicher_einreihen(Betrieb& b, const Versandauftrag& f,
                                            AusgehendeNachricht& nachricht, bool senden,
                                            store::Store* leser) {
    AppResult<Einreihung> e;
    if (leser) {
        e = im_speicher_vorbereiten(*leser, f, nachricht, senden);
    } else {
        auto l = sperren_gemessen(*b.leser, kWartenLeser);
        if (!l) return std::unexpected(AppError::ungueltig(std::move(l.error())));
        e = im_speicher_vorbereiten(**l, f, nachricht, senden);
    }
    if (!e) return e;
    if (auto gebaut = einreihung_bauen(*e, nachricht); !gebaut)
        return std::unexpected(std::move(gebaut.error()));
    AppResult<std::string> token;
    if (leser) {
        token = einreihung_schreiben(*leser, *e);
    } else {
        auto& griff = b.speicher ? *b.speicher : *b.leser;
        auto s = sperren_gemessen(griff, kWartenLeser);
        if (!s) return std::unexpected(AppError::ungueltig(std::move(s.error())));
        token = einreihung_schreiben(**s, *e);
    }
    if (!token) return std::unexpected(std::move(token.error()));
    return e;
}

AppResult<Eingereiht> einreihen(Betrieb& b, Versandauftrag f, const Aufrufer& aufrufer,
                                bool senden) {
    const std::string marke =
        f.uebernahme ? std::string(core::utf8::trimmen(*f.uebernahme)) : std::string();
    std::vector<MimeAnhang> uebernommen;
    if (!marke.empty()) {
        auto genommen = weiterleitung_anhaenge_nehmen(*uebernahmevorrat(b), marke);
        if (!genommen) return std::unexpected(std::move(genommen.error()));
        uebernommen = std::move(*genommen);
    }
    auto nachricht =
        nachricht_zusammenstellen(std::move(f.nachricht), std::move(f.anhaenge), std::move(uebernommen));
    if (!nachricht) return std::unexpected(AppError::ungueltig(std::move(nachricht.error())));

    auto einreihung = im_speicher_einreihen(b, f, *nachricht, senden, aufrufer.leser);
    if (!einreihung) return std::unexpected(std::move(einreihung.error()));
    auto eingereiht =
        AppResult<Eingereiht>(Eingereiht{std::move(einreihung->konto), std::move(einreihung->token)});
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
