#include "shell/dispatch.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/berechtigungen.hpp"

namespace kelvo::shell {
namespace dispatch_detail {

namespace {
std::string befehl_vorn(std::string_view befehl) {
    std::string text = "Befehl „";
    text += befehl;
    text += "“";
    return text;
}
}  // namespace

std::string fehlt_text(std::string_view befehl, std::string_view schluessel) {
    return befehl_vorn(befehl) + ": Argument „" + std::string(schluessel) + "“ fehlt.";
}

std::string ungueltig_text(std::string_view befehl, std::string_view schluessel,
                           std::string_view grund) {
    return befehl_vorn(befehl) + ": Argument „" + std::string(schluessel) +
           "“ ist ungültig: " + std::string(grund);
}

std::string zustand_fehlt_text(std::string_view befehl) {
    return befehl_vorn(befehl) + ": Zustand „state“ ist nicht verfügbar.";
}

std::string kein_objekt_text(std::string_view befehl) {
    return befehl_vorn(befehl) + ": Die Argumente müssen ein JSON-Objekt sein.";
}

std::string abbruch_text(std::string_view befehl, std::string_view grund) {
    return befehl_vorn(befehl) + " brach unerwartet ab: " + std::string(grund);
}

std::expected<Kanal, std::string> Parameter<Kanal>::lesen(const Kontext& k,
                                                          std::string_view schluessel) {
    auto token = Parameter<std::string>::lesen(k, schluessel);
    if (!token) return std::unexpected(std::move(token.error()));
    auto kennung = platform::kanal_kennung(*token);
    if (!kennung) {
        return std::unexpected(
            ungueltig_text(k.befehl, schluessel,
                           "invalid value: " + core::json::quote(*token) + ", expected a channel"));
    }
    if (k.app.fenster == nullptr) {
        return std::make_shared<platform::Kanal>([](std::string) { return false; });
    }
    return k.app.fenster->kanal(k.fenster, *kennung);
}

}  // namespace dispatch_detail

namespace {

bool gueltiger_name(std::string_view name) {
    if (name.size() < 5 || name.size() > 31) return false;
    for (char c : name) {
        if ((c < 'a' || c > 'z') && c != '_') return false;
    }
    return true;
}

// The command name kept for the log line; names that can match fit without
// allocating.
class Namenskopie {
  public:
    explicit Namenskopie(std::string_view name) : groesse_(name.size()) {
        if (groesse_ < sizeof puffer_) {
            name.copy(puffer_, groesse_);
        } else {
            lang_.assign(name);
        }
    }
    [[nodiscard]] std::string_view text() const {
        return groesse_ < sizeof puffer_ ? std::string_view(puffer_, groesse_)
                                         : std::string_view(lang_);
    }

