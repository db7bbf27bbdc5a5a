/*
 * Connects the mail commands to the operations in app. Most of them run one operation inside
 * im_leser, which supplies the store and carries the result or error back; forwarding and the
 * outbox view take the whole state instead. messages_page differs by answering in pieces, and
 * message by starting background work after its answer is read. mailbefehle_eintragen gives the
 * functions their names and argument order and also enters the mailbox and spam filter commands.
 */
#include "shell/mail/mailbefehle.hpp"

#include <utility>

#include "app/komposition/mime.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/antwort_suche.hpp"
#include "app/mail/entwurf_vermerk.hpp"
#include "app/mail/kategorie_farben.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/nachholen.hpp"
#include "app/mail/ordner/favoriten.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/mail/versand/weiterleitung.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::shell {

namespace {

// `messages` asks for the largest page the store gives.
constexpr std::uint32_t kListeMax = app::seite_max;

}  // namespace

// Without konto the folders of the main account are loaded; a given konto goes on as it is.
app::AppResult<std::vector<app::OrdnerDto>> folders(Zustand<AppState> state,
                                                    std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return konto ? app::konto_ordner_laden(*konto, s) : app::hauptkonto_ordner_laden(s);
    });
}

// The account is settled first, and if that fails the error is returned before any message is
// read. A missing folder is passed on unchanged.
app::AppResult<std::vector<app::MailZeileDto>> messages(Zustand<AppState> state,
                                                        std::optional<std::string> konto,
                                                        std::optional<std::string> folder) {
    return app::im_leser(*state,
                         [&](store::Store& s) -> app::AppResult<std::vector<app::MailZeileDto>> {
                             auto k = app::konto_oder_hauptkonto(s, konto);
                             if (!k) return std::unexpected(std::move(k.error()));
                             return app::neueste_nachrichten_auflisten(s, *k, folder, kListeMax);
                         });
}

namespace {

// Completes the JSON that messages_page opens. A total of 42 adds ],"total":42} to the text, so it
// may be called once per answer and only after the last row.
void seite_schliessen(std::string& aus, std::uint64_t total) {
    aus += "],\"total\":";
    aus += std::to_string(total);
    aus += '}';
}

}  // namespace

// The rows are written as the reader reads them, piece by piece: no piece's rows are held.
app::AppResult<platform::Stueckantwort> messages_page(Zustand<AppState> state,
                                                      std::optional<std::string> account,
                                                      std::optional<std::string> folder,
                                                      std::uint32_t offset, std::uint32_t limit) {
    // Shared ownership lets the reader outlive this call, since the closure for the remaining
    // pieces goes on using its position.
    auto leser = std::make_shared<app::Seitenleser>(std::move(account), std::move(folder), offset,
                                                    limit, state->nebenleser);
    platform::Stueckantwort antwort;
    antwort.anfang = "{\"messages\":[";
    // The first piece is read before anything is answered, so a failure here is still an ordinary
    // error and not a text broken off halfway.
    auto erstes = app::im_leser(
        *state, [&](store::Store& s) { return leser->naechstes_schreiben(s, antwort.anfang); });
    if (!erstes) return std::unexpected(std::move(erstes.error()));
    // A page that fits into one piece is closed at once and gets no rest function. With no rows
    // and a total of 0 the whole answer is {"messages":[],"total":0}.
    if (leser->fertig()) {
        seite_schliessen(antwort.anfang, leser->total());
        return antwort;
    }
    // The closure holds a plain pointer to the state, so the state has to live until the last
    // piece has been fetched.
    antwort.rest =
        [zustand = &*state,
         leser = std::move(leser)]() -> std::expected<std::optional<std::string>, std::string> {
        // nullopt ends the sequence. The call before it has already written the closing part, so
        // nothing may follow.
        if (leser->fertig()) return std::nullopt;
        std::string aus;
        // The wait comes before im_leser, so it is not spent inside the reader.
        leser->vorbau_abwarten();
        auto zeilen = app::im_leser(
            *zustand, [&](store::Store& s) { return leser->naechstes_schreiben(s, aus); });
        // From the second piece on errors travel as text, so the error is turned into its JSON
        // form here.
        if (!zeilen) return std::unexpected(dispatch_detail::fehler_json(zeilen.error()));
        // Only the piece that finishes the page gets the closing part; earlier ones end after
        // their rows.
        if (leser->fertig()) seite_schliessen(aus, leser->total());
        return aus;
    };
    return antwort;
}

// Returns three outcomes: an error, an empty optional when no mail was loaded, or the mail.
app::AppResult<std::optional<app::MailDto>> message(Zustand<AppState> state, App app,
                                                    std::string id,
                                                    std::optional<std::string> konto) {
    // Kept outside the callback because the background work needs the settled account, which konto
    // does not name when the main account is meant.
    std::string account;
    auto mail =
        app::im_leser(*state, [&](store::Store& s) -> app::AppResult<std::optional<app::MailDto>> {
            auto k = app::konto_oder_hauptkonto(s, konto);
            if (!k) return std::unexpected(std::move(k.error()));
            account = *k;
            return app::mail_laden(s, *k, id);
        });
    // The answer never waits for what the stored copy lacks.
    if (mail && *mail) app::nachholung_starten(*state, app.laufzeit, std::move(account), **mail);
    // The answer is the stored copy as it was read.
    return mail;
}

