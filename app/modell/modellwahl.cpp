/*
 * Keeps the chat model setting in step across the keyring, the meta table, the core and the shared
 * slot and flag. modell_setzen checks the input, picks the key, probes a new connection without
 * holding the core, and hands it to uebernehmen, which commits everything under the core's lock.
 * modell_denkmodus_setzen changes the mode of a stored endpoint without a probe. Token usage is
 * booked separately through the reader.
 */
#include "app/modell/modellwahl.hpp"

#include <cstdio>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "search/embed_queue.hpp"
#include "search/suchindex.hpp"
#include "store/mail/einbettung.hpp"

namespace kelvo::app {

namespace {

constexpr std::uint32_t kProbeBudget = 4000;

// The three keys in one transaction, so a failure leaves the stored setting whole.
std::expected<void, std::string> einstellung_schreiben(store::Store& s,
                                                       const ModellEinstellung& e) {
    // A return before the commit leaves the transaction uncommitted, and the old three values stay
    // in place.
    auto t = store::Transaktion::beginnen(s.db());
    if (!t) return std::unexpected(AppError::store(std::move(t.error())).text());
    if (auto r = modell_einstellung_speichern(s, e); !r)
        return std::unexpected(AppError::store(std::move(r.error())).text());
    if (auto r = t->commit(); !r)
        return std::unexpected(AppError::store(std::move(r.error())).text());
    return {};
}

// The slot and the flag follow the core; a poisoned one is skipped.
void slot_und_flag_setzen(Betrieb& b, const std::shared_ptr<const KiVerbindung>& v) {
    // A null connection is a normal value here: it empties the slot and turns the flag to false.
    // Either pointer may be unset and is then passed over.
    if (b.modell)
        if (auto platz = b.modell->sperren()) **platz = v;
    if (b.modell_bereit)
        if (auto flag = b.modell_bereit->sperren()) **flag = v != nullptr;
}

// What the commit does with the keyring entry: store this key, remove the
// entry (none), or leave it alone (no value).
using Schluesselaenderung = std::optional<std::optional<std::string>>;

// Under the core: keyring, settings, core, slot, flag. A failed step puts
// the keyring entry back and answers its text; nothing else has changed.
std::expected<void, std::string> uebernehmen(Betrieb& b, const auth::Anmeldeablage& ablage,
                                             const ModellEinstellung& e,
                                             const Schluesselaenderung& aenderung,
                                             std::shared_ptr<const KiVerbindung> v) {
    // Held until the return, so whoever takes the core sees the keyring, the settings and the
    // connection either all old or all new.
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));

    // The outer level says whether the keyring was touched, the inner one what it held. An inner
    // none is worth restoring too: it means that there was no entry before.
    std::optional<std::optional<std::string>> vorher;
    if (aenderung) {
        // The old entry must be known before it is overwritten; if it cannot be read, the commit
        // stops while nothing has changed.
        auto alt = modellschluessel_genau_lesen(ablage);
        if (!alt) return std::unexpected(std::move(alt.error()));
        // The old entry is written back even when the write itself failed, so the outcome does not
        // hang on how far it got. The caller gets the first error; a failure of the restoring
        // write is ignored.
        if (auto r = modellschluessel_schreiben(ablage, *aenderung); !r) {
            (void)modellschluessel_schreiben(ablage, *alt);
            return r;
        }
        vorher = std::move(*alt);
    }
    if (auto r = einstellung_schreiben((*kern)->api.haupt.speicher, e); !r) {
        if (vorher) (void)modellschluessel_schreiben(ablage, *vorher);
        return r;
    }
    // The connection in memory comes last, once the settings are committed, so a failure above
    // leaves the running one in use. Core and slot share the same object.
    ki_verbindung_setzen(**kern, v);
    slot_und_flag_setzen(b, v);
    return {};
}

// Whether `url` has the origin of the stored endpoint, read over the reader;
// an empty, unreadable or unparsable stored address is another origin.
bool wie_gespeicherter_ursprung(Betrieb& b, std::string_view url) {
    // Each early false makes modell_setzen probe without the stored key and mark the entry for
    // removal, so in doubt the key is not sent.
    if (!b.leser) return false;
    std::string gespeichert;
    {
        // The lock lasts only for this block; parsing and comparing work on the copied address.
        auto leser = sperren_gemessen(*b.leser, kWartenLeser);
        if (!leser) return false;
        auto e = modell_einstellung_laden(**leser);
        if (!e) return false;
        gespeichert = std::move(e->url);
    }
    // A trailing slash added to the stored address does not change the origin, so the key can be
    // reused for it.
    const auto alt = core::Url::lesen(core::utf8::trimmen(gespeichert));
    const auto neu = core::Url::lesen(url);
    return alt && neu && alt->gleicher_ursprung(*neu);
}

