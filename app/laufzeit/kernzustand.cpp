#include "app/laufzeit/kernzustand.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

#include "app/laufzeit/modell_einstellung.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/utf8.hpp"
#include "search/suchindex.hpp"
#include "standards/mail/adapter.hpp"
#include "store/ablageschaden.hpp"
#include "store/konten.hpp"
#include "store/leser.hpp"
#include "store/protokollstand.hpp"
#include "store/schreibsperre.hpp"

namespace kelvo::app {

namespace {

std::optional<std::string> umgebung(const char* name) {
    const char* wert = std::getenv(name);
    if (!wert || !platform::utf8_gueltig(wert)) return std::nullopt;
    return std::string(wert);
}

// A text as a sentence of the notice: with its full stop.
std::string satz(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}

// An unsigned decimal with an optional leading "+"; 0 and everything else
// unusable gives none.
std::optional<std::uint64_t> breite_lesen(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
    if (fehler != std::errc() || ende != s.data() + s.size() || wert == 0) return std::nullopt;
    return wert;
}

}  // namespace

Anhangsregistergriff anhangsregister_neu() {
    return std::make_shared<core::Gesperrt<Anhangsregister>>();
}

Anhangsregistergriff anhangsregister_fuer_konto(std::string konto,
                                                std::shared_ptr<core::Backend> backend) {
    Anhangsregister r;
    r.anbieter.emplace(konto, std::move(backend));
    r.konto = std::move(konto);
    return std::make_shared<core::Gesperrt<Anhangsregister>>(std::in_place, std::move(r));
}

std::optional<Registeranbieter> anbieter_im_register(core::Gesperrt<Anhangsregister>& register_,
                                                     std::optional<std::string_view> konto) {
    auto r = register_.sperren();
    if (!r || (**r).konto.empty()) return std::nullopt;
    auto k = konto_oder_standard(konto, (**r).konto);
    auto gefunden = (**r).anbieter.find(k);
    if (gefunden == (**r).anbieter.end() || !gefunden->second) return std::nullopt;
    return Registeranbieter{std::move(k), gefunden->second};
}

void anhangsregister_anfrage(core::Gesperrt<Anhangsregister>& register_, std::string konto,
                             std::shared_ptr<core::Backend> anbieter) {
    if (auto r = register_.sperren())
        (**r).anbieter.insert_or_assign(std::move(konto), std::move(anbieter));
}

void anhangsregister_konto_entfernen(core::Gesperrt<Anhangsregister>& register_,
                                     std::string_view konto) {
    auto r = register_.sperren();
    if (!r) return;
    if (auto eintrag = (**r).anbieter.find(std::string(konto)); eintrag != (**r).anbieter.end())
        (**r).anbieter.erase(eintrag);
    if ((**r).letzter_abruf && (**r).letzter_abruf->konto == konto) (**r).letzter_abruf.reset();
}

void anhangsregister_uebernehmen(core::Gesperrt<Anhangsregister>& ziel,
                                 core::Gesperrt<Anhangsregister>& quelle) {
    Anhangsregister inhalt;
    if (auto q = quelle.sperren()) inhalt = std::exchange(**q, {});
    if (auto z = ziel.sperren()) {
        (**z).konto = std::move(inhalt.konto);
        (**z).anbieter = std::move(inhalt.anbieter);
        (**z).letzter_abruf.reset();
    }
}

std::shared_ptr<const agent::EndpunktVerbindung> ki_verbindung_aus_teilen(
    std::string_view url, std::string modell, std::optional<std::string> schluessel,
    std::chrono::seconds zeitlimit, std::chrono::seconds stillstandslimit) {
    return agent::modellverbindung_neu(url, std::move(modell), std::move(schluessel), zeitlimit,
                                       stillstandslimit);
}

std::shared_ptr<const agent::EndpunktVerbindung> ki_aus_umgebung() {
    const auto url = umgebung("TARVEX_LLM_URL");
    if (!url) return nullptr;
    return ki_verbindung_aus_teilen(*url, umgebung("TARVEX_LLM_MODEL").value_or("qwen3"),
                                    umgebung("TARVEX_LLM_KEY"), kModellZeitlimit,
                                    kModellStillstandslimit);
}

search::Vektoreinstellungen llm_einbett_breite_lesen(store::Store& store) {
    search::Vektoreinstellungen o;
    if (auto wert = store::store_get_meta(store, "llm_einbett_breite"); wert && *wert) {
        if (const auto b = breite_lesen(**wert)) o.breite = static_cast<std::size_t>(*b);
    }
    return o;
}

namespace {

// The index is derived from the store: a damaged one costs its rebuild, never
// the mailbox. It is moved aside, opened empty and noted, and the index task
// queues every stored mail for it and says so once. `beiseite`: it is set
// aside whatever it holds, with this note (why it was).
AppResult<search::Suchindex> index_am_ordner_oeffnen(
    const std::filesystem::path& indexordner, const search::Vektoreinstellungen& einstellungen,
    std::optional<std::string_view> beiseite) {
    // The index holds the mail's words: as private as the directory. A path
    // that cannot be a directory is left to the index's own error.
    (void)platform::datenverzeichnis_anlegen(indexordner);
    if (!beiseite) {
        auto index = search::suchindex_am_ordner_oeffnen(indexordner, einstellungen);
        if (index) return std::move(*index);
        if (index.error().kind != search::SearchError::Kind::Beschaedigt)
            return std::unexpected(AppError::search(std::move(index.error())));
        std::cerr << index.error().text() << '\n';
    }
    if (auto weg = search::suchindex_beiseitelegen(indexordner); !weg)
        return std::unexpected(AppError::search(std::move(weg.error())));
    auto index = search::suchindex_am_ordner_oeffnen(indexordner, einstellungen);
    if (!index) return std::unexpected(AppError::search(std::move(index.error())));
    auto vermerkt =
        search::suchindex_vermerken(*index, suchindex_neuaufbau_vermerk, beiseite.value_or("1"));
    if (vermerkt) vermerkt = search::suchindex_commit(*index);
    if (!vermerkt) return std::unexpected(AppError::search(std::move(vermerkt.error())));
    return std::move(*index);
}

// The index's note of the store it was built from.
constexpr std::string_view kIndexAblage = "ablage";

// A log that SQLite must not replay over tarvex.db, set aside under "beschaedigt": one whose
// store identity is not the file's own (a log carried over from another folder), and one
// that continues a later state than the file's (a backup restored beside a newer log). The
// answer is the index's note for the notice; none when the log stays.
std::optional<std::string_view> unpassendes_log_beiseitelegen(
    const std::filesystem::path& datenordner, const std::filesystem::path& datei) {
    std::error_code f;
    const auto log = std::filesystem::file_size(datei.string() + "-wal", f);
    if (f || log == 0) return std::nullopt;
    const auto ohne = store::store_kennung_der_datei(datei, false);
    const auto mit = store::store_kennung_der_datei(datei, true);
    const bool fremd = ohne && mit && *ohne != *mit;
    if (!fremd &&
        store::log_befund(datei, store::kAblageProtokollstand) != store::Logbefund::datei_aelter)
        return std::nullopt;
    const auto ziel = store::beiseite_ziel(datenordner, "tarvex", core::jetzt_ms(),
                                           fremd ? "-fremdes-log" : "-neueres-log");
    if (!store::log_beiseitelegen(datei, ziel)) {
        std::cerr << "Protokoll neben tarvex.db blieb liegen: " << datei.string() << "-wal\n";
        return std::nullopt;
    }
    std::cerr << "Protokoll neben tarvex.db beiseitegelegt: " << ziel.string() << "-wal\n";
    return fremd ? suchindex_fremdes_log_wert : suchindex_neueres_log_wert;
}

// What a look before the core set aside, by data folder: the core's open gives its notice.
std::mutex beiseite_sperre;
std::map<std::filesystem::path, std::string_view> beiseite_vorgemerkt;

}  // namespace

void ablage_protokoll_pruefen(const std::filesystem::path& datenordner) {
    if (const auto vermerk =
            unpassendes_log_beiseitelegen(datenordner, datenordner / "tarvex.db")) {
        const std::lock_guard l(beiseite_sperre);
        beiseite_vorgemerkt[datenordner] = *vermerk;
    }
}

std::expected<SpeicherUndIndex, AppError> speicher_und_index_oeffnen(
    const std::optional<std::filesystem::path>& datenordner) {
    if (!datenordner) {
        auto store = store::store_open_in_memory();
        if (!store) return std::unexpected(AppError::store(std::move(store.error())));
        auto index = search::suchindex_anlegen(llm_einbett_breite_lesen(*store));
        if (!index) return std::unexpected(AppError::search(std::move(index.error())));
        return SpeicherUndIndex{std::move(*store), std::move(*index)};
    }
    // Only the user may enter the data directory.
    if (auto r = platform::datenverzeichnis_anlegen(*datenordner); !r)
        return std::unexpected(AppError::ablage(r.error().text()));
    const auto datei = *datenordner / "tarvex.db";
    // SQLite would replay a log of another store, or one that continues a later state, over
    // this mailbox. It is kept aside and the file opens as it stands.
    auto beiseite = unpassendes_log_beiseitelegen(*datenordner, datei);
    if (const std::lock_guard l(beiseite_sperre); !beiseite) {
        if (const auto v = beiseite_vorgemerkt.find(*datenordner); v != beiseite_vorgemerkt.end()) {
            beiseite = v->second;
            beiseite_vorgemerkt.erase(v);
        }
    }
    auto store = store::store_oeffnen(datei);
    if (!store) return std::unexpected(AppError::store(std::move(store.error())));
    const auto kennung = store::store_kennung(*store);
    const auto einstellungen = llm_einbett_breite_lesen(*store);
    const auto indexordner = *datenordner / "index";
    auto index = index_am_ordner_oeffnen(indexordner, einstellungen, beiseite);
    if (!index) return std::unexpected(std::move(index.error()));
    // An index of another store is rebuilt from this one; one from before learns this one's.
    if (kennung && *kennung) {
        auto eigene = search::suchindex_vermerk(*index, kIndexAblage);
        if (eigene && !eigene->empty() && *eigene != **kennung) {
            // The opened one lets go of the files and the lock first.
            auto leer = search::suchindex_anlegen(einstellungen);
            if (!leer) return std::unexpected(AppError::search(std::move(leer.error())));
            *index = std::move(*leer);
            index = index_am_ordner_oeffnen(indexordner, einstellungen, suchindex_fremd_wert);
            if (!index) return std::unexpected(std::move(index.error()));
            eigene = std::string();
        }
        if (eigene && eigene->empty()) {
            auto r = search::suchindex_vermerken(*index, kIndexAblage, **kennung);
            if (r) r = search::suchindex_commit(*index);
            if (!r) std::cerr << r.error().text() << '\n';
        }
    }
    return SpeicherUndIndex{std::move(*store), std::move(*index)};
}

AppResult<bool> suchindex_erneuern(Kernzustand& kern) {
    if (!kern.datenordner || !search::suchindex_beschaedigt(kern.api.index)) return false;
    const auto einstellungen = llm_einbett_breite_lesen(kern.api.haupt.speicher);
    // The running handles let go of the files and the engine's lock first.
    auto leer = search::suchindex_anlegen(einstellungen);
    if (!leer) return std::unexpected(AppError::search(std::move(leer.error())));
    kern.api.index = std::move(*leer);
    std::error_code f;
    const auto ordner = *kern.datenordner / "index";
    const bool fehlte = !std::filesystem::exists(ordner / "iamglass", f);
    auto index = index_am_ordner_oeffnen(ordner, einstellungen,
                                         fehlte ? suchindex_fehlte_wert : std::string_view("1"));
    if (!index) return std::unexpected(std::move(index.error()));
    kern.api.index = std::move(*index);
    // Vectors lost with a deleted folder come again from the stored mail.
    kern.api.einbettung_nachholen = true;
    return true;
}

std::expected<Kernzustand, AppError> kern_oeffnen(
    const std::optional<std::filesystem::path>& datenordner) {
    auto offen = speicher_und_index_oeffnen(datenordner);
    if (!offen) return std::unexpected(std::move(offen.error()));
    Kern api{{},      kontozugang_ohne_postfach(std::move(offen->store)),
             {},      std::move(offen->index),
             nullptr, true};
    return Kernzustand{std::move(api), anhangsregister_neu(), datenordner, ki_aus_umgebung()};
}

std::expected<Kernzustand, AppError> kern_mit_konto_oeffnen(
    const std::optional<std::filesystem::path>& datenordner, std::unique_ptr<core::Backend> backend,
    std::string konto, std::string anzeigename) {
    auto offen = speicher_und_index_oeffnen(datenordner);
    if (!offen) return std::unexpected(std::move(offen.error()));
    // The account's kind lives in its setting `protokoll`; an existing row stays.
    if (auto r = store::store_add_account(offen->store, konto, anzeigename, konto, "graph"); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    core::BackendHandle geteilt = std::move(backend);
    auto register_ = anhangsregister_fuer_konto(konto, geteilt);
    Kern api{konto,   Kontozugang{std::move(offen->store), std::move(geteilt)},
             {},      std::move(offen->index),
             nullptr, true};
    return Kernzustand{std::move(api), std::move(register_), datenordner, ki_aus_umgebung()};
}

void kern_ersetzen(Kernzustand& kern, Kernzustand neu) {
    // The running registry keeps its handle (AppState holds it too) and its
    // running downloads; it takes over the new core's account and providers.
    anhangsregister_uebernehmen(*kern.anhaenge, *neu.anhaenge);
    neu.anhaenge = kern.anhaenge;
    // Connecting or removing an account changes no model setting: the running
    // connection (stored endpoint and key, not only the environment's) stays,
    // and so does the embedding client while the new index has its width.
    if (kern.modell) neu.modell = kern.modell;
    if (kern.api.einbettung && !neu.api.einbettung &&
        kern.api.einbettung->breite == search::suchindex_vektorbreite(neu.api.index))
        neu.api.einbettung = kern.api.einbettung;
    kern = std::move(neu);
}

Ablagestoerung ablagestoerung_erkennen(const std::filesystem::path& datenordner,
                                       const AppError& fehler) {
    // The folder and its database as the operating system lets this user at them; first, for
    // a read-only folder fails the index's lock too, as if another process held it.
    const auto datei = datenordner / "tarvex.db";
    std::error_code ec;
    const bool da = std::filesystem::exists(datei, ec);
    if (::access(datenordner.c_str(), R_OK | X_OK) != 0 ||
        (da && ::access(datei.c_str(), R_OK) != 0))
        return errno == EACCES || errno == EPERM ? Ablagestoerung::keine_rechte
                                                 : Ablagestoerung::sonstige;
    if (da && (::access(datenordner.c_str(), W_OK) != 0 || ::access(datei.c_str(), W_OK) != 0))
        return Ablagestoerung::schreibgeschuetzt;
    if (const auto* s = std::get_if<search::SearchError>(&fehler.inhalt);
        s != nullptr && s->kind == search::SearchError::Kind::Gesperrt)
        return Ablagestoerung::gesperrt;
    if (const auto* s = std::get_if<store::StoreError>(&fehler.inhalt)) {
        if (s->datei_beschaedigt()) return Ablagestoerung::beschaedigt;
        if (s->nur_lesbar()) return Ablagestoerung::schreibgeschuetzt;
        if (s->ohne_rechte()) return Ablagestoerung::keine_rechte;
    }
    return Ablagestoerung::sonstige;
}

bool ablage_lesbar(Ablagestoerung stoerung) {
    return stoerung == Ablagestoerung::gesperrt || stoerung == Ablagestoerung::schreibgeschuetzt;
}

std::expected<store::Store, store::OeffnenFehler> leser_oeffnen(
    const std::filesystem::path& datenordner, std::optional<Ablagestoerung> stoerung,
    bool im_arbeitsspeicher) {
    using store::Leserort;
    const auto ort = [&] {
        if (im_arbeitsspeicher) return Leserort::arbeitsspeicher;
        if (!stoerung) return Leserort::datenordner;
        if (!ablage_lesbar(*stoerung)) return Leserort::arbeitsspeicher;
        return *stoerung == Ablagestoerung::schreibgeschuetzt ? Leserort::unveraenderlich
                                                              : Leserort::nur_lesend;
    }();
    return store::store_leser_oeffnen(datenordner, ort);
}

std::shared_ptr<store::Nebenleser> nebenleser_anlegen(const std::filesystem::path& datenordner,
                                                      const store::Store& leser,
                                                      std::optional<Ablagestoerung> stoerung) {
    if (stoerung || !leser.on_disk()) return nullptr;
    return std::make_shared<store::Nebenleser>(
        [datenordner] { return store::store_nebenleser_oeffnen(datenordner); }, nebenleser_anzahl);
}

std::string ablagestoerung_hinweis(Ablagestoerung stoerung,
                                   const std::filesystem::path& datenordner,
                                   const AppError& fehler) {
    const std::string ordner = datenordner.string();
    static constexpr std::string_view fluechtig =
        " Es startet jetzt flüchtig weiter — was hier ankommt, überlebt das Fenster nicht.";
    switch (stoerung) {
        case Ablagestoerung::gesperrt:
            // The co-worker's database has no process lock: a message stored here is answered
            // by the co-worker of the process that holds the folder.
            return "Fenra Kelvo läuft bereits mit der Ablage unter " + ordner +
                   ". Dieses Fenster zeigt die gespeicherte Post nur an; ändern und senden lässt "
                   "sich im anderen Fenster. Nachrichten an Kel nimmt es an: Kel im anderen "
                   "Fenster beantwortet sie.";
        case Ablagestoerung::schreibgeschuetzt:
            return "Die Ablage unter " + ordner +
                   " ist schreibgeschützt. Kelvo zeigt die gespeicherte Post, kann aber nichts "
                   "speichern, bis der Ordner wieder beschreibbar ist.";
        case Ablagestoerung::keine_rechte:
            return "Kelvo darf die Ablage unter " + ordner +
                   " nicht lesen: " + satz(fehler.text()) + std::string(fluechtig);
        case Ablagestoerung::beschaedigt:
            // Without the engine's English: what happened and what comes next.
            return "Die Ablage unter " + ordner +
                   " ist beschädigt und ließ sich nicht beiseitelegen; sie bleibt, wie sie ist." +
                   std::string(fluechtig);
        case Ablagestoerung::sonstige:
            break;
    }
    return "Die Ablage unter " + ordner + " ließ sich nicht öffnen: " + satz(fehler.text()) +
           std::string(fluechtig);
}

std::expected<store::Ablagerettung, store::StoreError> beschaedigte_ablage_beiseitelegen(
    const std::filesystem::path& datenordner) {
    return store::ablage_beiseitelegen(datenordner, core::jetzt_ms());
}

void ablageschaden_beobachten(std::function<void(const std::filesystem::path& datei)> waechter) {
    store::ablageschaden_beobachten(std::move(waechter));
}

std::string neuaufbau_hinweis(const store::Ablagerettung& rettung) {
    std::string text = "Die beschädigte Ablage liegt unverändert unter " +
                       rettung.beiseite.string() + ". Kelvo hat eine neue angelegt";
    text += rettung.konten_gelesen
                ? ", die Konten wieder verbunden und holt die Post neu vom Server."
                : "; die Konten ließen sich nicht mehr lesen und sind neu zu verbinden.";
    if (!rettung.verloren.empty()) {
        text += " Nicht mehr zu lesen war: ";
        for (std::size_t i = 0; i < rettung.verloren.size(); ++i) {
            if (i > 0) text += ", ";
            text += rettung.verloren[i];
        }
        text += '.';
    }
    return text;
}

std::filesystem::path versandjournal_pfad(const std::filesystem::path& datenordner) {
    return datenordner / "versandjournal";
}

void versandjournal_reste_aufraeumen(const std::filesystem::path& datenordner) {
    if (auto r = mail::versandjournal_reste_abschliessen(versandjournal_pfad(datenordner)); !r)
        std::cerr << r.error().text() << '\n';
}

void schreibsperre_merken(std::optional<Ablagestoerung> stoerung) {
    if (stoerung == Ablagestoerung::gesperrt)
        store::schreibsperre_setzen(store::Schreibsperre::gehalten);
    else if (stoerung == Ablagestoerung::schreibgeschuetzt)
        store::schreibsperre_setzen(store::Schreibsperre::schreibgeschuetzt);
}

}  // namespace kelvo::app
