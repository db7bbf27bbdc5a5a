#pragma once

// Memory entries (`gedaechtnis_erinnerungen`) with their numbered versions, the reasons of
// versions and the conflicts between a current statement and a differing one; the clean-up's
// record of removed items (`gedaechtnis_entfernt`) and the analysed messages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/pflege.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The statement query of the topic's memory list, ?1 the asking conversation.
extern const std::string_view kThemenaussagenSql;

// One statement of the topic: entry, thread, version and order.
struct Aussagekopf {
    std::int64_t erinnerung = 0;
    std::int64_t aktuell = 0;
    std::int64_t version = 0;
    std::int64_t nummer = 0;
    std::int64_t beleg = 0;
    std::int64_t zeit = 0;
    std::int64_t faden = 0;
    std::string schluessel;
    std::string thema;
    std::string text;
    std::string zitat;
    std::string quelle;
    bool widerspruch = false;
    std::optional<std::string> einordnung_art;  // none: an active fact
    std::optional<std::string> einordnung_zustand;
};
// The statement row with its care row as stored.
struct Aussagezeile : Aussagekopf {
    Pflegezeile pflege;
};
// The usable statements of the topic of `gespraech` in no particular order: current versions
// and the new versions of open conflicts of unlocked entries whose evidence is a message of the
// topic outside a locked section; read in one snapshot.
[[nodiscard]] Ergebnis<std::vector<Aussagezeile>> aussagezeilen_laden(store::Verbindung& v,
                                                                      std::int64_t gespraech);
// A statement as the memory page's topic file shows it: with its order and the reason of its
// version (none stored: none), without the care row the page's memory list carries.
struct Seitenaussage : Aussagekopf {
    std::optional<std::string> begruendung;
};
// The rows of `aussagezeilen_laden` in that form.
[[nodiscard]] Ergebnis<std::vector<Seitenaussage>> seitenaussagen_laden(store::Verbindung& v,
                                                                        std::int64_t gespraech);

// Those of them of the entries in `ids`, a JSON array of entry ids.
[[nodiscard]] Ergebnis<std::vector<Aussagezeile>> aussagezeilen_der_erinnerungen(
    store::Verbindung& v, std::int64_t gespraech, std::string_view ids);
// What the ranking reads of those of them whose version is one of `ids`, a JSON array of
// version ids: entry, version, key, thread title, text, order state and open conflict; the other
// members stay empty.
[[nodiscard]] Ergebnis<std::vector<Aussagekopf>> rangzeilen_der_versionen(store::Verbindung& v,
                                                                          std::int64_t gespraech,
                                                                          std::string_view ids);
// Up to `anzahl` version ids below `unter` whose text matches the FTS5 expression `ausdruck` in
// the word index, of every topic, the highest first.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> versionen_im_textindex(store::Verbindung& v,
                                                                         std::string_view ausdruck,
                                                                         std::int64_t unter,
                                                                         std::int64_t anzahl);
// The version ids of the entries whose key or thread title match `ausdruck` in the word indexes,
// of every topic.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> versionen_ueber_eintraege(
    store::Verbindung& v, std::string_view ausdruck);
// The version ids whose text, key or thread title the word indexes may match otherwise than a
// search over their lower-cased JSON text: with a dotted capital I or a control character.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> versionen_ausser_wortindex(store::Verbindung& v);
// Up to `anzahl` version ids below `vor`, of every topic, the highest first.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> versionen_unter(store::Verbindung& v,
                                                                  std::int64_t vor,
                                                                  std::int64_t anzahl);
// The entries of the topic that are pinned, contested or decisions.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> vorrangige_erinnerungen(store::Verbindung& v,
                                                                          std::int64_t gespraech);
// What the word search reads of a statement.
struct Wortkandidat {
    std::int64_t erinnerung = 0;
    std::int64_t version = 0;
    std::string thema;
    std::string schluessel;
    std::string text;
};
// Those of them whose version text, key or thread title matches the FTS5 expression
// `ausdruck` in the word indexes, and those the indexes may miss (`versionen_ausser_wortindex`),
// newest version first, each to `weiter` until it answers false.
[[nodiscard]] Ergebnis<void> wortkandidaten_lesen(
    store::Verbindung& v, std::int64_t gespraech, std::string_view ausdruck,
    const std::function<bool(const Wortkandidat&)>& weiter);
// What the word search reads of every usable statement of the topic, newest version first.
[[nodiscard]] Ergebnis<std::vector<Wortkandidat>> wortkandidaten_alle(store::Verbindung& v,
                                                                      std::int64_t gespraech);
// How many usable statements the topic has.
[[nodiscard]] Ergebnis<std::int64_t> aussagen_zaehlen(store::Verbindung& v, std::int64_t gespraech);
// Whether it has one.
[[nodiscard]] Ergebnis<bool> aussage_vorhanden(store::Verbindung& v, std::int64_t gespraech);

