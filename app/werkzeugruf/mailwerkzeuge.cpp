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
#include "app/mail/suche.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/werkzeugruf/aktionsstand.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "core/json.hpp"
#include "core/versuch.hpp"
#include "store/mail/adressen.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;
namespace j = core::json;

// A blank `ordner` means no folder filter. A missing `konto` makes `mail_liste` look for the
// account that has the folder.
struct Listenwahl {
    std::string ordner;
    std::optional<std::string> konto;
    std::uint32_t grenze = 25;
    static constexpr auto json_fields() {
        using A = Listenwahl;
        return j::record("Listenwahl", j::field("ordner", &A::ordner, j::trimmed),
                         j::field("konto", &A::konto, j::trimmed, j::empty_is_none),
                         j::field("grenze", &A::grenze, grenze_1_bis_100))
            .lenient();
    }
};

// One message by its id; `konto` trimmed.
struct Nachrichtwahl {
    std::string kennung;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Nachrichtwahl;
        return j::record("Nachrichtwahl", j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("konto", &A::konto, j::trimmed, j::empty_is_none))
            .lenient();
    }
};

// A missing or unusable `grenze` gives 20 here, where the list uses 25 and the conversation 30;
// 500 becomes 100 in all three.
struct Suchwahl {
    std::string frage;
    std::optional<std::string> konto;
    std::uint32_t grenze = 20;
    static constexpr auto json_fields() {
        using A = Suchwahl;
        return j::record("Suchwahl", j::field("frage", &A::frage, j::trimmed, pflichttext),
                         j::field("konto", &A::konto, j::trimmed, j::empty_is_none),
                         j::field("grenze", &A::grenze, grenze_1_bis_100))
            .lenient();
    }
};

// The account is a plain text and not optional, because empty has a meaning of its own here: all
// mailboxes.
struct Postfachwahl {
    std::string konto;
    static constexpr auto json_fields() {
        return j::record("Postfachwahl", j::field("konto", &Postfachwahl::konto, j::trimmed))
            .lenient();
    }
};

// `konto` is not trimmed, so surrounding blanks stay part of the account, unlike in
// `Nachrichtwahl`.
struct Gespraechswahl {
    std::string kennung;
    std::uint32_t grenze = 30;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Gespraechswahl;
        return j::record("Gespraechswahl",
                         j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("grenze", &A::grenze, grenze_1_bis_100),
                         j::field("konto", &A::konto, j::empty_is_none))
            .lenient();
    }
};

// `marke` is trimmed and must not be blank, while `konto` is taken as written.
struct Stand {
    std::string marke;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Stand;
        return j::record("Stand", j::field("marke", &A::marke, j::trimmed, pflichttext),
                         j::field("konto", &A::konto, j::empty_is_none))
            .lenient();
    }
};

// Each mark has three states: true sets it, false clears it, and a missing field leaves it alone.
// A value of another kind, such as the text "true", counts as missing.
struct Markierung {
    std::string kennung;
    std::optional<std::string> konto;
    std::optional<bool> gelesen;
    std::optional<bool> markiert;
    static constexpr auto json_fields() {
        using A = Markierung;
        return j::record("Markierung", j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("konto", &A::konto, j::trimmed, j::empty_is_none),
                         j::field("gelesen", &A::gelesen), j::field("markiert", &A::markiert))
            .lenient();
    }
};

struct Kategorien {
    std::string kennung;
    // Not a required field: without it the list is empty, and the change is queued with no
    // categories. "a, ,b," gives a and b.
    std::vector<std::string> kategorien;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Kategorien;
        return j::record("Kategorien", j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("kategorien", &A::kategorien, j::trimmed, j::comma_list),
                         j::field("konto", &A::konto, j::empty_is_none))
            .lenient();
    }
};

// With both required fields missing, the message names `kennung`, which is declared first.
struct Verschiebung {
    std::string kennung;
    std::string ordner;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Verschiebung;
        return j::record("Verschiebung", j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("ordner", &A::ordner, j::trimmed, pflichttext),
                         j::field("konto", &A::konto, j::trimmed, j::empty_is_none))
            .lenient();
    }
};

// Removal: `konto` as written.
struct Entfernung {
    std::string kennung;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Entfernung;
        return j::record("Entfernung", j::field("kennung", &A::kennung, j::trimmed, pflichttext),
                         j::field("konto", &A::konto, j::empty_is_none))
            .lenient();
    }
};

// The rows are labelled with the account the caller passes, so it must be the one they were loaded
// from. No rows give an empty array, not null.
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

