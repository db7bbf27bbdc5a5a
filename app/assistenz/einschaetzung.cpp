/*
 * Produces the assessment of a mail as a chain of steps that can each end it early: stored result,
 * AI scope of the account, pre-check, then the model. The reader is taken anew for each step and
 * released in between, so none of it is held during the model call. Usage is booked after the call
 * whether or not it succeeded, and a good answer is then stored. The other entry points wrap this
 * chain, one reducing its error to text, the other also counting the running call.
 */
#include "app/assistenz/einschaetzung.hpp"

#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "app/assistenz/ergebnisse.hpp"
#include "app/ki_umfang.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "app/mail/mailkontext.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app {

namespace {

// The purpose under which the token usage is booked, for good and failed calls alike.
constexpr std::string_view kAnlass = "einschaetzung";

AssistDto uebergangen(std::string grund) {
    AssistDto d;
    d.uebergangen = std::move(grund);
    return d;
}

// A stored assessment counts only as a whole object with nothing after it,
// and only when it is one (not a stored skip).
std::optional<AssistDto> gespeichert_deuten(const std::optional<std::string>& inhalt) {
    if (!inhalt) return std::nullopt;
    auto d = core::json::from_json<AssistDto>(*inhalt);
    // A stored skip is passed over, so the pre-check runs again and a mail it no longer holds back
    // can reach the model.
    if (!d || d->uebergangen) return std::nullopt;
    // Set on the returned copy only; the stored JSON keeps the false it was written with.
    d->ausAblage = true;
    return std::move(*d);
}

// What the same question would meet again: the answer itself, or a refusal
// of this very request. Unreachable, 401, 403, 404, 429 and 5xx are the
// endpoint's and pass.
bool liegt_an_der_mail(const agent::AssistFehler& f) {
    const auto* m = std::get_if<agent::ModellFehler>(&f);
    // What is not a ModellFehler is a FormFehler here: the model did answer, but in the wrong
    // shape.
    if (!m) return true;
    if (m->kind == agent::ModellFehler::Kind::Unlesbar) return true;
    return m->kind == agent::ModellFehler::Kind::Fehlermeldung &&
           (m->status == 400 || m->status == 413 || m->status == 422);
}

}  // namespace

std::string_view prioritaet_text(agent::Prioritaet p) {
    static constexpr std::array<std::string_view, 3> texte = {"Hoch", "Mittel", "Niedrig"};
    // The enum's value is the index, so the texts must stay in the order of its declaration, and a
    // further value would need a text of its own here.
    return texte[static_cast<std::size_t>(p)];
}

agent::Verbrauch assistfehler_verbrauch(const agent::AssistFehler& f) {
    if (const auto* form = std::get_if<agent::FormFehler>(&f)) return form->verbrauch;
    // std::get throws if the variant holds something else, so a new kind of error must be handled
    // before this line.
    const auto& m = std::get<agent::ModellFehler>(f);
    return m.kind == agent::ModellFehler::Kind::Unlesbar ? m.verbrauch : agent::Verbrauch{};
}

// The shared pointer is copied, so the counter lives as long as this object even if the Betrieb's
// own pointer is replaced. Without a counter nothing is counted.
KiAnfrageLaeuft::KiAnfrageLaeuft(Betrieb& b) : zaehler_(b.ki_anfragen) {
    if (zaehler_) zaehler_->fetch_add(1);
}

KiAnfrageLaeuft::~KiAnfrageLaeuft() {
    if (zaehler_) zaehler_->fetch_sub(1);
}

