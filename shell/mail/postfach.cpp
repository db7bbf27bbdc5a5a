// The commands that ask the account's provider: folder actions, inbox rules
// and the out-of-office assistant, and fetching a message back. Nothing of
// them runs under the reader except the main account of
// `ordner_nachziehen` and storing the message fetched back.

#include <utility>

#include "app/abgleich/einzelordner.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/sichten_abwesenheit.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/anbieter_holen.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/ordner/ordner_aktionen.hpp"
#include "app/mail/regeln/abwesenheit.hpp"
#include "app/mail/regeln/regeln.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "core/zeit/zeit.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

// The refusal manage_mail_folder gives a window whose label is not "main". It is a view, so it is
// copied into a std::string where the error is built.
inline constexpr std::string_view kNurHauptfenster =
    "Ordnerverwaltung ist nur im Hauptfenster verfügbar.";

// The view points into the caller's string and copies nothing, so that string must outlive every
// use of it. The commands here pass their own by-value parameters, which last until they return.
// Only nullopt becomes nullopt; an empty string stays a present, empty view.
std::optional<std::string_view> sicht(const std::optional<std::string>& t) {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

}  // namespace

// Settles the account first and takes the core afterwards, so the two accesses follow each other
// instead of nesting. A given account is used as it stands, even an empty one; only nullopt leads
// to the main account.
app::AppResult<std::uint64_t> ordner_nachziehen(Zustand<AppState> state, std::string ordner,
                                                std::optional<std::string> konto) {
    std::string k;
    if (konto) {
        k = std::move(*konto);
    } else {
        auto haupt =
            app::im_leser(*state, [](store::Store& s) { return app::hauptkonto_oder_leer(s); });
        // A failed read ends the command before the core is asked for.
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        k = std::move(*haupt);
    }
    auto r = app::im_kern(*state, [&](app::Kern& kern) {
        return app::einzelordner_abgleichen(kern, k, ordner, core::jetzt_ms());
    });
    // Tests whether the pass succeeded, not its number: a result of 0 raises the stamp too, an
    // error does not.
    if (r) app::stand_erhoehen(*state);
    return r;
}

// The parent and the account stay optional down to the use case, which gets nullopt when the
// caller named none. The stamp rises only once the folder was created.
app::AppResult<app::OrdnerDto> ordner_anlegen(Zustand<AppState> state, std::string name,
                                              std::optional<std::string> eltern,
                                              std::optional<std::string> konto) {
    auto r = app::im_kern(*state, [&](app::Kern& kern) {
        return app::ordner_beim_anbieter_anlegen(kern, sicht(konto), name, sicht(eltern));
    });
    if (r) app::stand_erhoehen(*state);
    return r;
}