// Takes one of three ways: the named account, the account found through the folder id, or the main
// account. Finding the folder comes first because folder ids are matched per account.
Werkzeugantwort mail_liste(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Listenwahl>(a));
    const std::string& ordner = wahl.ordner;
    std::optional<std::string> konto = std::move(wahl.konto);
    const std::uint32_t grenze = wahl.grenze;
    // This is a view into `wahl.ordner`, so `wahl` has to live until the queries below are done.
    // Left unset, it means no folder filter.
    std::optional<std::string_view> ordner_wahl;
    if (!ordner.empty()) ordner_wahl = ordner;
    // Looks through the accounts for the one that has this folder. If only the second of three has
    // it, `konto` becomes that one; if two have it, the user is asked to choose. If none has it,
    // `konto` stays unset and the main account is queried with the folder id.
    if (!konto && !ordner.empty()) {
        KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_laden(store));
        for (const auto& k : konten) {
            // A failing folder query for one account ends the whole call, since the search could
            // otherwise miss a second match.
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
    // The address is needed only to label the rows; the query below finds the main account itself.
    KELVO_VERSUCH(auto standard, app::hauptkonto_oder_leer(store));
    KELVO_VERSUCH(auto zeilen, neueste_nachrichten_hauptkonto(store, ordner_wahl, grenze));
    return json{{"nachrichten", zeilen_json(zeilen, standard)}};
}

// Shared by both ways `mail_lesen` can miss, with and without a named account.
std::string nicht_im_postfach(std::string_view kennung) {
    return "Diese Nachricht gibt es im gewählten Postfach nicht: " + std::string(kennung);
}

// Finds the message, then adds its account and the style for its sender. With a named account only
// that one is searched; otherwise the main account comes first, then all others.
Werkzeugantwort mail_lesen(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Nachrichtwahl>(a));
    const std::string& kennung = wahl.kennung;
    const auto& konto_arg = wahl.konto;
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
        // A hit in the main account wins at once. The other accounts are not searched, so the same
        // id elsewhere is not reported as ambiguous.
        if (m) {
            mail = std::move(m);
            konto = standard;
        } else {
            KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_laden(store));
            for (const auto& k : konten) {
                // The main account has just been searched without a hit.
                if (k.adresse == standard) continue;
                KELVO_VERSUCH(auto fund, mail_laden(store, k.adresse, kennung));
                if (!fund) continue;
                // `mail` is still unset when the loop starts, so a value here is an earlier hit in
                // another account. The loop does not stop at the first hit, or a second one would
                // go unnoticed.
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
    // Without a usable sender address the style is not looked up, and `recipientStyles` stays an
    // empty array.
    if (store::adresse_normalisieren(mail->zeile.fromEmail)) {
        std::string text;
        for (std::size_t i = 0; i < mail->body.size(); ++i) {
            // The separator goes between paragraphs only: "A" and "B" become "A", a blank line,
            // "B", with nothing at either end.
            if (i > 0) text += "\n\n";
            text += mail->body[i];
        }
        // A failure here fails the reading as a whole, although the message itself was found.
        KELVO_VERSUCH(auto stil, anrede_bestimmen(store, konto, mail->zeile.fromEmail, text));
        stile.push_back(core::json::to_value(stil));
    }
    json out = core::json::to_value(*mail);
    // Set after the conversion, since the assignment of the converted mail replaces the whole of
    // `out`.
    out["konto"] = konto;
    out["recipientStyles"] = std::move(stile);
    return out;
}

// With an account the search covers that mailbox, without one all of them. The limit applies to
// the search itself; the loop only reshapes what comes back.
Werkzeugantwort mail_suchen_werkzeug(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Suchwahl>(a));
    const auto& konto = wahl.konto;
    KELVO_VERSUCH(auto ergebnis,
                  mail_suchen(store, wahl.frage, konto ? "postfach" : "alles", konto, std::nullopt,
                              store::SuchFilter{}, wahl.grenze, false));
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
    // `gesamt` is the figure reported by the search, not a count of the entries in `treffer`.
    return json{{"gesamt", ergebnis.gesamt}, {"treffer", std::move(treffer)}};
}

// Checks the account against the known ones before loading any folders, so an unknown account gets
// a message and not an empty list. The comparison is exact, including upper and lower case.
Werkzeugantwort mail_ordner(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Postfachwahl>(a));
    const std::string& konto = wahl.konto;
    KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_laden(store));
    // An empty account counts as found from the start. With no accounts set up at all, such a call
    // therefore answers two empty lists.
    bool gefunden = konto.empty();
    for (const auto& k : konten) gefunden = gefunden || k.adresse == konto;
    if (!gefunden) return meldung("Dieses Postfach ist nicht in Fenra Kelvo vorhanden: " + konto);
    json ordner = json::array();
    for (const auto& k : konten) {
        // The folder list is flat across accounts, which is why each entry carries its own
        // `konto`.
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
    // Gets all accounts plus the chosen one, not a filtered list as the folder loop above applies.
    for (auto& e : arbeitsplatz_konto_eintraege(konten, konto)) postfaecher.push_back(std::move(e));
    return json{{"ordner", std::move(ordner)}, {"postfaecher", std::move(postfaecher)}};
}