std::expected<agent::AssistKontext, std::string> anrede_fuer_schreibhilfe_bestimmen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto) {
    // Comes before the reader, so a missing model is reported without waiting for it. A failed
    // lookup and an empty slot give the same message.
    auto v = ki_verbindung_holen(b);
    if (!v || !*v) return std::unexpected(std::string(kKeinModell));
    // The guard lives until the function returns, so account and mail are read under one hold, and
    // it is gone before the caller asks the model.
    auto leser = sperren_gemessen(*b.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto k = konto_oder_hauptkonto(**leser, konto);
    if (!k) return std::unexpected(k.error().text());
    auto kontext = mailkontext_laden(**leser, *k, id, std::move(*v));
    if (!kontext) return std::unexpected(kontext.error().text());
    kontext->konto = std::move(*k);
    return std::move(*kontext);
}

std::expected<AssistDto, std::string> einschaetzung_holen(Betrieb& b, std::string_view id,
                                                          const std::optional<std::string>& konto,
                                                          bool erzwingen, std::stop_token stopp) {
    auto r = einschaetzung_versuchen(b, id, konto, erzwingen, std::move(stopp));
    if (!r) return std::unexpected(std::move(r.error().text));
    return std::move(*r);
}

std::expected<AssistDto, EinschaetzungFehler> einschaetzung_versuchen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto, bool erzwingen,
    std::stop_token stopp) {
    // Leaves an_der_mail at false: errors of the store and of the preparation are not blamed on
    // the mail.
    const auto fehler = [](std::string text) {
        return std::unexpected(EinschaetzungFehler{std::move(text)});
    };
    // Comes before the scope, so an existing assessment is still shown for a mailbox whose
    // assistant has since been switched off.
    if (!erzwingen) {
        auto inhalt = im_leser(b, [&](store::Store& s) {
            return assistenz_ergebnis_lesen(s, konto, id, kArtEinschaetzung);
        });
        if (!inhalt) return fehler(inhalt.error().text());
        if (auto d = gespeichert_deuten(*inhalt)) return std::move(*d);
    }

    auto umfang = im_leser(b, [&](store::Store& s) -> AppResult<KiUmfang> {
        auto k = konto_oder_hauptkonto(s, konto);
        if (!k) return std::unexpected(std::move(k.error()));
        return ki_umfang_wirksam(s.db(), *k);
    });
    if (!umfang) return fehler(umfang.error().text());
    // Does not look at erzwingen, so off also holds against an explicit request, while the next
    // line gives way to one. Neither of these skips is stored.
    if (*umfang == KiUmfang::Aus) return uebergangen(std::string(kPostfachAbgeschaltet));
    if (*umfang == KiUmfang::Knopf && !erzwingen) return uebergangen(std::string(kNurAufKlick));

    if (!erzwingen) {
        auto grund = im_leser(b, [&](store::Store& s) { return mail_vorpruefen(s, konto, id); });
        if (!grund) return fehler(grund.error().text());
        if (*grund) {
            auto d = uebergangen(std::move(**grund));
            // A skip that cannot be remembered is only asked again next time.
            const auto inhalt = core::json::to_json(d);
            const auto jetzt = core::jetzt_ms();
            (void)im_leser_schreiben(b, [&](store::Store& s) {
                return assistenz_ergebnis_speichern(s, konto, id, kArtEinschaetzung, inhalt,
                                                    kModellVorpruefung, jetzt);
            });
            return d;
        }
    }

    auto kontext = anrede_fuer_schreibhilfe_bestimmen(b, id, konto);
    if (!kontext) return fehler(std::move(kontext.error()));
    // Kept as a string of its own, since booking, answer and stored row need the name after the
    // call.
    const std::string modell(kontext->verbindung->modell());
    auto r = agent::mail_einschaetzen(*kontext->verbindung, *kontext, std::move(stopp));
    if (!r) {
        // A failed call can still have cost tokens: an unreadable answer that reported 7 and 1 is
        // booked with those numbers.
        const auto v = assistfehler_verbrauch(r.error());
        verbrauch_buchen(b, kontext->konto, kAnlass, modell, v.eingabe_token, v.ausgabe_token);
        return std::unexpected(
            EinschaetzungFehler{agent::assistfehler_text(r.error()), liegt_an_der_mail(r.error())});
    }

    AssistDto d;
    d.priority = std::string(prioritaet_text(r->antwort.priority));
    d.bullets = std::move(r->antwort.bullets);
    d.needsReply = r->antwort.needs_reply;
    d.model = modell;
    // Booked before the result is stored, so a failing write does not lose the usage.
    verbrauch_buchen(b, kontext->konto, kAnlass, modell, r->verbrauch.eingabe_token,
                     r->verbrauch.ausgabe_token);
    // Stored beside a sync pass without holding the reader while it writes.
    const auto inhalt = core::json::to_json(d);
    const auto jetzt = core::jetzt_ms();
    // A failed write is logged and no more. The caller still gets the assessment, and the next
    // request computes it again.
    if (auto g = im_leser_schreiben(b,
                                    [&](store::Store& s) {
                                        return assistenz_ergebnis_speichern(
                                            s, konto, id, kArtEinschaetzung, inhalt, modell, jetzt);
                                    });
        !g) {
        const auto zeile =
            fmt::format("Einschaetzung nicht gemerkt ({}): {}", id, g.error().text());
        std::fprintf(stderr, "%s\n", zeile.c_str());
    }
    (void)im_leser_schreiben(b, [&](store::Store& s) {
        // The result is dropped, so a failure here does not cost the caller the finished
        // assessment.
        return anrede_fuer_mail(s, std::optional<std::string_view>(kontext->konto), id, jetzt);
    });
    return d;
}

std::expected<AssistDto, std::string> einschaetzung_auf_wunsch(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto, bool erzwingen) {
    // Must be a named object: a temporary would end with this line and the count would be back
    // down before the call starts.
    const KiAnfrageLaeuft laeuft(b);
    return einschaetzung_holen(b, id, konto, erzwingen);
}

}  // namespace kelvo::app
