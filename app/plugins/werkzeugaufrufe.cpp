/*
 * Decides whether a plugin page's tool call runs at once, is refused, or first becomes a question
 * to the user. Each entry point that names a plugin starts by settling its manifest and rights,
 * and the tool is checked against those rights before anything else happens. A call that needs
 * consent is stored under a mark in the shared, locked Werkzeugfreigaben and returned as a
 * question. The answer takes that entry out again, repeats the plugin and rights checks, records a
 * folder grant if one was asked for, and then runs the stored call. Direct and approved calls meet
 * in verteilen, which hands them to the common road.
 */
#include "app/plugins/werkzeugaufrufe.hpp"

#include <atomic>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "app/laufzeit/sperren.hpp"
#include "app/planung/verschieben.hpp"
#include "app/planung/werkzeuge.hpp"
#include "app/plugins/installiert.hpp"
#include "app/werkzeuge/dateien.hpp"
#include "app/werkzeugruf/pool.hpp"
#include "app/werkzeugruf/rueckfrage.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/datenverzeichnis.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kGeaendert = "Plugin wurde geändert. Bitte Fenra Kelvo neu starten.";

// The manifest and rights a call goes by: the start's own, not copied, while its files are
// unchanged; else those read now.
struct Geprueft {
    // Filled exactly when beim_start is null; manifest() dereferences it unchecked, so a Geprueft
    // must be built with one of the two.
    std::optional<Manifest> gelesen;
    std::vector<werkzeugruf::Werkzeugrecht> gelesene_rechte;
    // Points into the caller's PluginsBeimStart, which must outlive this object.
    const Seitenplugin* beim_start = nullptr;
    [[nodiscard]] const Manifest& manifest() const {
        return beim_start ? beim_start->manifest : *gelesen;
    }
    // The span refers either to the start's entry or to this object's own vector, so it must not
    // be kept longer than the Geprueft itself.
    [[nodiscard]] std::span<const werkzeugruf::Werkzeugrecht> rechte() const {
        return beim_start ? std::span(beim_start->rechte) : std::span(gelesene_rechte);
    }
};

AppResult<Geprueft> geprueftes_manifest(const PluginsBeimStart& beim_start,
                                        std::string_view plugin) {
    // While its two files are the very ones the start read, the plugin is as it was then; else
    // it is read from disk, and bytes equal to those recorded at start are that manifest.
    const auto* beim_start_eintrag = seitenplugin_von(beim_start, plugin);
    // The cheap path: no manifest is loaded and no rights are derived, the result merely points at
    // the start's entry.
    if (beim_start_eintrag && manifestdateien_wie_beim_start(beim_start, *beim_start_eintrag))
        return Geprueft{std::nullopt, {}, beim_start_eintrag};
    // Hands plugin_laden the recorded text together with the manifest that belongs to it. Without
    // a start entry, or with an empty recorded text, it stays empty and there is nothing to
    // compare with.
    const BekanntesManifest bekannt =
        beim_start_eintrag && !beim_start_eintrag->manifesttext.empty()
            ? BekanntesManifest{beim_start_eintrag->manifesttext, &beim_start_eintrag->manifest}
            : BekanntesManifest{};
    auto p = plugin_laden(plugin, bekannt);
    if (!p) return std::unexpected(std::move(p.error()));
    auto& m = p->manifest;
    // A plugin with pages counts only as it was when its pages were checked; one that lost its
    // pages since is still held to that.
    const bool gebunden = m.ui.has_value() || beim_start_eintrag != nullptr;
    // A plugin without `ui` and without a start entry skips this test and goes by what is on disk
    // now, so it can be used without a restart.
    if (gebunden && !manifest_unveraendert(beim_start, m)) return abgewiesen(kGeaendert);
    // The rights must be derived before the next line moves the manifest out of `p`, since `m` is
    // a reference into it.
    auto rechte = plugin_rechte(m);
    return Geprueft{std::move(m), std::move(rechte), nullptr};
}

