/*
 * Joins the MCP server and the application in both directions. Commands from the windows pass the
 * caller's window label on to app/mcp, which refuses windows that may not ask; tool calls from the
 * server run through Anwendungsquelle into app::mcp_tool_call. mcp_umgebung gathers what such a
 * call needs, and mcp_lebenslauf adds the function that starts a server with it; the settings
 * command and the start at setup share that path. Both keep the address of AppState, so the state
 * must outlive them and the server.
 */
#include "shell/mcp/mcpbefehle.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/laufzeit/modellschluessel.hpp"
#include "app/mcp/katalog.hpp"
#include "app/mcp/rueckfragen.hpp"
#include "mitarbeiter/anhaenge/anhang_speichern.hpp"
#include "mitarbeiter/anhaenge/geschuetzte_ordner.hpp"

namespace kelvo::shell {

namespace {

using nlohmann::json;

// Translates between the server's tool interface and the application's calls; it holds no state
// but the shared environment, which it keeps alive.
class Anwendungsquelle final : public mcp::Werkzeugquelle {
  public:
    explicit Anwendungsquelle(std::shared_ptr<const app::McpUmgebung> u) : u_(std::move(u)) {}

    // Answers on the calling thread, before this method returns.
    void auflisten(std::function<void(Liste)> fertig) override {
        fertig(app::mcp_tool_list(*u_->zustand));
    }

    // Passes the call on and returns; the result arrives through fertig. The last lambda lets
    // mcp_tool_call register what has to happen when the client gives up.
    void aufrufen(std::string name, json argumente, Fertig fertig,
                  std::shared_ptr<mcp::Abbruchsignal> ende) override {
        // The client reads a failure as its text.
        app::mcp_tool_call(
            u_, std::move(name), std::move(argumente),
            [fertig = std::move(fertig)](app::McpErgebnis r) {
                if (!r) return fertig(std::unexpected(r.error().text()));
                fertig(std::move(*r));
            },
            [ende = std::move(ende)](std::function<void()> f) {
                // Without a signal the registration is dropped, and the call then runs without a
                // way to be aborted.
                if (ende) ende->beim_abbruch(std::move(f));
            });
    }

  private:
    std::shared_ptr<const app::McpUmgebung> u_;
};

// Owns the running server for the application, which knows it only as an McpServergriff.
class Servergriff final : public app::McpServergriff {
  public:
    explicit Servergriff(mcp::McpServerHandle h) : handle_(std::move(h)) {}
    void stoppen() override {
        if (handle_) mcp::mcp_server_stoppen(std::move(*handle_));
        // Moving out of the handle leaves the optional engaged. The reset empties it, so a second
        // stoppen does nothing.
        handle_.reset();
    }