// An account that was not given is passed on as none; no main account is filled in here, unlike in
// the outbox tools.
Werkzeugantwort mail_gespraech(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Gespraechswahl>(a));
    KELVO_VERSUCH(auto verlauf,
                  nachrichtenverlauf_laden(store, wahl.konto, wahl.kennung, wahl.grenze));
    json nachrichten = json::array();
    for (const auto& m : verlauf) nachrichten.push_back(core::json::to_value(m));
    return json{{"nachrichten", std::move(nachrichten)}};
}

// `konto` as written, else the main account, else the empty text.
AppResult<std::string> konto_oder_standard_leer(store::Store& store,
                                                std::optional<std::string> konto) {
    // Only a missing account falls back to the main one. The reading records turn an empty text
    // into none beforehand, but a text of blanks is kept and used as the account.
    if (konto) return std::move(*konto);
    return app::hauptkonto_oder_leer(store);
}

// Lists open orders of a single account. Without a main account to fall back on, the query runs
// with the empty text and is not refused.
Werkzeugantwort mail_postausgang(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kontowahl>(a));
    KELVO_VERSUCH(auto konto, konto_oder_standard_leer(store, std::move(wahl.konto)));
    KELVO_VERSUCH(auto eintraege,
                  outbox_offene_auflisten(store, konto, outbox_auftrag_zusammenfassen));
    json auftraege = json::array();
    for (const auto& e : eintraege) auftraege.push_back(core::json::to_value(e));
    return json{{"auftraege", std::move(auftraege)}};
}

// Condenses the full state into three quick answers and adds the state itself as `receipt`. A
// token without a row is a normal answer, not an error.
Werkzeugantwort mail_aktionsstand(store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Stand>(a));
    KELVO_VERSUCH(auto konto, konto_oder_standard_leer(store, std::move(wahl.konto)));
    KELVO_VERSUCH(auto stand, aktionsstand_lesen(store, konto, wahl.marke));
    auto state = stand.find("state");
    auto confirmed = stand.find("confirmed");
    auto new_id = stand.find("newId");
    json out;
    // For a token without a row the state holds just `confirmed` and `state`, so this gives
    // `bekannt` false, `fertig` false and `neueKennung` null. A queued order gives true, false and
    // null while it has no new id.
    out["bekannt"] = !(state != stand.end() && *state == "unknown");
    out["fertig"] = confirmed != stand.end() && confirmed->is_boolean() && confirmed->get<bool>();
    out["neueKennung"] = new_id != stand.end() ? *new_id : json(nullptr);
    // Must come last: the three iterators above point into `stand`, and the move takes its content
    // away.
    out["receipt"] = std::move(stand);
    return out;
}

// The account a change is queued in; without any: "Postfach fehlt.", nothing queued.
Werkzeugergebnis<std::string> aenderungskonto_pruefen(store::Store& store,
                                                      const std::optional<std::string>& konto) {
    auto k = aenderungskonto(store, konto);
    if (!k) return app_fehler(std::move(k.error()));
    // A failed lookup and an empty result are kept apart: the first passes on the store's error,
    // the second becomes a message to the user.
    if (k->empty()) return meldung(std::string(kPostfachFehlt));
    return std::move(*k);
}

// A change through the runtime's entry on the store the caller holds under the reader, so the
// flush the command starts follows it here too.
struct Aenderung {
    // Held by reference, and `aufrufer` carries a pointer to the store, so this must not outlive
    // the tool call it was built for.
    Betrieb& b;
    Aufrufer aufrufer;
    std::int64_t jetzt_ms;
};