// Returns a copy so that the lock is released before a caller touches the file system. A failed
// lock counts as no grants, which leads to a question or a refusal and never to a wider read.
std::vector<fs::path> freigaben_von(core::Gesperrt<Werkzeugfreigaben>& verzeichnis,
                                    std::string_view plugin) {
    auto r = verzeichnis.sperren();
    if (!r) return {};
    const auto it = (*r)->ordner.find(plugin);
    return it == (*r)->ordner.end() ? std::vector<fs::path>{} : it->second;
}

// Runs the call with the plugin's grants for the file tools; nothing else is passed.
AppResult<WerkzeugantwortDto> verteilen(const Pluginwerkzeugumgebung& u, std::string_view plugin,
                                        const werkzeugruf::KernWerkzeug& karte,
                                        const Json& argumente) {
    // The road hands the file tools back to this closure, which runs in place; their answer is
    // written as text straight into the answer here and the road carries null. One pointer keeps
    // the closure inside the function object, without an allocation per call.
    AppResult<WerkzeugantwortDto> antwort(std::in_place);
    // Holds references to verteilen's parameters and to the text inside `antwort`. They stay valid
    // because the closure runs before werkzeugruf_verteilen returns; it must not be stored for
    // later.
    struct Dateiruf {
        const Pluginwerkzeugumgebung& u;
        std::string_view plugin, werkzeug;
        const Json& argumente;
        std::string& text;
    } ruf{u, plugin, karte.name, argumente, antwort->ergebnis.text};
    auto r = werkzeugruf::werkzeugruf_verteilen(
        u.betrieb, u.laufzeit, karte, argumente, nullptr,
        [d = &ruf]() -> werkzeugruf::Poolergebnis {
            // The grants are fetched at the moment of reading, so a folder that werkzeug_freigeben
            // has just added already counts for this call.
            auto text = plugin_datei_lesen(werkzeugruf::dateiwerkzeug_von(d->werkzeug), d->werkzeug,
                                           d->argumente, freigaben_von(d->u.freigaben, d->plugin));
            if (!text) return abgewiesen(text.error());
            d->text = std::move(*text);
            return nullptr;
        });
    // `antwort` may be replaced by an error only here, after the road has returned: earlier, the
    // closure's reference to its text would dangle. For a file tool `wert` becomes null and the
    // text carries the result.
    if (r)
        antwort->ergebnis.wert = std::move(*r);
    else
        antwort = std::unexpected(std::move(r.error()));
    return antwort;
}

// Stores the call and returns the question that refers to it. The DTO is built first because it
// copies the mark and the tool name, both of which are moved into the map afterwards. If the lock
// fails nothing is stored and no question goes out.
AppResult<WerkzeugantwortDto> eintragen(const Pluginwerkzeugumgebung& u,
                                        OffeneWerkzeugfreigabe eintrag, std::string text,
                                        std::optional<Json> verschiebung = std::nullopt) {
    auto marke = freigabemarke(core::jetzt_ms());
    WerkzeugrueckfrageDto frage{marke, eintrag.werkzeug, std::move(text), std::move(verschiebung)};
    auto r = u.freigaben.sperren();
    if (!r) return abgewiesen(kKernUnklar);
    const auto jetzt = std::max<std::int64_t>(core::jetzt_ms(), 0);
    // Old questions are cleared out whenever a new one is entered. With the limit of 300000 ms, an
    // entry aged 299999 ms stays and one aged 300000 ms goes.
    std::erase_if((*r)->offen, [jetzt](const auto& e) {
        return jetzt - e.second.erstellt_ms >= kFreigabeFristMs;
    });
    // Stamped here with the same clock value the clearing used, so callers may leave the field at
    // 0.
    eintrag.erstellt_ms = jetzt;
    (*r)->offen.insert_or_assign(std::move(marke), std::move(eintrag));
    return WerkzeugantwortDto{{}, std::move(frage)};
}

}  // namespace

