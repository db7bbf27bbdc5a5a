// The mail tools over the local store: reading (newest mail, one message, the search, folders,
// a conversation, the outbox, the state of a queued change) and the changes that go through
// the outbox (marks, categories, moves, removal). A change is reported as queued, never done.

#include <string>
#include <utility>
#include <vector>

#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/komposition/mime.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/mailstil.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/mail/suche.hpp"
#include "app/werkzeugruf/aktionsstand.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "core/json.hpp"
#include "core/versuch.hpp"
#include "store/mail/adressen.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

json zeilen_json(const std::vector<MailZeileDto>& zeilen, const std::string& konto) {
    json out = json::array();
    for (const auto& z : zeilen) {
        out.push_back({{"betreff", z.subject},
                       {"gelesen", z.isRead},
                       {"kennung", z.id},
                       {"konto", konto},
                       {"von", z.fromLabel},
                       {"wannMs", z.receivedAt}});
    }
    return out;
}

Werkzeugantwort mail_liste(store::Store& store, const json& a) {
    const std::string ordner = argument_text(a, "ordner");
    std::optional<std::string> konto = konto_getrimmt(a);
    const std::uint32_t grenze = argument_grenze(a, 25);
    std::optional<std::string_view> ordner_wahl;
    if (!ordner.empty()) ordner_wahl = ordner;
    if (!konto && !ordner.empty()) {
        KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_laden(store));
        for (const auto& k : konten) {
            KELVO_VERSUCH(auto liste, konto_ordner_laden(k.adresse, store));
            bool hat = false;
            for (const auto& o : liste) hat = hat || o.id == ordner;
            if (!hat) continue;
            if (konto)
                return meldung(
                    "Diese Ordnerkennung kommt in mehreren Postfächern vor. Bitte das Konto "
                    "angeben.");
            konto = k.adresse;
        }
    }
    if (konto) {
        KELVO_VERSUCH(auto zeilen,
                      neueste_nachrichten_auflisten(store, *konto, ordner_wahl, grenze));
        return json{{"nachrichten", zeilen_json(zeilen, *konto)}};
    }
    KELVO_VERSUCH(auto standard, app::hauptkonto_oder_leer(store));
    KELVO_VERSUCH(auto zeilen, neueste_nachrichten_hauptkonto(store, ordner_wahl, grenze));
    return json{{"nachrichten", zeilen_json(zeilen, standard)}};
}

std::string nicht_im_postfach(std::string_view kennung) {
    return "Diese Nachricht gibt es im gewählten Postfach nicht: " + std::string(kennung);
}

Werkzeugantwort mail_lesen(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    const auto konto_arg = konto_getrimmt(a);
    std::optional<MailDto> mail;
    std::string konto;
    if (konto_arg) {
        KELVO_VERSUCH(auto m, mail_laden(store, *konto_arg, kennung));
        if (!m) return meldung(nicht_im_postfach(kennung));
        mail = std::move(m);
        konto = *konto_arg;
    } else {
        KELVO_VERSUCH(auto standard, app::hauptkonto_oder_leer(store));
        KELVO_VERSUCH(auto m, mail_laden_hauptkonto(store, kennung));
        if (m) {
            mail = std::move(m);
            konto = standard;
        } else {
            KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_laden(store));
            for (const auto& k : konten) {
                if (k.adresse == standard) continue;
                KELVO_VERSUCH(auto fund, mail_laden(store, k.adresse, kennung));
                if (!fund) continue;
                if (mail)
                    return meldung(
                        "Diese Kennung kommt in mehreren Postfächern vor. Bitte das Konto "
                        "angeben.");
                mail = std::move(fund);
                konto = k.adresse;
            }
            if (!mail) return meldung(nicht_im_postfach(kennung));
        }
    }
    json stile = json::array();
    if (store::adresse_normalisieren(mail->zeile.fromEmail)) {
        std::string text;
        for (std::size_t i = 0; i < mail->body.size(); ++i) {
            if (i > 0) text += "\n\n";
            text += mail->body[i];
        }
        KELVO_VERSUCH(auto stil, anrede_bestimmen(store, konto, mail->zeile.fromEmail, text));
        stile.push_back(core::json::to_value(stil));
    }
    json out = core::json::to_value(*mail);
    out["konto"] = konto;
    out["recipientStyles"] = std::move(stile);
    return out;
}