  private:
    std::optional<mcp::McpServerHandle> handle_;
};

// The sign-in part may be missing from the state; modell_ablage then gets a null store and has to
// cope with it.
auth::Anmeldeablage ablage(const AppState& state) {
    return app::modell_ablage(state.microsoft ? state.microsoft->anmeldespeicher : nullptr);
}

// Builds a fresh lifecycle for the call; what lasts between calls lies in the shared state.mcp.
std::expected<void, std::string> mcp_einstellen(Zustand<AppState> state, App app,
                                                platform::Fenster f, app::Konfig config,
                                                bool neuer_schluessel) {
    return app::mcp_einstellen(mcp_lebenslauf(*state, app), f.label, config, neuer_schluessel);
}

std::expected<std::string, std::string> mcp_schluessel(Zustand<AppState> state,
                                                       platform::Fenster f) {
    return app::mcp_schluessel(ablage(*state), f.label);
}

std::expected<app::McpStandDto, std::string> mcp_stand(Zustand<AppState> state,
                                                       platform::Fenster f) {
    return app::mcp_stand(*state->mcp, f.label);
}

std::expected<std::vector<app::McpFrageDto>, std::string> mcp_fragen(Zustand<AppState> state,
                                                                     platform::Fenster f) {
    return app::mcp_fragen(*state->mcp, f.label);
}

std::expected<void, std::string> mcp_antworten(Zustand<AppState> state, platform::Fenster f,
                                               std::string marke, bool ja) {
    return app::mcp_antworten(*state->mcp, f.label, marke, ja);
}

std::expected<json, std::string> mcp_fensterinhalt(Zustand<AppState> state, platform::Fenster f,
                                                   std::string token) {
    return app::mcp_fensterinhalt(*state->mcp, f.label, token);
}

}  // namespace

std::shared_ptr<const app::McpUmgebung> mcp_umgebung(AppState& state, const App& app) {
    auto u = std::make_shared<app::McpUmgebung>();
    u->zustand = state.mcp;
    u->betrieb = &state;
    u->laufzeit = app.laufzeit;
    u->fenster = app.fenster;
    // The data folder is copied into the lambdas, so these checks do not reach back into AppState.
    u->ordner_pruefen = [datenordner = state.datenordner](std::string_view ordner) {
        return mitarbeiter::als_text(mitarbeiter::protected_path_kind(ordner, datenordner));
    };
    // Fills a save order for one attachment. The grant check and the folder check go along as
    // callbacks, so the save step itself can ask at the moment it needs the answer.
    u->anhang_ablegen = [zustand = state.mcp, datenordner = state.datenordner](
                            const std::string& ordner, const std::string& bestaetigt,
                            const std::string& dateiname, std::vector<std::uint8_t> inhalt,
                            std::uint64_t stempel) {
        mitarbeiter::Anhangspeicherung a;
        a.ordner_verlangt = ordner;
        a.ordner_bestaetigt = bestaetigt;
        a.dateiname = dateiname;
        a.inhalt = std::move(inhalt);
        // Asks for the grant with the stamp this call came with, not with a fresh one, and passes
        // a refusal on as plain text.
        a.zulassen = [zustand, stempel](std::string_view werkzeug,
                                        bool unveraendert) -> mitarbeiter::Ergebnis<void> {
            auto z = app::mcp_werkzeug_zulassen(*zustand, werkzeug, unveraendert, stempel);
            if (!z) return kontext::ohne_art(z.error().text());
            return {};
        };
        a.ordner_pruefen = [datenordner](std::string_view o) {
            return mitarbeiter::protected_path_kind(o, datenordner);
        };
        return mitarbeiter::als_text(mitarbeiter::mcp_anhang_speichern_ausfuehren(a));
    };
    return u;
}

std::shared_ptr<mcp::Werkzeugquelle> mcp_werkzeugquelle(
    std::shared_ptr<const app::McpUmgebung> umgebung) {
    return std::make_shared<Anwendungsquelle>(std::move(umgebung));
}

app::McpLebenslauf mcp_lebenslauf(AppState& state, const App& app) {
    app::McpLebenslauf l;
    l.zustand = state.mcp;
    l.betrieb = &state;
    l.laufzeit = app.laufzeit;
    l.ablage = ablage(state);
    // The environment is built once, when the lifecycle is, and shared by the servers started
    // through it.
    l.starten = [umgebung = mcp_umgebung(state, app)](
                    std::uint16_t port, const std::string& schluessel,
                    std::function<void(const std::string&)> bericht)
        -> std::expected<app::McpServer, std::string> {
        // Bound to the loopback address, so other machines cannot connect.
        const asio::ip::tcp::endpoint adresse(asio::ip::address_v4::loopback(), port);
        auto h = mcp::mcp_server_starten(adresse, schluessel, mcp_werkzeugquelle(umgebung),
                                         std::move(bericht));
        // A failed start, such as a port in use, goes back as text for the status and the
        // command's answer.
        if (!h) return std::unexpected(std::move(h.error()));
        return std::make_unique<Servergriff>(std::move(*h));
    };
    return l;
}

void start_mcp_server(AppState& state, const App& app) {
    app::mcp_beim_start(mcp_lebenslauf(state, app));
}

// The names are the JSON arguments in parameter order. State, app and window come from the
// dispatcher and are not listed, which is why mcp_einstellen takes five parameters but names two.
// A name spelled differently from what the window sends would not be found.
void mcpbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("mcp_einstellen", &mcp_einstellen, {"config", "neuerSchluessel"});
    t.aufgabe("mcp_schluessel", &mcp_schluessel);
    t.ui("mcp_stand", &mcp_stand);
    t.ui("mcp_fragen", &mcp_fragen);
    t.ui("mcp_antworten", &mcp_antworten, {"marke", "ja"});
    t.ui("mcp_fensterinhalt", &mcp_fensterinhalt, {"token"});
}

}  // namespace kelvo::shell
