/*
 * Turns a composed mail into an outbox order, for sending or as a draft, in three steps that hand
 * one value on. versand_vorbereiten checks the addresses, reads the sender name and size limit
 * from the store and forms the token. versand_bauen takes no store: it renders the MIME text and
 * packs it with the token into a JSON payload. versand_eintragen queues that payload in one
 * transaction and answers the token once the commit has succeeded. The two functions at the end
 * chain these steps, and errors come back as values.
 */
#include "app/mail/versand/versand_intern.hpp"

#include <unistd.h>

#include <charconv>

#include <fmt/format.h>

#include "app/komposition/klartext.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "core/backend.hpp"
#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"
#include "store/mail/adressen.hpp"
#include "store/mail/outbox.hpp"
#include "store/sqlite.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app {

namespace {

// Atomic because tokens may be formed on several threads: each fetch_add hands out a different
// number.
std::atomic<std::uint64_t> marken_zaehler{0};

// Answers the first bad address in list order, so the error can quote it; an empty list passes.
std::optional<std::string> erste_ungueltige(const std::vector<std::string>& adressen) {
    for (const auto& a : adressen)
        if (core::empfaengeradresse_ungueltig(a)) return a;
    return std::nullopt;
}

// Each non-empty address, as "Name <address>" where its text names one.
std::vector<std::string> mit_namen(const std::vector<std::string>& texte) {
    std::vector<std::string> aus;
    aus.reserve(texte.size());
    for (const auto& text : texte) {
        auto a = core::adresse_aus_text(text);
        if (!a) continue;
        aus.push_back(a->name ? *a->name + " <" + a->email + ">" : std::move(a->email));
    }
    return aus;
}

}  // namespace

// The counter separates two tokens of the same millisecond, the pid those of two processes whose
// counters both began at 0: prefix "kp" at 5000 ms in process 42 gives "kp-5000-42-0", then
// "kp-5000-42-1".
std::string versand_marke_bilden(std::string_view praefix, std::int64_t jetzt_ms) {
    return fmt::format("{}-{}-{}-{}", praefix, jetzt_ms, static_cast<long>(::getpid()),
                       marken_zaehler.fetch_add(1));
}

// A draft may lack a To address and gets neither size limit nor recipient list, but its addresses
// are validated like those of a send. The message comes by value so that body and attachments can
// be moved on.
AppResult<Versandvorlage> versand_vorbereiten(store::Store& store, std::string_view konto,
                                              AusgehendeNachricht nachricht, std::int64_t jetzt_ms,
                                              bool senden) {
    if (konto.empty())
        return std::unexpected(
            AppError::ablage("Ohne verbundenes Postfach gibt es keinen Absender."));
    Versandvorlage v;
    v.konto = std::string(konto);
    v.jetzt_ms = jetzt_ms;
    v.senden = senden;
    MimeNachricht& mime = v.mime;
    mime.bcc = core::adressliste_aus_texten(nachricht.bcc);
    {
        // Bare addresses, needed just for the checks; the named forms are set after them.
        const auto an = core::adressliste_aus_texten(nachricht.an);
        const auto cc = core::adressliste_aus_texten(nachricht.cc);
        if (senden && an.empty())
            return std::unexpected(AppError::ablage("Es fehlt ein Empfänger."));
        for (const auto* liste :
             std::array<const std::vector<std::string>*, 3>{&an, &cc, &mime.bcc})
            if (auto falsch = erste_ungueltige(*liste))
                return std::unexpected(
                    AppError::ablage("„" + *falsch + "“ ist keine E-Mail-Adresse."));
    }
    // To and Cc keep the names the recipient chips show; Bcc never reaches
    // another reader, so it stays bare.
    mime.an = mit_namen(nachricht.an);
    mime.cc = mit_namen(nachricht.cc);
    auto name = absendername_lesen(store, konto);
    if (!name) return std::unexpected(std::move(name.error()));
    if (senden) {
        auto grenze =
            store::store_get_account_setting(store, konto, store::POSTAUSGANG_GROESSTE_NACHRICHT);
        if (!grenze) return std::unexpected(AppError::store(std::move(grenze.error())));
        std::uint64_t g = 0;
        // A missing, unparsable, overflowing or zero setting leaves groesste empty, and
        // versand_bauen then skips its size check.
        if (*grenze &&
            std::from_chars((*grenze)->data(), (*grenze)->data() + (*grenze)->size(), g).ec ==
                std::errc{} &&
            g > 0)
            v.groesste = g;
        // Recipients for the count in versand_eintragen, in To, Cc, Bcc order; a text that yields
        // no address is skipped.
        for (const auto* liste : {&nachricht.an, &nachricht.cc, &nachricht.bcc})
            for (const auto& text : *liste)
                if (auto a = core::adresse_aus_text(text)) v.empfaenger.push_back(std::move(*a));
    }

    v.token = versand_marke_bilden(senden ? kVersandPraefix : kEntwurfPraefix, jetzt_ms);
    // *name is itself optional: an account without a sender name writes its bare address.
    mime.von = *name ? **name + " <" + std::string(konto) + ">" : std::string(konto);
    mime.betreff = std::move(nachricht.betreff);
    // The plain text must be derived before the next line moves the HTML away.
    mime.text = mailtext_aus_html(nachricht.html);
    mime.html = std::move(nachricht.html);
    mime.anhaenge = std::move(nachricht.anhaenge);
    mime.antwort = std::move(nachricht.antwort);
    return v;
}