// Queues up to two separate orders, read state first, then the flag, each with its own token. They
// are not one transaction: the first can be queued while the second fails.
Werkzeugantwort mail_markieren_werkzeug(Aenderung& w, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Markierung>(a));
    const std::string& kennung = wahl.kennung;
    const auto& konto = wahl.konto;
    json gesetzt = json::array();
    json marken = json::array();
    if (wahl.gelesen) {
        const bool wert = *wahl.gelesen;
        auto marke = mail_markieren(w.b, w.aufrufer, konto, core::mutation::MarkRead{kennung, wert},
                                    w.jetzt_ms);
        // Nothing has been queued at this point, so a plain error tells the whole story.
        if (!marke) return app_fehler(std::move(marke.error()));
        marken.push_back(std::move(*marke));
        gesetzt.push_back(wert ? "gelesen" : "ungelesen");
    }
    if (wahl.markiert) {
        const bool wert = *wahl.markiert;
        auto marke =
            mail_markieren(w.b, w.aufrufer, konto, core::mutation::Flag{kennung, wert}, w.jetzt_ms);
        if (!marke) {
            // Without a token the flag was the only change, or the first one attempted, and the
            // error stands alone. Otherwise the read state is already queued, and a bare error
            // would hide that: the answer keeps `eingereiht` true, adds the error text and hands
            // out the one token.
            if (marken.empty()) return app_fehler(std::move(marke.error()));
            return json{{"eingereiht", true},
                        {"fehler", marke.error().text()},
                        {"hinweis",
                         "Nur ein Teil der Änderungen wurde eingereiht; noch kein bestätigter "
                         "Erfolg."},
                        {"tokens", std::move(marken)}};
        }
        marken.push_back(std::move(*marke));
        gesetzt.push_back(wert ? "markiert" : "nicht markiert");
    }
    // Failed orders have returned above, so no token here means that neither field was given.
    if (marken.empty())
        return meldung("Weder „gelesen“ noch „markiert“ genannt — es gäbe nichts zu tun.");
    // `tokens` and `lokalGesetzt` run in parallel: with `gelesen` true and `markiert` false they
    // hold two tokens and "gelesen", "nicht markiert".
    return json{{"eingereiht", true},
                {"hinweis", "Lokal vorgemerkt; die Serverbestätigung steht noch aus."},
                {"lokalGesetzt", std::move(gesetzt)},
                {"tokens", std::move(marken)}};
}

// Uses the same runtime entry as the marks, with the category list as a single change and so a
// single token. The account goes on as given, without the check that moving and removing make
// first.
Werkzeugantwort mail_kategorien(Aenderung& w, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Kategorien>(a));
    auto marke = mail_markieren(
        w.b, w.aufrufer, wahl.konto,
        core::mutation::SetCategories{wahl.kennung, std::move(wahl.kategorien)}, w.jetzt_ms);
    if (!marke) return app_fehler(std::move(marke.error()));
    return json{{"eingereiht", true}, {"marke", std::move(*marke)}};
}

Werkzeugantwort mail_verschieben_werkzeug(Aenderung& w, store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Verschiebung>(a));
    // The checked account replaces the optional one from here on, so the move is queued in exactly
    // the account that was checked.
    KELVO_VERSUCH(auto konto, aenderungskonto_pruefen(store, wahl.konto));
    auto marke = mail_verschieben(w.b, w.aufrufer, konto, wahl.kennung, wahl.ordner, w.jetzt_ms);
    if (!marke) return app_fehler(std::move(marke.error()));
    // `verschoben` is fixed to false because success here means only that the order was queued;
    // the outcome is asked for later with `marke`.
    return json{{"eingereiht", true},
                {"hinweis",
                 "Zum Verschieben eingereiht, noch nicht vom Anbieter bestätigt. "
                 "mail.aktionsstand zeigt den Ausgang."},
                {"marke", std::move(*marke)},
                {"verschoben", false}};
}

Werkzeugantwort mail_entfernen_werkzeug(Aenderung& w, store::Store& store, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Entfernung>(a));
    // The check is there to stop the call with "Postfach fehlt." before anything is queued. Its
    // result is not used further: `mail_entfernen` gets the account as the call gave it and may
    // get none.
    KELVO_VERSUCH(auto geprueft, aenderungskonto_pruefen(store, wahl.konto));
    (void)geprueft;
    auto marke = mail_entfernen(w.b, w.aufrufer, wahl.konto, wahl.kennung, w.jetzt_ms);
    if (!marke) return app_fehler(std::move(marke.error()));
    // The key differs from the `eingereiht` of the other changes, so a caller cannot test one key
    // for all of them.
    return json{{"entfernenEingereiht", true}, {"marke", std::move(*marke)}};
}

}  // namespace

// The reading entries drop the runtime, the caller, the tool name and the time, and pass on only
// store and arguments. The unused parameters stay because all entries share one signature.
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
    // The caller is rebuilt and not passed through, so that its store is the one handed to this
    // entry; `laufzeit` and `kern` are taken over unchanged.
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
    // The store goes in twice: directly for the account check, and inside `w` for queueing the
    // move. Both are the same object.
    return mail_verschieben_werkzeug(w, store, a);
}

Werkzeugantwort mail_entfernen_eintrag(Betrieb& b, const Aufrufer& aufrufer, store::Store& store,
                                       std::string_view, const json& a, std::int64_t jetzt_ms) {
    Aenderung w{b, Aufrufer{aufrufer.laufzeit, &store, aufrufer.kern}, jetzt_ms};
    // As with the move, the account check reads from the same store the removal is then queued
    // through.
    return mail_entfernen_werkzeug(w, store, a);
}

}  // namespace kelvo::app::werkzeugruf