std::string freigabemarke(std::int64_t jetzt_ms) {
    // Shared by all threads and counted up atomically, so two calls never get the same number
    // while the program runs. If the first call passes -5 and the second 1700, the marks are
    // "wz-0-1" and "wz-1700-2".
    static std::atomic<std::uint64_t> gezaehlt{0};
    return fmt::format("wz-{}-{}", std::max<std::int64_t>(jetzt_ms, 0), ++gezaehlt);
}

AppResult<std::vector<werkzeugruf::Werkzeugrecht>> plugin_laden_und_pruefen(
    const PluginsBeimStart& beim_start, std::string_view plugin) {
    auto m = geprueftes_manifest(beim_start, plugin);
    if (!m) return std::unexpected(std::move(m.error()));
    // The span points into `m` or the start's entry; copying it into a vector gives the caller
    // rights that outlive this function.
    const auto rechte = m->rechte();
    return std::vector(rechte.begin(), rechte.end());
}

AppResult<std::vector<WerkzeugbeschreibungDto>> werkzeug_liste(const PluginsBeimStart& beim_start,
                                                               std::string_view plugin) {
    auto rechte = plugin_laden_und_pruefen(beim_start, plugin);
    if (!rechte) return std::unexpected(std::move(rechte.error()));
    auto zeilen = werkzeugruf::werkzeuge_mit_rechten(*rechte);
    // A page is never offered what the road refuses it.
    std::erase_if(zeilen, [](const auto* w) { return w->nur_einstellungen; });
    return plugin_werkzeug_beschreibungen(zeilen);
}

std::vector<WerkzeugbeschreibungDto> plugin_werkzeug_beschreibungen(
    const std::vector<const werkzeugruf::KernWerkzeug*>& zeilen) {
    std::vector<WerkzeugbeschreibungDto> liste;
    liste.reserve(zeilen.size());
    // Name, description and schema are copied into strings of their own, so the list does not
    // depend on the rows afterwards.
    for (const auto* w : zeilen)
        liste.push_back({std::string(w->name), std::string(w->beschreibung),
                         std::string(werkzeugruf::recht_name(w->recht)), w->folgenreich,
                         std::string(w->schema)});
    return liste;
}

AppResult<std::vector<TextPaar>> werkzeug_rechte(const PluginsBeimStart& beim_start,
                                                 std::string_view plugin) {
    auto rechte = plugin_laden_und_pruefen(beim_start, plugin);
    if (!rechte) return std::unexpected(std::move(rechte.error()));
    return rechte_mit_beschreibung(*rechte);
}