  private:
    char puffer_[32];
    std::size_t groesse_;
    std::string lang_;
};

void ausfuehren(const Befehlstabelle::Eintrag& eintrag, platform::Aufruf& aufruf, const App& app) {
    // Read ahead off the UI thread when the transport could (browser mode).
    auto* vorgelesen = std::any_cast<core::json::ReadResult<nlohmann::json>>(&aufruf.vorgelesen);
    auto argumente =
        vorgelesen ? std::move(*vorgelesen) : core::json::parse_ohne_doppelte(aufruf.argumente);
    if (!argumente || !argumente->is_object()) {
        aufruf.antwort.fehler(core::json::quote(dispatch_detail::kein_objekt_text(aufruf.befehl)));
        return;
    }
    const dispatch_detail::Kontext kontext{aufruf.befehl, *argumente, aufruf.fenster, app};
    // Bodies return their failures as values; a throw is a fault, but the page
    // still gets an answer and the UI thread or pool thread survives it.
    try {
        eintrag.ausfuehren(kontext, aufruf.antwort);
    } catch (const std::exception& e) {
        aufruf.antwort.fehler(core::json::quote(eintrag.abbruch.text(aufruf.befehl, e.what())));
    } catch (...) {
        aufruf.antwort.fehler(
            core::json::quote(eintrag.abbruch.text(aufruf.befehl, "unbekannter Fehler")));
    }
}

}  // namespace

std::string Abbruchtext::text(std::string_view befehl, std::string_view grund) const {
    switch (art_) {
        case Art::allgemein:
            return dispatch_detail::abbruch_text(befehl, grund);
        case Art::vorsatz:
            return text_ + std::string(grund);
        case Art::fest:
            break;
    }
    return text_;
}

namespace {

// The arguments of `datei_ansehen`: up to 12 MiB as a JSON array of numbers,
// read straight into bytes rather than into a tree of a value per byte.
struct Dateiinhalt {
    std::string name;
    std::vector<std::uint8_t> inhalt;
    static constexpr auto json_fields() {
        return core::json::record("Dateiinhalt", core::json::field("name", &Dateiinhalt::name),
                                  core::json::field("inhalt", &Dateiinhalt::inhalt));
    }
};

}  // namespace

std::any argumente_vorlesen(std::string_view befehl, std::string_view argumente) {
    if (befehl == "datei_ansehen") {
        // Anything else than exactly these two keys takes the general road and its texts.
        if (auto d = core::json::from_json<Dateiinhalt>(argumente)) {
            nlohmann::json j = nlohmann::json::object();
            j["name"] = std::move(d->name);
            j["inhalt"] = nlohmann::json::binary(std::move(d->inhalt));
            return core::json::ReadResult<nlohmann::json>(std::move(j));
        }
    }
    return core::json::parse_ohne_doppelte(argumente);
}

const Befehlstabelle::Eintrag* Befehlstabelle::finden(std::string_view name) const {
    // No table name is shorter or longer; such a call needs no lookup at all.
    if (name.size() < 5 || name.size() > 31) return nullptr;
    auto treffer = eintraege_.find(name);
    return treffer == eintraege_.end() ? nullptr : &treffer->second;
}

std::map<std::string, std::vector<std::string>> Befehlstabelle::verzeichnis() const {
    std::map<std::string, std::vector<std::string>> liste;
    for (const auto& [name, eintrag] : eintraege_) liste.emplace(name, eintrag.schluessel);
    return liste;
}

void Befehlstabelle::aufnehmen(std::string_view name, Eintrag eintrag) {
    // The table is fixed by the program itself; a bad entry is a build fault.
    if (!gueltiger_name(name)) {
        std::fprintf(stderr, "Befehlstabelle: ungültiger Name „%.*s“\n",
                     static_cast<int>(name.size()), name.data());
        std::abort();
    }
    if (!eintraege_.emplace(std::string(name), std::move(eintrag)).second) {
        std::fprintf(stderr, "Befehlstabelle: „%.*s“ ist doppelt eingetragen\n",
                     static_cast<int>(name.size()), name.data());
        std::abort();
    }
}

Dispatcher::Dispatcher(Befehlstabelle tabelle, std::shared_ptr<Zustaende> zustaende,
                       core::Laufzeit& laufzeit, Protokoll protokoll, Uhr uhr)
    : tabelle_(std::move(tabelle)),
      zustaende_(std::move(zustaende)),
      laufzeit_(laufzeit),
      protokoll_(std::move(protokoll)),
      uhr_(uhr ? std::move(uhr) : Uhr([] { return std::chrono::steady_clock::now(); })) {
    app_.zustaende = zustaende_.get();
    app_.laufzeit = &laufzeit_;
}

bool Dispatcher::timed_invoke(platform::Aufruf& aufruf) {
    const Namenskopie name(aufruf.befehl);
    const auto anfang = uhr_();
    const bool gefunden = invoke_dispatch(aufruf);
    const auto dauer =
        std::chrono::duration_cast<std::chrono::milliseconds>(uhr_() - anfang).count();
    const std::uint64_t ms = dauer > 0 ? static_cast<std::uint64_t>(dauer) : 0;
    if (ms >= kLangsamMs && protokoll_) protokoll_("kommando", ms, name.text());
    return gefunden;
}

bool Dispatcher::invoke_dispatch(platform::Aufruf& aufruf) {
    // The framework's plugin commands go through the allow-list; the allowed
    // ones have no body here and answer as unknown.
    if (aufruf.befehl.starts_with("plugin:")) {
        if (plugin_befehl_erlaubt(aufruf.befehl, aufruf.fenster.label)) return false;
        aufruf.antwort.fehler(core::json::quote(nicht_erlaubt_text(aufruf.befehl)));
        return true;
    }
    const Befehlstabelle::Eintrag* eintrag = tabelle_.finden(aufruf.befehl);
    if (eintrag == nullptr) return false;
    if (eintrag->route == Route::ui) {
        ausfuehren(*eintrag, aufruf, app_);
        return true;
    }
    // The task owns the call from here; the handler keeps no handle on it.
    auto geteilt = std::make_shared<platform::Aufruf>(std::move(aufruf));
    laufzeit_.starten([eintrag, geteilt, app = app_] { ausfuehren(*eintrag, *geteilt, app); });
    return true;
}

platform::Aufrufhandler Dispatcher::handler() {
    return [this](platform::Aufruf& aufruf) { return timed_invoke(aufruf); };
}

}  // namespace kelvo::shell