// The optional konto goes down unresolved, unlike in message, so the search decides what a missing
// account means.
app::AppResult<app::AntwortSucheDto> antwort_suchen(Zustand<AppState> state, std::string id,
                                                    std::optional<std::string> konto) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::antwort_im_bestand_suchen(s, konto, id); });
}

// Needs the runtime as well as the state, and so does the retry below, while asking for the
// status, discarding and releasing manage with the state alone.
app::AppResult<app::WeiterleitungStandDto> weiterleitung_vorbereiten(
    Zustand<AppState> state, App app, std::string id, std::optional<std::string> konto) {
    return app::weiterleitung_vorbereiten(*state, app.laufzeit, std::move(konto), id);
}

// Everything after the preparation is addressed by marke, so the caller has to keep it for the
// later calls.
app::AppResult<app::WeiterleitungStandDto> weiterleitung_stand(Zustand<AppState> state,
                                                               std::string marke) {
    return app::weiterleitung_stand(*state, marke);
}

app::AppResult<app::WeiterleitungStandDto> weiterleitung_erneut(Zustand<AppState> state, App app,
                                                                std::string marke) {
    return app::weiterleitung_erneut(*state, app.laufzeit, marke);
}

// Names one attachment within the forwarding, not the forwarding as a whole.
app::AppResult<app::WeiterleitungStandDto> weiterleitung_verwerfen(Zustand<AppState> state,
                                                                   std::string marke,
                                                                   std::string anhang) {
    return app::weiterleitung_verwerfen(*state, marke, anhang);
}

// Has no result, so the caller learns nothing about a mark that is not known.
void weiterleitung_freigeben(Zustand<AppState> state, std::string marke) {
    app::weiterleitung_freigeben(*state, marke);
}

// The function that sums up a single order is passed in, so the view itself does not fix how an
// order is described.
app::AppResult<std::vector<app::PostausgangDto>> postausgang(Zustand<AppState> state) {
    return app::postausgang_zeigen(*state, &app::outbox_auftrag_zusammenfassen);
}

app::AppResult<void> postausgang_verwerfen(Zustand<AppState> state, std::string marke,
                                           std::optional<bool> trotzdem) {
    // `trotzdem`: the user confirmed that a mail whose outcome is in doubt may have gone out.
    auto r = app::im_leser(*state, [&](store::Store& s) {
        // A missing trotzdem counts as false, so the forced discard runs only on an explicit true.
        return trotzdem.value_or(false) ? app::outbox_auftrag_trotzdem_verwerfen(s, marke)
                                        : app::outbox_eintrag_aendern(s, marke, false);
    });
    // The value of a successful change is dropped, because the command promises only success or an
    // error.
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

app::AppResult<std::vector<app::KategorieFarbeDto>> kategorie_farben(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::kategorie_farben_laden(s); });
}

app::AppResult<void> kategorie_farbe_setzen(Zustand<AppState> state, std::string name,
                                            std::string farbe) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::kategorie_farbe_schreiben(s, name, farbe); });
}

app::AppResult<void> kategorie_vergessen(Zustand<AppState> state, std::string name) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::kategorie_farbe_entfernen(s, name); });
}

// Sets the given value instead of switching it over, so a repeated call does not undo the first.
app::AppResult<void> folder_favorit(Zustand<AppState> state, std::string folder, bool favorit,
                                    std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::ordner_favorit_setzen(s, konto, folder, favorit);
    });
}

// Takes the identifiers in the wanted order as one list, so a new order is stored by a single
// call.
app::AppResult<void> folder_reihenfolge(Zustand<AppState> state,
                                        std::vector<std::string> kennungen) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::ordner_reihenfolge_setzen(s, kennungen); });
}

app::AppResult<std::vector<std::string>> favoriten_reihe(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::favoriten_reihe_lesen(s); });
}

// Writes the list that favoriten_reihe reads back; both use the reader store.
app::AppResult<void> favoriten_reihe_setzen(Zustand<AppState> state,
                                            std::vector<std::string> reihe) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::favoriten_reihe_schreiben(s, reihe); });
}

app::AppResult<std::vector<std::string>> entwuerfe_vorhanden(Zustand<AppState> state,
                                                             std::string folder,
                                                             std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::entwuerfe_vorhanden_ermitteln(s, konto, folder);
    });
}

// The inner optional is empty when there is no note, which is not an error.
app::AppResult<std::optional<app::EntwurfVermerkDto>> entwurf_vermerk(
    Zustand<AppState> state, std::string id, std::optional<std::string> konto) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::entwurf_vermerk_lesen(s, konto, id); });
}