// An endpoint that refuses the request's form answers 400 or 422; anything else is the answer.
bool denkmodus_verweigert(const agent::ModellFehler& fehler) {
    // The status field decides, not the message: a 401 whose text mentions 400 gives false and
    // gets no second try.
    return fehler.kind == agent::ModellFehler::Kind::Fehlermeldung &&
           (fehler.status == 400 || fehler.status == 422);
}

}  // namespace

std::uint32_t token_summe(std::uint32_t a, std::uint32_t b) {
    // One operand is widened before adding, so the sum cannot wrap: 4,294,967,290 + 10 gives
    // 4,294,967,300 in 64 bits and is then capped at 4,294,967,295.
    const std::uint64_t s = std::uint64_t{a} + b;
    return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(s);
}

// The schema asks for a single required string and forbids further fields, so the probe tests
// structured output and not just reachability. The greeting itself is not looked at; success is
// whatever antwort_holen accepts.
std::expected<agent::Verbrauch, agent::ModellFehler> modell_probe(const KiVerbindung& verbindung) {
    const nlohmann::json schema = {
        {"type", "object"},
        {"properties", {{"grus", {{"type", "string"}}}}},
        {"required", nlohmann::json::array({"grus"})},
        {"additionalProperties", false},
    };
    const agent::Anfrage anfrage{"Antworte ausschliesslich mit dem geforderten JSON.",
                                 "Sage hallo.", schema, kProbeBudget};
    auto antwort = verbindung.antwort_holen(anfrage);
    if (antwort) return antwort->verbrauch;
    const auto& f = antwort.error();
    // Such an answer was produced and may have cost tokens although it is useless: 120 in and 30
    // out are reported as 150. The caller still gets the error.
    if (f.kind == agent::ModellFehler::Kind::Unlesbar) {
        const auto summe = token_summe(f.verbrauch.eingabe_token, f.verbrauch.ausgabe_token);
        if (summe > 0)
            std::fprintf(stderr, "Modellprobe gescheitert, kostete aber %u Token\n", summe);
    }
    return std::unexpected(f);
}

// Booking is best effort: each failure returns silently, because the model call it records is
// already over and its result must not suffer.
void modellverbrauch_buchen(Betrieb& b, std::string_view anlass, std::string_view modell,
                            agent::Verbrauch verbrauch) {
    if (!b.leser) return;
    auto leser = sperren_gemessen(*b.leser, kWartenLeser);
    if (!leser) return;
    auto konto = hauptkonto_text(**leser);
    if (!konto || !*konto) return;
    (void)llm_verbrauch_buchen(**leser, **konto, anlass, modell, verbrauch.eingabe_token,
                               verbrauch.ausgabe_token, core::jetzt_ms());
}