Werkzeugantwort mail_suchen_werkzeug(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto frage, argument_pflichttext(a, "frage"));
    const auto konto = konto_getrimmt(a);
    const std::uint32_t grenze = argument_grenze(a, 20);
    KELVO_VERSUCH(auto ergebnis, mail_suchen(store, frage, konto ? "postfach" : "alles", konto,
                                             std::nullopt, store::SuchFilter{}, grenze, false));
    json treffer = json::array();
    for (const auto& t : ergebnis.treffer) {
        treffer.push_back({{"betreff", t.subject},
                           {"gelesen", t.gelesen},
                           {"kennung", t.id},
                           {"konto", t.konto},
                           {"ordner", t.ordnerName},
                           {"von", t.fromLabel},
                           {"wannMs", t.receivedAt}});
    }
    return json{{"gesamt", ergebnis.gesamt}, {"treffer", std::move(treffer)}};
}

Werkzeugantwort mail_ordner(store::Store& store, const json& a) {
    const std::string konto = argument_text(a, "konto");
    KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_laden(store));
    bool gefunden = konto.empty();
    for (const auto& k : konten) gefunden = gefunden || k.adresse == konto;
    if (!gefunden) return meldung("Dieses Postfach ist nicht in Fenra Kelvo vorhanden: " + konto);
    json ordner = json::array();
    for (const auto& k : konten) {
        if (!konto.empty() && k.adresse != konto) continue;
        KELVO_VERSUCH(auto liste, konto_ordner_laden(k.adresse, store));
        for (const auto& o : liste) {
            ordner.push_back({{"art", o.role},
                              {"kennung", o.id},
                              {"konto", k.adresse},
                              {"name", o.name},
                              {"ungelesen", o.unread}});
        }
    }
    json postfaecher = json::array();
    for (auto& e : arbeitsplatz_konto_eintraege(konten, konto)) postfaecher.push_back(std::move(e));
    return json{{"ordner", std::move(ordner)}, {"postfaecher", std::move(postfaecher)}};
}

Werkzeugantwort mail_gespraech(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    const std::uint32_t grenze = argument_grenze(a, 30);
    const auto konto = konto_ungetrimmt(a);
    KELVO_VERSUCH(auto verlauf, nachrichtenverlauf_laden(store, konto, kennung, grenze));
    json nachrichten = json::array();
    for (const auto& m : verlauf) nachrichten.push_back(core::json::to_value(m));
    return json{{"nachrichten", std::move(nachrichten)}};
}

// `konto` untrimmed, else the main account, else the empty text.
AppResult<std::string> konto_oder_standard_leer(store::Store& store, const json& a) {
    if (auto k = konto_ungetrimmt(a)) return std::move(*k);
    return app::hauptkonto_oder_leer(store);
}

Werkzeugantwort mail_postausgang(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto konto, konto_oder_standard_leer(store, a));
    KELVO_VERSUCH(auto eintraege,
                  outbox_offene_auflisten(store, konto, outbox_auftrag_zusammenfassen));
    json auftraege = json::array();
    for (const auto& e : eintraege) auftraege.push_back(core::json::to_value(e));
    return json{{"auftraege", std::move(auftraege)}};
}