AppResult<Versandorder> versand_bauen(Versandvorlage v) {
    std::vector<std::uint8_t> bytes;
    {
        const std::string roh = mime_build_mixed(v.mime, v.jetzt_ms, v.token);
        // The limit applies to the finished MIME text, where encoded attachments take more room
        // than their files. With a limit of 1000, 1000 bytes pass and 1001 are refused.
        if (v.groesste && roh.size() > *v.groesste)
            return std::unexpected(
                AppError::ungueltig(core::BackendError::zu_gross(roh.size(), *v.groesste).text()));
        bytes.assign(roh.begin(), roh.end());
    }
    // The composed mail and its MIME text go before the payload is written: a large mail was
    // held in five forms at once.
    v.mime = {};
    // The token is copied here because the order below still needs it; just one branch runs, so
    // bytes is moved once.
    const core::Mutation mutation =
        v.senden ? core::Mutation(core::mutation::Send{v.token, std::move(bytes)})
                 : core::Mutation(core::mutation::SaveDraft{v.token, std::move(bytes)});
    return Versandorder{std::move(v.konto), std::move(v.token), sync::mutation_als_json(mutation),
                        std::move(v.empfaenger), v.jetzt_ms};
}

AppResult<std::string> versand_eintragen(store::Store& store, const Versandorder& order) {
    // Queue and count together: a counted mail that is not queued, or a
    // queued one answered as failed (and sent twice on retry), cannot happen.
    // The commit is on the device before the command answers: after a power
    // loss the user's mail must not be gone without a word.
    auto t = store::Transaktion::beginnen(store.db(), store::Transaktion::Art::Immediate,
                                          store::Transaktion::Sicherung::Voll);
    if (!t) return std::unexpected(AppError::store(std::move(t.error())));
    auto eingereiht =
        store::store_enqueue_outbox(store, order.token, order.konto, order.payload, order.jetzt_ms);
    if (!eingereiht) {
        t->rollback();
        return std::unexpected(AppError::store(std::move(eingereiht.error())));
    }
    // A draft carries no recipients, so it is queued without being counted.
    if (!order.empfaenger.empty()) {
        if (auto gezaehlt =
                store::store_record_gesendet_an(store, order.empfaenger, order.jetzt_ms);
            !gezaehlt) {
            t->rollback();
            return std::unexpected(AppError::store(std::move(gezaehlt.error())));
        }
    }
    // A failed commit is answered as an error, so the caller never gets a token for it.
    if (auto c = t->commit(); !c) return std::unexpected(AppError::store(std::move(c.error())));
    return order.token;
}

// The caller's message is copied and stays usable. An error in preparing or building returns
// before anything is queued.
AppResult<std::string> nachricht_einreihen(store::Store& store, std::string_view konto,
                                           const AusgehendeNachricht& nachricht,
                                           std::int64_t jetzt_ms, bool senden) {
    auto vorlage = versand_vorbereiten(store, konto, nachricht, jetzt_ms, senden);
    if (!vorlage) return std::unexpected(std::move(vorlage.error()));
    auto order = versand_bauen(std::move(*vorlage));
    if (!order) return std::unexpected(std::move(order.error()));
    return versand_eintragen(store, *order);
}

AppResult<std::string> nachricht_im_konto_einreihen(store::Store& store,
                                                    const std::optional<std::string>& konto,
                                                    const AusgehendeNachricht& nachricht,
                                                    std::int64_t jetzt_ms, bool senden) {
    // The account is settled first; if that fails, the message is not looked at.
    auto account = konto_getrimmt_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    return nachricht_einreihen(store, *account, nachricht, jetzt_ms, senden);
}

}  // namespace kelvo::app