std::expected<void, std::string> modell_setzen(Betrieb& b, const auth::Anmeldeablage& ablage,
                                               std::string_view url, std::string_view modell,
                                               const std::optional<std::string>& schluessel) {
    // Trimming comes before the checks, so " qwen3 " is stored as "qwen3", and a name of blanks
    // counts as missing.
    const std::string url_t(core::utf8::trimmen(url));
    const std::string modell_t(core::utf8::trimmen(modell));
    // Switching off: the stored key stays; the next endpoint, whatever its
    // origin, is another origin than the empty one stored now.
    if (url_t.empty()) return uebernehmen(b, ablage, {}, std::nullopt, nullptr);
    if (!url_t.starts_with("http://") && !url_t.starts_with("https://"))
        return std::unexpected(
            std::string("Der Endpunkt muss mit http:// oder https:// beginnen."));
    if (modell_t.empty())
        return std::unexpected(std::string("Es fehlt der Name des Modells — etwa „qwen3-32b“."));

    // The stored key goes only to the origin it was given for.
    std::optional<std::string> key;
    // Ends in one of three states: no value leaves the keyring alone, a value holding none removes
    // the entry, and a value holding a key stores it.
    Schluesselaenderung aenderung;
    // A typed key wins over the stored one; a blank field counts as nothing typed.
    if (schluessel && !core::utf8::ist_leer(*schluessel)) {
        key = std::string(core::utf8::trimmen(*schluessel));
    } else if (wie_gespeicherter_ursprung(b, url_t)) {
        key = modellschluessel_lesen(ablage);
    } else {
        // emplace fills the outer optional with an empty inner one, meaning removal. Assigning
        // nullopt would empty the outer one instead, meaning no change, and the old key would
        // stay.
        aenderung.emplace(std::nullopt);
    }
    // A reused key passes here too and is written again at the commit.
    if (key) aenderung.emplace(key);

    ModellEinstellung e{url_t, modell_t, false};
    auto v = ki_verbindung_bauen(e, key);
    auto probe = modell_probe(*v);
    if (!probe) {
        // Errors other than 400 and 422, such as a 401, end here with nothing stored.
        if (!denkmodus_verweigert(probe.error())) return std::unexpected(probe.error().text());
        e.denken = true;
        // The mode is part of the connection, so switching it takes a new one.
        v = ki_verbindung_bauen(e, key);
        auto zweite = modell_probe(*v);
        if (!zweite)
            return std::unexpected(fmt::format(
                "Der Endpunkt nimmt weder eine Anfrage ohne Denkmodus ({}) noch eine mit ({}).",
                probe.error().text(), zweite.error().text()));
        // Only the accepted second run is booked; the usage returned here replaces the first
        // error.
        probe = *zweite;
    }
    // Booked before the commit, since the tokens are spent even if the commit fails.
    modellverbrauch_buchen(b, "modellprobe", modell_t, *probe);
    return uebernehmen(b, ablage, e, aenderung, std::move(v));
}

std::expected<ModellStandDto, std::string> modell_lesen(Betrieb& b,
                                                        const auth::Anmeldeablage& ablage) {
    auto kern = sperren_einmal(*b.kern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto& api = (*kern)->api;
    auto& s = api.haupt.speicher;
    auto e = modell_einstellung_laden(s);
    if (!e) return std::unexpected(AppError::store(std::move(e.error())).text());

    ModellStandDto d;
    d.url = std::move(e->url);
    d.modell = std::move(e->modell);
    d.denken = e->denken;
    // Only the key's presence goes to the page, not the key.
    d.hatSchluessel = modellschluessel_lesen(ablage).has_value();
    const auto einbett = store::store_get_meta(s, "llm_einbett_modell");
    const auto rueckstand = search::embed_queue_offen(s, api.haupt.einbettrest);
    // A backlog that cannot be counted shows as 0 and does not fail the whole answer.
    d.einbettRueckstand = rueckstand ? *rueckstand : 0;
    d.bereit = (*kern)->modell != nullptr;
    // Without a running embedding the name stays empty and the width 0, even if a name is stored.
    if (api.einbettung) {
        d.einbettModell = einbett && *einbett ? **einbett : std::string();
        d.einbettBreite = search::suchindex_vektorbreite(api.index);
    }
    return d;
}

std::expected<void, std::string> modell_denkmodus_setzen(Betrieb& b,
                                                         const auth::Anmeldeablage& ablage,
                                                         bool denken) {
    // A lock that fails and one that is merely taken both end in the same busy text.
    auto versuch = b.kern->versuchen();
    if (!versuch || !*versuch) return std::unexpected(std::string(kModellAbgleichLaeuft));
    auto& kern = **versuch;
    auto e = modell_einstellung_laden(kern->api.haupt.speicher);
    if (!e) return std::unexpected(AppError::store(std::move(e.error())).text());
    if (core::utf8::ist_leer(e->url)) return std::unexpected(std::string(kKeinEndpunkt));
    e->denken = denken;
    // Stored first, so a failed write leaves the running connection as it was.
    if (auto r = einstellung_schreiben(kern->api.haupt.speicher, *e); !r) return r;
    auto v = ki_verbindung_bauen(*e, modellschluessel_lesen(ablage));
    if (b.modell)
        if (auto platz = b.modell->sperren()) **platz = v;
    // Moved only now, after the slot has taken its share, so both hold the same connection.
    ki_verbindung_setzen(*kern, std::move(v));
    return {};
}

// Locks the flag alone, so it can answer while the core is busy. b.modell_bereit must be set.
std::expected<bool, std::string> has_model(Betrieb& b) {
    auto flag = b.modell_bereit->sperren();
    if (!flag) return std::unexpected(std::string(kKernUnklar));
    return **flag;
}

}  // namespace kelvo::app