Werkzeugantwort mail_aktionsstand(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto marke, argument_pflichttext(a, "marke"));
    KELVO_VERSUCH(auto konto, konto_oder_standard_leer(store, a));
    KELVO_VERSUCH(auto stand, aktionsstand_lesen(store, konto, marke));
    auto state = stand.find("state");
    auto confirmed = stand.find("confirmed");
    auto new_id = stand.find("newId");
    json out;
    out["bekannt"] = !(state != stand.end() && *state == "unknown");
    out["fertig"] = confirmed != stand.end() && confirmed->is_boolean() && confirmed->get<bool>();
    out["neueKennung"] = new_id != stand.end() ? *new_id : json(nullptr);
    out["receipt"] = std::move(stand);
    return out;
}

// The account a change is queued in; without any: "Postfach fehlt.", nothing queued.
Werkzeugergebnis<std::string> aenderungskonto_pruefen(store::Store& store,
                                                      const std::optional<std::string>& konto) {
    auto k = aenderungskonto(store, konto);
    if (!k) return app_fehler(std::move(k.error()));
    if (k->empty()) return meldung(std::string(kPostfachFehlt));
    return std::move(*k);
}

// A change through the runtime's entry on the store the caller holds under the reader, so the
// flush the command starts follows it here too.
struct Aenderung {
    Betrieb& b;
    Aufrufer aufrufer;
    std::int64_t jetzt_ms;
};

Werkzeugantwort mail_markieren_werkzeug(Aenderung& w, const json& a) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    const auto konto = konto_getrimmt(a);
    json gesetzt = json::array();
    json marken = json::array();
    if (auto g = a.find("gelesen"); g != a.end() && g->is_boolean()) {
        const bool wert = g->get<bool>();
        auto marke = mail_markieren(w.b, w.aufrufer, konto, core::mutation::MarkRead{kennung, wert},
                                    w.jetzt_ms);
        if (!marke) return meldung(std::move(marke.error()));
        marken.push_back(std::move(*marke));
        gesetzt.push_back(wert ? "gelesen" : "ungelesen");
    }
    if (auto m = a.find("markiert"); m != a.end() && m->is_boolean()) {
        const bool wert = m->get<bool>();
        auto marke =
            mail_markieren(w.b, w.aufrufer, konto, core::mutation::Flag{kennung, wert}, w.jetzt_ms);
        if (!marke) {
            if (marken.empty()) return meldung(std::move(marke.error()));
            return json{{"eingereiht", true},
                        {"fehler", std::move(marke.error())},
                        {"hinweis",
                         "Nur ein Teil der Änderungen wurde eingereiht; noch kein bestätigter "
                         "Erfolg."},
                        {"tokens", std::move(marken)}};
        }
        marken.push_back(std::move(*marke));
        gesetzt.push_back(wert ? "markiert" : "nicht markiert");
    }
    if (marken.empty())
        return meldung("Weder „gelesen\" noch „markiert\" genannt — es gäbe nichts zu tun.");
    return json{{"eingereiht", true},
                {"hinweis", "Lokal vorgemerkt; die Serverbestätigung steht noch aus."},
                {"lokalGesetzt", std::move(gesetzt)},
                {"tokens", std::move(marken)}};
}

Werkzeugantwort mail_kategorien(Aenderung& w, const json& a) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    auto kategorien = argument_textliste(a, "kategorien");
    auto marke =
        mail_markieren(w.b, w.aufrufer, konto_ungetrimmt(a),
                       core::mutation::SetCategories{kennung, std::move(kategorien)}, w.jetzt_ms);
    if (!marke) return meldung(std::move(marke.error()));
    return json{{"eingereiht", true}, {"marke", std::move(*marke)}};
}

Werkzeugantwort mail_verschieben_werkzeug(Aenderung& w, store::Store& store, const json& a) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    KELVO_VERSUCH(auto ordner, argument_pflichttext(a, "ordner"));
    KELVO_VERSUCH(auto konto, aenderungskonto_pruefen(store, konto_getrimmt(a)));
    auto marke = mail_verschieben(w.b, w.aufrufer, konto, kennung, ordner, w.jetzt_ms);
    if (!marke) return meldung(std::move(marke.error()));
    return json{{"eingereiht", true},
                {"hinweis",
                 "Zum Verschieben eingereiht, noch nicht vom Anbieter bestätigt. "
                 "mail.aktionsstand zeigt den Ausgang."},
                {"marke", std::move(*marke)},
                {"verschoben", false}};
}