// The use case returns a count and possibly a hint, but the caller receives the count alone; the
// hint travels through the shared state.
app::AppResult<std::uint64_t> ordner_leeren(Zustand<AppState> state, std::string ordner,
                                            std::optional<std::string> konto) {
    auto r = app::im_kern(*state, [&](app::Kern& kern) {
        return app::ordner_beim_anbieter_leeren(kern, sicht(konto), ordner);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    // Needs both a hint in the result and a place for it in the state, as each is dereferenced. It
    // is set before the stamp rises, so the stamp does not announce an emptying whose hint is
    // still to come.
    if (r->hinweis && state->hinweis) app::hinweis_setzen(*state->hinweis, *r->hinweis);
    app::stand_erhoehen(*state);
    return r->entfernt;
}

// A question only, so the stamp stays as it is. The account is required here; there is no nullopt
// to stand for a default.
app::AppResult<bool> mail_folder_capability(Zustand<AppState> state, std::string account) {
    return app::im_kern(
        *state, [&](app::Kern& kern) { return app::konto_kann_ordner_aendern(kern, account); });
}

app::AppResult<app::OrdnerAenderung> manage_mail_folder(
    platform::Fenster fenster, Zustand<AppState> state, std::string account, std::string id,
    std::string action, std::optional<std::string> name, std::optional<std::string> parent) {
    // Decided before the core is taken, so a refused window neither waits for it nor reaches the
    // provider. The comparison is exact: "Main" is refused as well.
    if (fenster.label != "main")
        return std::unexpected(app::AppError::ungueltig(std::string(kNurHauptfenster)));
    return app::im_kern(*state, [&](app::Kern& kern) {
        return app::ordner_beim_anbieter_aendern(kern, account, id, action, sicht(name),
                                                 sicht(parent));
    });
}

// Hands over the whole state instead of entering through im_kern, so taking any lock is left to
// the use case. The same holds for creating and deleting a rule and for setting the assistant.
app::AppResult<app::Regelstand> regeln(Zustand<AppState> state, std::optional<std::string> konto) {
    return app::regelstand_lesen(*state, sicht(konto));
}

app::AppResult<void> regel_anlegen(Zustand<AppState> state, std::optional<std::string> konto,
                                   std::string name, std::string von, std::string ziel,
                                   std::optional<std::string> subjectContains) {
    // The fields are filled by position, and the first three are all strings: a swapped order
    // would still compile and mix up name, sender and target. After this line only konto may still
    // be read from the parameters.
    const app::Regelentwurf entwurf{std::move(name), std::move(von), std::move(ziel),
                                    std::move(subjectContains)};
    // The app:: prefix is what picks the use case, since this command bears the same name.
    return app::regel_anlegen(*state, sicht(konto), entwurf);
}

app::AppResult<void> regel_loeschen(Zustand<AppState> state, std::optional<std::string> konto,
                                    std::string id) {
    return app::regel_loeschen(*state, sicht(konto), id);
}

// Locks the core itself, and a failed lock becomes an error with the fixed text. The guard lives
// until the return value is formed, so the api is not used after its release.
app::AppResult<bool> kann_abwesenheit(Zustand<AppState> state, std::optional<std::string> konto) {
    auto kern = state->kern->sperren();
    if (!kern) return std::unexpected(app::AppError::unzugaenglich(std::string(app::kKernUnklar)));
    return app::konto_kann_abwesenheit((*kern)->api, sicht(konto));
}

app::AppResult<app::AbwesenheitDto> abwesenheit(Zustand<AppState> state,
                                                std::optional<std::string> konto) {
    return app::im_kern(
        *state, [&](app::Kern& kern) { return app::abwesenheit_abrufen(kern, sicht(konto)); });
}

app::AppResult<void> abwesenheit_setzen(Zustand<AppState> state, app::AbwesenheitDto neu,
                                        std::optional<std::string> konto) {
    return app::abwesenheit_setzen(*state, sicht(konto), neu);
}

// The undo of a move or deletion waits for this, so it asks the provider
// through the registry and stores on the background connection, never
// behind a pass; only an account the registry lacks goes through the core.
app::AppResult<bool> nachricht_zurueckholen(Zustand<AppState> state, std::string id,
                                            std::optional<std::string> konto) {
    AppState& s = *state;
    // Both handles are needed for this way: the registry to find the provider, the store to keep
    // its answer. If either is missing, the account counts as not found and the core takes over.
    auto anbieter = s.anhaenge && s.speicher ? app::anbieter_im_register(*s.anhaenge, sicht(konto))
                                             : std::nullopt;
    app::AppResult<bool> r;
    if (anbieter) {
        // Fetched before the store is locked, so the connection is not held while the provider
        // answers. A failed answer is not sorted out here but goes on to the storing step, which
        // yields the result.
        auto antwort = core::fetch_message_weiterleiten(anbieter->anbieter, {id});
        auto speicher = app::sperren_gemessen(*s.speicher, app::kWartenLeser);
        if (!speicher)
            return std::unexpected(app::AppError::ungueltig(std::move(speicher.error())));
        r = app::nachgeschlagene_nachricht_speichern(**speicher, anbieter->konto, id,
                                                     std::move(antwort));
    } else {
        r = app::im_kern(s, [&](app::Kern& kern) {
            return app::nachricht_nachschlagen(kern, sicht(konto), id);
        });
    }
    // Only an error leads here. A plain false from the provider's side is an answer and is
    // returned without a look at the local store.
    if (!r) {
        // Out of reach: the withdrawn order already put the mail back here.
        auto lokal = app::im_leser(s, [&](store::Store& st) {
            return app::nachricht_lokal_vorhanden(st, sicht(konto), id);
        });
        // A local copy turns the error into true, which also raises the stamp below. If the copy
        // is missing or the read fails, the first error stays in r and reaches the caller.
        if (lokal && *lokal) r = true;
    }
    if (r && *r) app::stand_erhoehen(s);
    return r;
}

app::AppResult<std::uint64_t> postausgang_anstossen(Zustand<AppState> state) {
    // Passes a way to lock instead of a held lock, so the use case decides when the core is taken
    // and for how long.
    auto r = app::postausgang_anstossen([&] { return state->kern->sperren(); }, app::kKernUnklar);
    if (r) app::stand_erhoehen(*state);
    return r;
}

// Argument names stand in parameter order and leave out state and window: manage_mail_folder has
// seven parameters but five names. A changed signature needs its list changed too.
void postfachbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("nachricht_zurueckholen", &nachricht_zurueckholen, {"id", "konto"},
              "Das Zurueckholen brach ab: ");
    t.aufgabe("postausgang_anstossen", &postausgang_anstossen, "Der Postausgang brach ab: ");
    t.aufgabe("ordner_nachziehen", &ordner_nachziehen, {"ordner", "konto"},
              "Das Nachziehen brach ab: ");
    t.aufgabe("ordner_anlegen", &ordner_anlegen, {"name", "eltern", "konto"},
              "Das Anlegen brach ab: ");
    t.aufgabe("ordner_leeren", &ordner_leeren, {"ordner", "konto"}, "Das Leeren brach ab: ");
    t.aufgabe("mail_folder_capability", &mail_folder_capability, {"account"});
    t.aufgabe("manage_mail_folder", &manage_mail_folder,
              {"account", "id", "action", "name", "parent"});
    // The plain texts end in a colon and leave room for a reason; fest takes a finished sentence.
    t.aufgabe("regeln", &regeln, {"konto"}, Abbruchtext::fest("Die Regelabfrage ist abgerissen."));
    t.aufgabe("regel_anlegen", &regel_anlegen, {"konto", "name", "von", "ziel", "subjectContains"},
              Abbruchtext::fest("Das Anlegen der Regel ist abgerissen."));
    t.aufgabe("regel_loeschen", &regel_loeschen, {"konto", "id"},
              Abbruchtext::fest("Das Löschen der Regel ist abgerissen."));
    t.aufgabe("kann_abwesenheit", &kann_abwesenheit, {"konto"}, "Das Nachsehen brach ab: ");
    t.aufgabe("abwesenheit", &abwesenheit, {"konto"}, "Das Nachsehen brach ab: ");
    t.aufgabe("abwesenheit_setzen", &abwesenheit_setzen, {"neu", "konto"},
              "Das Einstellen brach ab: ");
}

}  // namespace kelvo::shell