AppResult<WerkzeugantwortDto> werkzeug_rufen(const Pluginwerkzeugumgebung& u,
                                             std::string_view plugin, std::string_view werkzeug,
                                             const Json& argumente) {
    // Kept as a whole rather than just its rights, because the folder question further down needs
    // the manifest's name.
    auto m = geprueftes_manifest(u.beim_start, plugin);
    if (!m) return std::unexpected(std::move(m.error()));
    auto zeile = werkzeugruf::werkzeug_recht_pruefen(werkzeug, m->rechte());
    if (!zeile) return abgewiesen(werkzeugruf::werkzeug_recht_fehler_text(zeile.error()));
    // Builds the entry on demand, so a call that runs straight away does not copy its arguments.
    const auto eintrag = [&] {
        return OffeneWerkzeugfreigabe{std::string(plugin), std::string(werkzeug), argumente, 0, {}};
    };
    // Consequential tools always leave through this branch with a question or an error; they reach
    // verteilen solely through werkzeug_freigeben.
    if ((*zeile)->folgenreich) {
        // The user is never asked to approve a call that could not run.
        if (auto p = werkzeugruf::kernaufruf_pruefen(werkzeug, argumente); !p)
            return std::unexpected(std::move(p.error()));
        std::optional<Json> verschiebung;
        // The preview is computed before asking, and if it fails the call is refused without a
        // question. On success it travels with the question as `planningMove`.
        if ((*zeile)->planung == planning_move_event) {
            auto v = planungsverschiebung_vorschau(argumente, planungsumgebung(u.betrieb));
            if (!v) return abgewiesen(v.error());
            verschiebung = std::move(*v);
        }
        // The facts only enrich the question's text. Without a reader, or when its lock fails,
        // they stay at their defaults and the question is asked all the same.
        werkzeugruf::Fragefakten fakten;
        if (u.betrieb.leser)
            if (auto leser = u.betrieb.leser->sperren())
                fakten = werkzeugruf::fragefakten_laden(**leser, werkzeug, argumente);
        return eintragen(u, eintrag(),
                         werkzeugruf::werkzeug_rueckfrage_volltext(werkzeug, argumente, fakten),
                         std::move(verschiebung));
    }
    // A file tool has its folder resolved first and that folder compared with the plugin's grants.
    // A covered folder falls through to verteilen; otherwise the call ends here with a refusal or
    // a question.
    if ((*zeile)->recht == werkzeugruf::Werkzeugrecht::DateienLesen) {
        auto ordner =
            dateiwerkzeug_ordner(werkzeugruf::dateiwerkzeug_von(werkzeug), werkzeug, argumente);
        if (!ordner) return abgewiesen(ordner.error());
        if (!freigabe_fuer(*ordner, freigaben_von(u.freigaben, plugin))) {
            // Never asked: one yes would open every file beneath.
            if (auto nein = platform::freigabe_verwehrt(*ordner)) return abgewiesen(*nein);
            // Setting `ordner` is what makes a later yes grant the folder; entries of
            // consequential calls leave it empty.
            auto frage = eintrag();
            frage.ordner = *ordner;
            return eintragen(u, std::move(frage), ordnerfrage_text(m->manifest().name, *ordner));
        }
    }
    return verteilen(u, plugin, **zeile, argumente);
}

AppResult<WerkzeugantwortDto> werkzeug_freigeben(const Pluginwerkzeugumgebung& u,
                                                 std::string_view marke, bool ja) {
    // The entry is moved out and erased under one lock, so of two answers to the same mark just
    // one gets it and the other receives kRueckfrageWeg. The block ends before the call runs
    // because verteilen may take this same lock again through freigaben_von.
    OffeneWerkzeugfreigabe eintrag;
    {
        auto r = u.freigaben.sperren();
        if (!r) return abgewiesen(kKernUnklar);
        const auto it = (*r)->offen.find(marke);
        if (it == (*r)->offen.end()) return abgewiesen(kRueckfrageWeg);
        eintrag = std::move(it->second);
        (*r)->offen.erase(it);
    }
    // A no is a normal result rather than an error: the page receives an object with "abgelehnt"
    // set to true and the tool's name.
    if (!ja)
        return WerkzeugantwortDto{{Json{{"abgelehnt", true}, {"werkzeug", eintrag.werkzeug}}, {}},
                                  std::nullopt};
    // Time has passed since the question, so the plugin and its right to the tool are checked
    // afresh. A plugin changed in the meantime fails here, before any folder is granted.
    auto rechte = plugin_laden_und_pruefen(u.beim_start, eintrag.plugin);
    if (!rechte) return std::unexpected(std::move(rechte.error()));
    const auto karte = werkzeugruf::werkzeug_recht_pruefen(eintrag.werkzeug, *rechte);
    if (!karte) return abgewiesen(werkzeugruf::werkzeug_recht_fehler_text(karte.error()));
    // The grant has to be recorded before verteilen, whose file closure reads the grants anew. It
    // remains for later calls even if this one then fails.
    if (eintrag.ordner) {
        auto r = u.freigaben.sperren();
        if (!r) return abgewiesen(kKernUnklar);
        auto& ordner = (*r)->ordner[eintrag.plugin];
        // Several questions for the same folder can be open at once; a second yes must not list it
        // twice.
        if (std::find(ordner.begin(), ordner.end(), *eintrag.ordner) == ordner.end())
            ordner.push_back(*eintrag.ordner);
    }
    return verteilen(u, eintrag.plugin, **karte, eintrag.argumente);
}

}  // namespace kelvo::app