Werkzeugantwort mail_entfernen_werkzeug(Aenderung& w, store::Store& store, const json& a) {
    KELVO_VERSUCH(auto kennung, argument_pflichttext(a, "kennung"));
    const auto konto = konto_ungetrimmt(a);
    KELVO_VERSUCH(auto geprueft, aenderungskonto_pruefen(store, konto));
    (void)geprueft;
    auto marke = mail_entfernen(w.b, w.aufrufer, konto, kennung, w.jetzt_ms);
    if (!marke) return meldung(std::move(marke.error()));
    return json{{"entfernenEingereiht", true}, {"marke", std::move(*marke)}};
}

}  // namespace

Werkzeugantwort mail_liste_eintrag(Betrieb&, const Aufrufer&, store::Store& store, std::string_view,
                                   const json& a, std::int64_t) {
    return mail_liste(store, a);
}

Werkzeugantwort mail_lesen_eintrag(Betrieb&, const Aufrufer&, store::Store& store, std::string_view,
                                   const json& a, std::int64_t) {
    return mail_lesen(store, a);
}

Werkzeugantwort mail_suchen_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                    std::string_view, const json& a, std::int64_t) {
    return mail_suchen_werkzeug(store, a);
}

Werkzeugantwort mail_ordner_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                    std::string_view, const json& a, std::int64_t) {
    return mail_ordner(store, a);
}

Werkzeugantwort mail_gespraech_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                       std::string_view, const json& a, std::int64_t) {
    return mail_gespraech(store, a);
}

Werkzeugantwort mail_postausgang_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                         std::string_view, const json& a, std::int64_t) {
    return mail_postausgang(store, a);
}

Werkzeugantwort mail_aktionsstand_eintrag(Betrieb&, const Aufrufer&, store::Store& store,
                                          std::string_view, const json& a, std::int64_t) {
    return mail_aktionsstand(store, a);
}

Werkzeugantwort mail_markieren_eintrag(Betrieb& b, const Aufrufer& aufrufer, store::Store& store,
                                       std::string_view, const json& a, std::int64_t jetzt_ms) {
    Aenderung w{b, Aufrufer{aufrufer.laufzeit, &store, aufrufer.kern}, jetzt_ms};
    return mail_markieren_werkzeug(w, a);
}

Werkzeugantwort mail_kategorien_eintrag(Betrieb& b, const Aufrufer& aufrufer, store::Store& store,
                                        std::string_view, const json& a, std::int64_t jetzt_ms) {
    Aenderung w{b, Aufrufer{aufrufer.laufzeit, &store, aufrufer.kern}, jetzt_ms};
    return mail_kategorien(w, a);
}

Werkzeugantwort mail_verschieben_eintrag(Betrieb& b, const Aufrufer& aufrufer, store::Store& store,
                                         std::string_view, const json& a, std::int64_t jetzt_ms) {
    Aenderung w{b, Aufrufer{aufrufer.laufzeit, &store, aufrufer.kern}, jetzt_ms};
    return mail_verschieben_werkzeug(w, store, a);
}

Werkzeugantwort mail_entfernen_eintrag(Betrieb& b, const Aufrufer& aufrufer, store::Store& store,
                                       std::string_view, const json& a, std::int64_t jetzt_ms) {
    Aenderung w{b, Aufrufer{aufrufer.laufzeit, &store, aufrufer.kern}, jetzt_ms};
    return mail_entfernen_werkzeug(w, store, a);
}

}  // namespace kelvo::app::werkzeugruf