// The message exists and lies above its conversation's clean-up boundary.
[[nodiscard]] Ergebnis<bool> nachricht_nach_bereinigung(store::Verbindung& v,
                                                        std::int64_t nachricht);
// A memory item the clean-up removed, by kind ("erinnerung", "faden", …).
[[nodiscard]] Ergebnis<bool> gedaechtnis_entfernt_pruefen(store::Verbindung& v,
                                                          std::string_view art, std::int64_t id);
[[nodiscard]] Ergebnis<bool> bereits_analysiert(store::Verbindung& v, std::int64_t nachricht);
[[nodiscard]] Ergebnis<void> analyse_vermerken(store::Verbindung& v, std::int64_t nachricht,
                                               std::int64_t zeit);
// Whether the job was cancelled; a job that does not exist fails.
[[nodiscard]] Ergebnis<bool> arbeit_abgebrochen(store::Verbindung& v, std::int64_t arbeit);
// The text of the user's message in the conversation; none when it is none.
[[nodiscard]] Ergebnis<std::optional<std::string>> nutzernachricht_suchen(store::Verbindung& v,
                                                                          std::int64_t nachricht,
                                                                          std::int64_t gespraech);
// The same for a message that must be one.
[[nodiscard]] Ergebnis<std::string> nutzernachricht_lesen(store::Verbindung& v,
                                                          std::int64_t nachricht,
                                                          std::int64_t gespraech);

// The entry's current version when it belongs to the topic of `gespraech`; none otherwise.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> aktuelle_version_im_thema(
    store::Verbindung& v, std::int64_t gespraech, std::int64_t erinnerung);
// The topic's first entry with the key; none without one.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> erinnerung_mit_schluessel(
    store::Verbindung& v, std::int64_t gespraech, std::string_view schluessel);
// A new entry of the conversation in the thread; its id.
[[nodiscard]] Ergebnis<std::int64_t> erinnerung_anlegen(store::Verbindung& v,
                                                        std::int64_t gespraech, std::int64_t faden,
                                                        std::string_view schluessel);
// The entry's current version (0 for none) and whether it is locked; an entry that does not
// exist fails.
[[nodiscard]] Ergebnis<std::pair<std::int64_t, bool>> erinnerungsstand_lesen(
    store::Verbindung& v, std::int64_t erinnerung);
// Whether the text is the entry's current version or the new version of an open conflict.
[[nodiscard]] Ergebnis<bool> version_mit_text_vorhanden(store::Verbindung& v,
                                                        std::int64_t erinnerung,
                                                        std::string_view text,
                                                        std::int64_t aktuell);
// The entry's next version with the origin of its words (see `herkunft` of the versions'
// table; none: unknown); inside the caller's transaction. Answers its id.
[[nodiscard]] Ergebnis<std::int64_t> version_anlegen(store::Verbindung& v, std::int64_t erinnerung,
                                                     std::string_view text, std::int64_t beleg,
                                                     std::string_view zitat,
                                                     std::string_view quelle,
                                                     std::optional<std::string_view> herkunft);
[[nodiscard]] Ergebnis<void> begruendung_eintragen(store::Verbindung& v, std::int64_t version,
                                                   std::string_view text);
[[nodiscard]] Ergebnis<void> aktuelle_version_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                                     std::int64_t version);
// An open conflict of the entry between its current version `alt` and `neu`.
[[nodiscard]] Ergebnis<void> konflikt_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                                std::int64_t alt, std::int64_t neu,
                                                std::string_view grund, std::int64_t zeit);

// The search vectors of every version of the topic of `gespraech` go.
[[nodiscard]] Ergebnis<void> vektoren_im_thema_loeschen(store::Verbindung& v,
                                                        std::int64_t gespraech);
// The same for the topic by its id.
[[nodiscard]] Ergebnis<void> vektoren_des_themas_loeschen(store::Verbindung& v, std::int64_t thema);

// A version's text, evidence and the origin of its words.
struct Versionsbeleg {
    std::string text;
    std::int64_t beleg = 0;
    std::string zitat;
    std::optional<std::string> herkunft;
};
// The version of the entry; one that is not the entry's fails.
[[nodiscard]] Ergebnis<Versionsbeleg> version_lesen(store::Verbindung& v, std::int64_t version,
                                                    std::int64_t erinnerung);
// The reason of version `alt` becomes the reason of `neu` too (none when it had none).
[[nodiscard]] Ergebnis<void> begruendung_uebernehmen(store::Verbindung& v, std::int64_t neu,
                                                     std::int64_t alt);
// The version becomes the entry's current one, the entry unlocked.
[[nodiscard]] Ergebnis<void> als_gueltig_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                                std::int64_t version);
// Every open conflict of the entry is settled.
[[nodiscard]] Ergebnis<void> konflikte_klaeren(store::Verbindung& v, std::int64_t erinnerung);
// The entry is kept out of context and search.
[[nodiscard]] Ergebnis<void> erinnerung_sperren(store::Verbindung& v, std::int64_t erinnerung);

}  // namespace kelvo::kontext
