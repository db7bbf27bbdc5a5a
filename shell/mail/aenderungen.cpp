// The local mail changes: each written with its outbox order under the
// reader, then a detached flush carries it to the provider (app/mail).

#include <utility>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

// Builds the change and hands it to mail_aendern together with the runtime. A missing konto is
// passed on as it is, so the choice of account is made there and not here.
app::AppResult<void> gelesen(Zustand<AppState> state, App app, std::string id,
                             std::optional<std::string> konto, bool gelesen) {
    return app::mail_aendern(*state, app::Aufrufer{app.laufzeit}, std::move(konto),
                             core::mutation::MarkRead{std::move(id), gelesen});
}

// Takes the same path as gelesen; the wanted value is sent, not a toggle, so repeating the call
// asks for the same result.
app::AppResult<void> markiert(Zustand<AppState> state, App app, std::string id,
                              std::optional<std::string> konto, bool markiert) {
    return app::mail_aendern(*state, app::Aufrufer{app.laufzeit}, std::move(konto),
                             core::mutation::Flag{std::move(id), markiert});
}

app::AppResult<void> beantwortet(Zustand<AppState> state, App app, std::string id,
                                 std::optional<std::string> konto, std::string art) {
    // Left without a value on purpose of the branches below: each one either sets it or returns,
    // so it is never read unset.
    core::Antwortstatus status;
    if (art == "geantwortet")
        status = core::Antwortstatus::geantwortet;
    else if (art == "allen")
        status = core::Antwortstatus::allen_geantwortet;
    else if (art == "weitergeleitet")
        status = core::Antwortstatus::weitergeleitet;
    else
        return std::unexpected(app::AppError::ungueltig("Unbekannte Antwortart „" + art + "“."));
    // Reached only with a known kind; for an unknown word nothing has been handed on yet, so the
    // mail stays untouched.
    return app::mail_aendern(*state, app::Aufrufer{app.laufzeit}, std::move(konto),
                             core::mutation::MarkAnswered{std::move(id), status});
}

// The list travels as a whole in one change, so the caller sends the complete set and not single
// additions or removals.
app::AppResult<void> kategorien_setzen(Zustand<AppState> state, App app, std::string id,
                                       std::optional<std::string> konto,
                                       std::vector<std::string> kategorien) {
    return app::mail_aendern(*state, app::Aufrufer{app.laufzeit}, std::move(konto),
                             core::mutation::SetCategories{std::move(id), std::move(kategorien)});
}

// Removing and moving have operations of their own instead of a mutation built here, and their
// text result is passed through to the caller.
app::AppResult<std::string> loeschen(Zustand<AppState> state, App app, std::string id,
                                     std::optional<std::string> konto) {
    return app::mail_entfernen(*state, app::Aufrufer{app.laufzeit}, std::move(konto), id);
}

app::AppResult<std::string> verschieben(Zustand<AppState> state, App app, std::string id,
                                        std::optional<std::string> konto, std::string ziel) {
    return app::mail_verschieben(*state, app::Aufrufer{app.laufzeit}, std::move(konto), id, ziel);
}

// Works on an outbox order named by its mark, so it needs neither a mail nor an account.
app::AppResult<void> postausgang_erneut(Zustand<AppState> state, App app, std::string marke) {
    return app::postausgang_erneut(*state, app.laufzeit, marke);
}

}  // namespace kelvo::shell
