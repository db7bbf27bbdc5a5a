#include "shell/dispatch.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/komposition/base64.hpp"
#include "platform/system.hpp"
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

core::json::ReadResult<nlohmann::json> argumente_lesen(std::string_view befehl,
                                                       std::string_view argumente);

void ausfuehren(const Befehlstabelle::Eintrag& eintrag, platform::Aufruf& aufruf, const App& app) {
    // Read ahead off the UI thread when the transport could (browser mode).
    auto* vorgelesen = std::any_cast<core::json::ReadResult<nlohmann::json>>(&aufruf.vorgelesen);
    auto argumente =
        vorgelesen ? std::move(*vorgelesen) : argumente_lesen(aufruf.befehl, aufruf.argumente);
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

constexpr bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the JSON string that begins at `pos` (its closing quote), or npos.
std::size_t string_ende(std::string_view t, std::size_t pos) {
    for (std::size_t i = pos + 1; i < t.size(); ++i) {
        if (t[i] == '\\') {
            ++i;
        } else if (t[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

// A JSON array of bytes at `i` (its '['), read straight into `aus`; `i` ends
// past its ']'. False for anything else.
bool bytefolge_lesen(std::string_view t, std::size_t& i, std::vector<std::uint8_t>& aus) {
    const auto ws = [&] {
        while (i < t.size() && leer(t[i])) ++i;
    };
    ++i;
    ws();
    // A byte is 0 or 1 to 3 digits without a leading zero, at most 255.
    if (i < t.size() && t[i] == ']') {
        ++i;
        return true;
    }
    aus.reserve((t.size() - i) / 2);
    while (true) {
        unsigned wert = 0;
        std::size_t ziffern = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && ziffern < 4) {
            wert = wert * 10 + static_cast<unsigned>(t[i] - '0');
            ++i;
            ++ziffern;
        }
        if (ziffern == 0 || ziffern > 3 || wert > 255 || (ziffern > 1 && t[i - ziffern] == '0'))
            return false;
        aus.push_back(static_cast<std::uint8_t>(wert));
        ws();
        if (i >= t.size()) return false;
        if (t[i] == ']') {
            ++i;
            return true;
        }
        if (t[i++] != ',') return false;
        ws();
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> aufnahme_lesen(std::string_view t) {
    std::size_t i = 0;
    const auto ws = [&] {
        while (i < t.size() && leer(t[i])) ++i;
    };
    constexpr std::string_view schluessel = "\"aufnahme\"";
    ws();
    if (i >= t.size() || t[i++] != '{') return std::nullopt;
    ws();
    if (t.substr(i, schluessel.size()) != schluessel) return std::nullopt;
    i += schluessel.size();
    ws();
    if (i >= t.size() || t[i++] != ':') return std::nullopt;
    ws();
    std::vector<std::uint8_t> aus;
    if (i >= t.size() || t[i] != '[' || !bytefolge_lesen(t, i, aus)) return std::nullopt;
    ws();
    if (i >= t.size() || t[i++] != '}') return std::nullopt;
    ws();
    if (i != t.size()) return std::nullopt;
    return aus;
}

std::optional<Dateiinhalt> dateiinhalt_lesen(std::string_view t) {
    Dateiinhalt aus;
    bool name = false, inhalt = false;
    std::size_t i = 0;
    const auto ws = [&] {
        while (i < t.size() && leer(t[i])) ++i;
    };
    ws();
    if (i >= t.size() || t[i++] != '{') return std::nullopt;
    while (true) {
        ws();
        if (i >= t.size() || t[i] != '"') return std::nullopt;
        const auto ende = string_ende(t, i);
        if (ende == std::string_view::npos) return std::nullopt;
        const auto schluessel = t.substr(i + 1, ende - i - 1);
        i = ende + 1;
        ws();
        if (i >= t.size() || t[i++] != ':') return std::nullopt;
        ws();
        if (schluessel == "name" && !name && i < t.size() && t[i] == '"') {
            const auto e = string_ende(t, i);
            if (e == std::string_view::npos) return std::nullopt;
            // Escapes and UTF-8 by the one reader of JSON strings.
            auto text = core::json::from_json<std::string>(t.substr(i, e - i + 1));
            if (!text) return std::nullopt;
            aus.name = std::move(*text);
            name = true;
            i = e + 1;
        } else if (schluessel == "inhalt" && !inhalt && i < t.size() && t[i] == '[') {
            if (!bytefolge_lesen(t, i, aus.inhalt)) return std::nullopt;
            inhalt = true;
        } else {
            return std::nullopt;
        }
        ws();
        if (i >= t.size()) return std::nullopt;
        if (t[i] == '}') {
            ++i;
            break;
        }
        if (t[i++] != ',') return std::nullopt;
    }
    ws();
    if (i != t.size() || !name || !inhalt) return std::nullopt;
    return aus;
}

namespace {

// The end of the JSON value that begins at `i` (after white space), or npos;
// strings and brackets are matched, everything else is left to the general reader.
std::size_t wert_ende(std::string_view t, std::size_t i) {
    if (i >= t.size()) return std::string_view::npos;
    if (t[i] == '"') {
        const auto e = string_ende(t, i);
        return e == std::string_view::npos ? e : e + 1;
    }
    if (t[i] == '{' || t[i] == '[') {
        std::size_t tiefe = 0;
        for (; i < t.size(); ++i) {
            if (t[i] == '"') {
                i = string_ende(t, i);
                if (i == std::string_view::npos) return i;
            } else if (t[i] == '{' || t[i] == '[') {
                ++tiefe;
            } else if (t[i] == '}' || t[i] == ']') {
                if (--tiefe == 0) return i + 1;
            }
        }
        return std::string_view::npos;
    }
    while (i < t.size() && !leer(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
    return i;
}

// Walks the members of the object at `i`: `glied(key, value start)` answers the
// value's end or npos. Answers the end of the object or npos.
template <class F>
std::size_t objekt_gehen(std::string_view t, std::size_t i, F&& glied) {
    const auto ws = [&] {
        while (i < t.size() && leer(t[i])) ++i;
    };
    ws();
    if (i >= t.size() || t[i++] != '{') return std::string_view::npos;
    ws();
    if (i < t.size() && t[i] == '}') return i + 1;
    while (true) {
        ws();
        if (i >= t.size() || t[i] != '"') return std::string_view::npos;
        const auto ende = string_ende(t, i);
        if (ende == std::string_view::npos) return ende;
        const auto schluessel = t.substr(i + 1, ende - i - 1);
        i = ende + 1;
        ws();
        if (i >= t.size() || t[i++] != ':') return std::string_view::npos;
        ws();
        if (i >= t.size()) return std::string_view::npos;
        i = glied(schluessel, i);
        if (i == std::string_view::npos) return i;
        ws();
        if (i >= t.size()) return std::string_view::npos;
        if (t[i] == '}') return i + 1;
        if (t[i++] != ',') return std::string_view::npos;
    }
}

struct Anhangbytes {
    std::size_t index;
    std::size_t anfang, ende;  // the string with its quotes
    std::string bytes;
};

// The elements of the `anhaenge` array at `i`; a `daten` string without
// escapes that decodes is taken. Answers the end of the array or npos.
std::size_t anhaenge_gehen(std::string_view t, std::size_t i, std::vector<Anhangbytes>& aus) {
    if (t[i] != '[') return wert_ende(t, i);
    ++i;
    std::size_t index = 0;
    while (true) {
        while (i < t.size() && leer(t[i])) ++i;
        if (i >= t.size()) return std::string_view::npos;
        if (t[i] == ']' && index == 0) return i + 1;
        if (t[i] == '{') {
            i = objekt_gehen(t, i, [&](std::string_view schluessel, std::size_t w) {
                const auto e = wert_ende(t, w);
                if (schluessel != "daten" || t[w] != '"' || e == std::string_view::npos) return e;
                const auto text = t.substr(w + 1, e - w - 2);
                if (text.find('\\') != std::string_view::npos) return e;
                if (auto bytes = app::base64_dekodieren(text))
                    aus.push_back(Anhangbytes{index, w, e, std::move(*bytes)});
                return e;
            });
        } else {
            i = wert_ende(t, i);
        }
        if (i == std::string_view::npos) return i;
        while (i < t.size() && leer(t[i])) ++i;
        if (i >= t.size()) return std::string_view::npos;
        if (t[i] == ']') return i + 1;
        if (t[i++] != ',') return std::string_view::npos;
        ++index;
    }
}

}  // namespace

std::optional<nlohmann::json> versandargumente_lesen(std::string_view t) {
    std::vector<Anhangbytes> gefunden;
    const auto ende = objekt_gehen(t, 0, [&](std::string_view schluessel, std::size_t w) {
        return schluessel == "anhaenge" ? anhaenge_gehen(t, w, gefunden) : wert_ende(t, w);
    });
    if (ende == std::string_view::npos || gefunden.empty()) return std::nullopt;
    // The general reader sees every decoded string as "", so all else reads as before.
    std::string rest;
    std::size_t von = 0;
    for (const auto& g : gefunden) {
        rest.append(t.substr(von, g.anfang - von));
        rest += "\"\"";
        von = g.ende;
    }
    rest.append(t.substr(von));
    auto baum = core::json::parse_ohne_doppelte(rest);
    if (!baum || !baum->is_object()) return std::nullopt;
    const auto liste = baum->find("anhaenge");
    if (liste == baum->end() || !liste->is_array()) return std::nullopt;
    for (auto& g : gefunden) {
        if (g.index >= liste->size()) return std::nullopt;
        auto& anhang = (*liste)[g.index];
        const auto daten = anhang.find("daten");
        if (daten == anhang.end() || !daten->is_string()) return std::nullopt;
        *daten = nlohmann::json::binary(std::vector<std::uint8_t>(g.bytes.begin(), g.bytes.end()));
        std::string().swap(g.bytes);
    }
    return std::move(*baum);
}

namespace {

core::json::ReadResult<nlohmann::json> argumente_lesen(std::string_view befehl,
                                                       std::string_view argumente) {
    // Anything else than the shapes read ahead takes the general road and its texts.
    if (befehl == "datei_ansehen") {
        if (auto d = dateiinhalt_lesen(argumente)) {
            nlohmann::json j = nlohmann::json::object();
            j["name"] = std::move(d->name);
            j["inhalt"] = nlohmann::json::binary(std::move(d->inhalt));
            return j;
        }
    } else if (befehl == "senden" || befehl == "entwurf_speichern") {
        if (auto j = versandargumente_lesen(argumente)) return std::move(*j);
    } else if (befehl == "diktat_hier") {
        if (auto a = aufnahme_lesen(argumente)) {
            nlohmann::json j = nlohmann::json::object();
            j["aufnahme"] = nlohmann::json::binary(std::move(*a));
            return j;
        }
    }
    return core::json::parse_ohne_doppelte(argumente);
}

}  // namespace

std::any argumente_vorlesen(std::string_view befehl, std::string_view argumente) {
    return argumente_lesen(befehl, argumente);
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

// Pages of 1,000 mails and searches free megabytes that the arenas would keep for good. One
// look a second after the first command of a burst (and each second while it lasts): only
// when much lies free is it given back, so the few MB of a poll stay for the next poll.
// Besides, right after each command of `ab_dauer` or more, what it grew the resident heap by
// beyond `gewachsen` during its run: else the arenas each keep the pages of the last page or
// search they served, and the next search adds its working set on top. Only its own run counts:
// measured from the lowest size seen, a first sync's working set counted as every poll's, and at
// 100,000 mails the polls trimmed every arena hundreds of times a pass.
struct Dispatcher::Speicherabgabe {
    static constexpr std::chrono::milliseconds nach{1000};
    static constexpr std::size_t ab_bytes = 16u << 20;
    static constexpr std::size_t gewachsen = 2u << 20;
    // Commands quicker than this build no large working set; they skip the look at the heap
    // and the trim. The measure at each command's start is one read of /proc (about 1 µs).
    static constexpr std::chrono::microseconds ab_dauer{1000};

    // After a command that began at `belegt` bytes (`platform::anonym_belegt`) and ran for `dauer`.
    static void nach_befehl(std::size_t belegt, std::chrono::steady_clock::duration dauer) {
        if (dauer >= ab_dauer)
            (void)platform::im_lauf_gewachsenen_speicher_abgeben(belegt, gewachsen);
    }

    explicit Speicherabgabe(core::Laufzeit& l) : laufzeit(l) {}
    void vormerken() {
        if (geplant.exchange(true)) return;
        std::lock_guard sperre(mutex);
        // The timer replaced has fired and finished: `geplant` is cleared at its end.
        zeitgeber = laufzeit.nach(nach, [this] {
            (void)platform::freigegebenen_speicher_abgeben(ab_bytes);
            geplant = false;
        });
    }

    core::Laufzeit& laufzeit;
    std::atomic<bool> geplant{false};
    std::mutex mutex;
    core::Zeitgeber zeitgeber;  // last: stopped before the rest goes
};

struct Dispatcher::ErsteAntwort {
    std::atomic<bool> offen{true};
    std::move_only_function<void()> melden;
};

Dispatcher::Dispatcher(Befehlstabelle tabelle, std::shared_ptr<Zustaende> zustaende,
                       core::Laufzeit& laufzeit, Protokoll protokoll, Uhr uhr)
    : tabelle_(std::move(tabelle)),
      zustaende_(std::move(zustaende)),
      laufzeit_(laufzeit),
      protokoll_(std::move(protokoll)),
      uhr_(uhr ? std::move(uhr) : Uhr([] { return std::chrono::steady_clock::now(); })),
      abgabe_(std::make_shared<Speicherabgabe>(laufzeit)) {
    app_.zustaende = zustaende_.get();
    app_.laufzeit = &laufzeit_;
}

void Dispatcher::nach_erster_antwort(std::move_only_function<void()> melden) {
    erste_antwort_ = std::make_shared<ErsteAntwort>();
    erste_antwort_->melden = std::move(melden);
}

bool Dispatcher::timed_invoke(platform::Aufruf& aufruf) {
    const Namenskopie name(aufruf.befehl);
    erste_antwort_anhaengen(aufruf);
    const auto belegt = platform::anonym_belegt();
    const auto anfang = uhr_();
    const Weg weg = weiterleiten(aufruf);
    const auto dauer = uhr_() - anfang;
    const auto ganz = std::chrono::duration_cast<std::chrono::milliseconds>(dauer).count();
    const std::uint64_t ms = ganz > 0 ? static_cast<std::uint64_t>(ganz) : 0;
    if (ms >= kLangsamMs && protokoll_) protokoll_("kommando", ms, name.text());
    // A command on this thread has run inside this measure; a task measures its own run.
    if (weg == Weg::hier) Speicherabgabe::nach_befehl(belegt, dauer);
    if (weg != Weg::keiner) abgabe_->vormerken();
    return weg != Weg::keiner;
}

void Dispatcher::erste_antwort_anhaengen(platform::Aufruf& aufruf) {
    // Only the calls until then carry the hook; one of them answers first.
    if (erste_antwort_ && erste_antwort_->offen.load(std::memory_order_relaxed)) {
        aufruf.antwort.danach([e = erste_antwort_] {
            if (e->offen.exchange(false)) e->melden();
        });
    }
}

bool Dispatcher::vorab(platform::Aufruf& aufruf) {
    if (!host_gesetzt_->load(std::memory_order_acquire) || aufruf.befehl.starts_with("plugin:"))
        return false;
    const Befehlstabelle::Eintrag* eintrag = tabelle_.finden(aufruf.befehl);
    if (eintrag == nullptr || eintrag->route == Route::ui) return false;
    erste_antwort_anhaengen(aufruf);
    aufgabe_starten(*eintrag, aufruf);
    abgabe_->vormerken();
    return true;
}

platform::Aufrufhandler Dispatcher::vorab_handler() {
    return [this](platform::Aufruf& aufruf) { return vorab(aufruf); };
}

bool Dispatcher::invoke_dispatch(platform::Aufruf& aufruf) {
    return weiterleiten(aufruf) != Weg::keiner;
}

Dispatcher::Weg Dispatcher::weiterleiten(platform::Aufruf& aufruf) {
    // The framework's plugin commands go through the allow-list; the allowed
    // ones have no body here and answer as unknown.
    if (aufruf.befehl.starts_with("plugin:")) {
        if (plugin_befehl_erlaubt(aufruf.befehl, aufruf.fenster.label)) return Weg::keiner;
        aufruf.antwort.fehler(core::json::quote(nicht_erlaubt_text(aufruf.befehl)));
        return Weg::abgewiesen;
    }
    const Befehlstabelle::Eintrag* eintrag = tabelle_.finden(aufruf.befehl);
    if (eintrag == nullptr) return Weg::keiner;
    if (eintrag->route == Route::ui) {
        ausfuehren(*eintrag, aufruf, app_);
        return Weg::hier;
    }
    aufgabe_starten(*eintrag, aufruf);
    return Weg::aufgabe;
}

void Dispatcher::aufgabe_starten(const Befehlstabelle::Eintrag& eintrag, platform::Aufruf& aufruf) {
    // The task owns the call from here; the handler keeps no handle on it.
    auto geteilt = std::make_shared<platform::Aufruf>(std::move(aufruf));
    laufzeit_.starten([e = &eintrag, geteilt, app = app_] {
        const auto belegt = platform::anonym_belegt();
        const auto anfang = std::chrono::steady_clock::now();
        ausfuehren(*e, *geteilt, app);
        Speicherabgabe::nach_befehl(belegt, std::chrono::steady_clock::now() - anfang);
    });
}

platform::Aufrufhandler Dispatcher::handler() {
    return [this](platform::Aufruf& aufruf) { return timed_invoke(aufruf); };
}

}  // namespace kelvo::shell