app::AppResult<void> entwurf_vermerken(Zustand<AppState> state, std::string id,
                                       std::optional<std::string> konto, std::string betreff,
                                       std::string text) {
    return app::im_leser(*state, [&](store::Store& s) {
        // The optional string becomes an optional view onto konto, which stays alive during the
        // call. Subject and text are moved out, so the callback must not run twice.
        return app::entwurf_vermerk_speichern(
            s, konto ? std::optional<std::string_view>(*konto) : std::nullopt, id,
            std::move(betreff), std::move(text), core::jetzt_ms());
    });
}

// The names in braces are JSON keys in the order of the function's parameters. State and App take
// no name: message has four parameters but lists only id and konto.
void mailbefehle_eintragen(Befehlstabelle& t) {
    // The last text introduces the message for an abnormal end, and the runtime's description
    // follows it, hence the colon and blank.
    t.aufgabe("folders", &folders, {"konto"}, "Die Ordnerliste liess sich nicht holen: ");
    t.aufgabe("messages", &messages, {"konto", "folder"}, "Die Liste liess sich nicht holen: ");
    // An abnormal end answers the runtime's description alone.
    t.aufgabe("messages_page", &messages_page, {"account", "folder", "offset", "limit"}, "");
    t.ui("message", &message, {"id", "konto"});
    t.ui("antwort_suchen", &antwort_suchen, {"id", "konto"});
    // Keys are spelled as the caller sends them, so renaming one here breaks the call even though
    // the code still compiles.
    t.ui("suche", &suche,
         {"query", "bereich", "konto", "ordner", "vonMs", "bisMs", "nurAnhang", "nurBetreff",
          "nachDatum", "vonAdresse"});
    t.ui("suchjahre", &suchjahre, {"bereich", "konto", "ordner"});
    t.aufgabe("gelesen", &gelesen, {"id", "konto", "gelesen"});
    t.aufgabe("markiert", &markiert, {"id", "konto", "markiert"});
    t.aufgabe("beantwortet", &beantwortet, {"id", "konto", "art"});
    t.aufgabe("kategorien_setzen", &kategorien_setzen, {"id", "konto", "kategorien"});
    t.aufgabe("verschieben", &verschieben, {"id", "konto", "ziel"});
    t.aufgabe("loeschen", &loeschen, {"id", "konto"});
    // Sending and saving a draft list the same ten names in the same order, so one set of
    // arguments fits both.
    t.aufgabe("senden", &senden,
              {"an", "cc", "bcc", "betreff", "html", "anhaenge", "konto", "uebernahme",
               "antwortAuf", "antwortKonto"});
    t.aufgabe("entwurf_speichern", &entwurf_speichern,
              {"an", "cc", "bcc", "betreff", "html", "anhaenge", "konto", "uebernahme",
               "antwortAuf", "antwortKonto"});
    t.aufgabe("adressen", &adressen, "Die Adressen liessen sich nicht holen: ");
    t.ui("weiterleitung_vorbereiten", &weiterleitung_vorbereiten, {"id", "konto"});
    t.ui("weiterleitung_stand", &weiterleitung_stand, {"marke"});
    t.ui("weiterleitung_erneut", &weiterleitung_erneut, {"marke"});
    t.ui("weiterleitung_verwerfen", &weiterleitung_verwerfen, {"marke", "anhang"});
    t.ui("weiterleitung_freigeben", &weiterleitung_freigeben, {"marke"});
    t.ui("entwurf_vermerk", &entwurf_vermerk, {"id", "konto"});
    t.ui("entwurf_vermerken", &entwurf_vermerken, {"id", "konto", "betreff", "text"});
    t.aufgabe("postausgang", &postausgang);
    t.aufgabe("postausgang_erneut", &postausgang_erneut, {"marke"});
    // trotzdem is an optional parameter, but it still needs its name here to be found among the
    // arguments.
    t.ui("postausgang_verwerfen", &postausgang_verwerfen, {"marke", "trotzdem"});
    t.aufgabe("kategorie_farben", &kategorie_farben, "Die Kategorien liessen sich nicht holen: ");
    t.ui("kategorie_farbe_setzen", &kategorie_farbe_setzen, {"name", "farbe"});
    t.ui("kategorie_vergessen", &kategorie_vergessen, {"name"});
    t.ui("folder_favorit", &folder_favorit, {"folder", "favorit", "konto"});
    t.ui("folder_reihenfolge", &folder_reihenfolge, {"kennungen"});
    t.ui("favoriten_reihe", &favoriten_reihe);
    t.ui("favoriten_reihe_setzen", &favoriten_reihe_setzen, {"reihe"});
    t.ui("entwuerfe_vorhanden", &entwuerfe_vorhanden, {"folder", "konto"});
    // These two add their commands to the same table, so a caller of this function must not enter
    // them again.
    postfachbefehle_eintragen(t);
    spamfilterbefehle_eintragen(t);
}

}  // namespace kelvo::shell
