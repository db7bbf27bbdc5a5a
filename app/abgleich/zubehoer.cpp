/*
 * Brings contacts, events, tasks and notes from an account's provider into the local store, in
 * that order and each only if the provider's capabilities include it. The stages share one run
 * object that carries the store, the counters and the complaints. Each stage resolves the provider
 * for itself, saves what it gets and cleans up local data only after the matching listing
 * succeeded. If a stage returns an error, the later ones do not run and the counts gathered so far
 * are not returned. Otherwise the complaints are condensed at the end and handed back with the
 * counts.
 */
#include "app/abgleich/zubehoer.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "store/konten.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app {

namespace {

std::string in_anfuehrung(std::string_view name) { return "„" + std::string(name) + "“"; }

constexpr std::size_t kKalendernameZeichen = 200;

// The account's calendars as the calendar list names them: the provider's names may hold
// control characters or broken UTF-8; empty and repeated names are left out.
std::string kalendername(const std::vector<std::string>& namen) {
    std::vector<std::string> gesehen;
    for (const auto& n : namen) {
        const auto lesbar = core::utf8::steuerzeichen_als_leerzeichen(core::utf8::reparieren(n));
        std::string sauber(core::utf8::trimmen(lesbar));
        // The comparison runs on the cleaned name, so two names that differ only in what the
        // cleaning changes count as one. The first occurrence sets the order.
        if (sauber.empty() || std::ranges::find(gesehen, sauber) != gesehen.end()) continue;
        gesehen.push_back(std::move(sauber));
    }
    std::string zeile;
    for (const auto& n : gesehen) {
        if (!zeile.empty()) zeile += ", ";
        zeile += n;
    }
    // The limit applies to the joined line and not to each name, so the last name that still fits
    // may be cut in the middle.
    return std::string(core::utf8::zeichen_anfang(zeile, kKalendernameZeichen));
}

// Lives for one call of zubehoer_abgleichen: kern and store are references and konto is a view of
// the caller's text. It is filled by position there, so a change in the order of the fields must
// be made in both places.
struct Lauf {
    Kern& kern;
    std::optional<std::string_view> konto;
    std::string account;
    store::Store& store;
    ZubehoerAbgleichDto ergebnis;
    std::vector<Klage> klagen;

    void klage(std::string text) { klagen.push_back({std::move(text), std::nullopt}); }
    // A provider's failure after its head; one of a provider that did not answer is kept
    // with its kind, so that such lines merge by it.
    void klage(std::string kopf, const core::BackendError& e) {
        std::optional<core::BackendError> weg;
        // The error is copied because the caller's result object, which owns it, is gone by the
        // time the complaints are condensed.
        if (e.kind == core::BackendError::Kind::Unavailable) weg = e;
        klagen.push_back({std::move(kopf) + e.text(), std::move(weg)});
    }

    // The provider, resolved anew before every call.
    AppResult<core::Backend*> anbieter() { return backend_fuer_konto(kern, konto); }
};

// An error ends the whole pass; everything else becomes a complaint line.
AppResult<void> kontakte(Lauf& l) {
    {
        auto anbieter = l.anbieter();
        if (!anbieter) return std::unexpected(std::move(anbieter.error()));
        auto ordner = (*anbieter)->list_contact_folders();
        if (ordner) {
            std::vector<std::string> behalten;
            bool standard = false;
            for (const auto& f : *ordner) {
                if (auto r = store::store_upsert_kontaktordner(l.store, f); !r)
                    l.klage("Kontaktordner " + in_anfuehrung(f.name) + ": " + r.error().text());
                // The id is kept even if saving the folder failed, because the provider still has
                // it and pruning must not treat it as gone.
                behalten.push_back(f.id);
                standard = standard || f.standard;
            }
            // If the provider marks no folder as the standard one, the stored standard folder
            // joins the list of those to keep. With A and B delivered unmarked and S stored as
            // standard, the list is A, B, S.
            if (!standard) {
                if (auto gespeichert = store::store_list_kontaktordner(l.store, l.account)) {
                    for (const auto& g : *gespeichert) {
                        if (g.standard) behalten.push_back(g.id);
                    }
                } else {
                    l.klage("Adressbuecher lesen: " + gespeichert.error().text());
                }
            }
            if (auto r = store::store_prune_kontaktordner(l.store, l.account, behalten); !r)
                l.klage("Kontaktordner aufraeumen: " + r.error().text());
        } else {
            l.klage("Kontaktordner: ", ordner.error());
        }
    }

    std::vector<core::PimOrdner> buecher;
    if (auto gespeichert = store::store_list_kontaktordner(l.store, l.account)) {
        buecher = std::move(*gespeichert);
    } else {
        l.klage("Adressbuecher lesen: " + gespeichert.error().text());
    }
    // With no stored address book, one with an empty id stands in, so that the loop still asks the
    // provider once. It is not saved.
    if (buecher.empty())
        buecher.push_back(core::PimOrdner{"", l.account, "Standardadressbuch", false});

    for (const auto& buch : buecher) {
        const std::string name = in_anfuehrung(buch.name);
        // Read before the provider is asked: a contact saved locally while the request runs is
        // missing from this list, which later goes to the delete call.
        auto lokal = store::store_list_kontakt_ids_in_ordner(l.store, l.account, buch.id);
        if (!lokal) return std::unexpected(AppError::store(std::move(lokal.error())));
        auto anbieter = l.anbieter();
        if (!anbieter) return std::unexpected(std::move(anbieter.error()));
        auto liste = (*anbieter)->list_contacts_in(buch.id);
        if (!liste) {
            l.klage("Adressbuch " + name + ": ", liste.error());
            continue;
        }
        // One contact of another account or without an id rejects the whole list before anything
        // from it is written, and this book is not cleaned up. An empty list passes this check.
        const bool fremd = std::any_of(liste->begin(), liste->end(), [&](const auto& k) {
            return k.account != l.account || k.id.empty();
        });
        if (fremd) {
            l.klage("Adressbuch " + name + ": unvollständige oder fremde Kontakte");
            continue;
        }
        bool fehler = false;
        for (const auto& k : *liste) {
            // An unreadable card carries its reason in this extension. It is neither saved nor
            // counted, but it does not set fehler either, so the clean-up still runs. Its id is in
            // the list handed to the delete call.
            if (const auto grund = k.extensions.find(std::string(core::kKarteUnlesbarErweiterung));
                grund != k.extensions.end()) {
                l.klage("Adressbuch " + name + ": Kontakt " + in_anfuehrung(k.display_name) +
                        " ist nicht lesbar: " + grund->second);
                continue;
            }
            auto zeilen = store::store_upsert_kontakt(l.store, k);
            if (!zeilen) {
                l.klage("Kontakt " + in_anfuehrung(k.display_name) + ": " + zeilen.error().text());
                fehler = true;
                continue;
            }
            ++l.ergebnis.kontakte;
            // Counts the addresses for which no row was reported: 5 given and 3 rows add 2. The
            // comparison guards the cast, since a negative difference would wrap to a huge
            // unsigned number.
            const auto gegeben = static_cast<std::int64_t>(k.emails.size());
            if (gegeben > *zeilen)
                l.ergebnis.adressenVerworfen += static_cast<std::uint64_t>(gegeben - *zeilen);
        }
        // A failed save holds back the clean-up of this book only; the next book starts again with
        // fehler at false.
        if (fehler) continue;
        if (auto r =
                store::store_delete_kontakte_in_ordner(l.store, l.account, buch.id, *lokal, *liste);
            !r) {
            l.klage("Adressbuch " + name + " aufräumen: " + r.error().text());
        }
    }
    return {};
}

AppResult<void> termine(Lauf& l, std::int64_t jetzt) {
    // The same window goes to the local query and to the provider. With different windows, local
    // events outside the provider's answer would look deleted.
    const std::int64_t von = jetzt - termine_zurueck_ms;
    const std::int64_t bis = jetzt + termine_voraus_ms;
    std::vector<store::TerminOrt> lokal;
    if (auto ids = store::store_list_termin_orte_in_range(l.store, l.account, von, bis)) {
        lokal = std::move(*ids);
    } else {
        // After a failed read lokal stays empty, which switches off the clean-up below, while
        // events are still fetched and saved.
        l.klage("Kalenderbestand lesen: " + ids.error().text());
    }
    auto anbieter = l.anbieter();
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto auszug = (*anbieter)->list_events(von, bis);
    if (!auszug) {
        l.klage("Termine: ", auszug.error());
        return {};
    }
    // A warning that names nothing it could not read leaves the whole calendar uncleaned.
    bool vollstaendig = auszug->fehler.empty() || !auszug->ungelesen.empty();
    for (const auto& t : auszug->events) {
        // One event of another account or without an id is enough to stop the clean-up for the
        // whole window. The events are still handed to the store.
        vollstaendig = vollstaendig && t.account == l.account && !t.id.empty();
    }
    for (const auto& t : auszug->events) {
        if (auto r = store::store_upsert_termin(l.store, t); r) {
            ++l.ergebnis.termine;
        } else {
            l.klage("Termin " + in_anfuehrung(t.title) + ": " + r.error().text());
            // An event that could not be saved also blocks the clean-up, as one of another account
            // does above.
            vollstaendig = false;
        }
    }
    for (const auto& f : auszug->fehler) l.klage("Termin: " + f);
    const auto name = kalendername(auszug->kalender);
    // If no usable name is left, the setting is deleted, so that an older calendar name does not
    // remain.
    auto gemerkt = name.empty() ? store::store_delete_account_setting(
                                      l.store, l.account, store::kKalendernameSchluessel)
                                : store::store_set_account_setting(
                                      l.store, l.account, store::kKalendernameSchluessel, name);
    if (!gemerkt) l.klage("Kalendername merken: " + gemerkt.error().text());
    // An answer without events never leads to deletions, even if it reports no errors, so an empty
    // reply cannot clear the local window.
    if (vollstaendig && !auszug->events.empty() && !lokal.empty()) {
        // Clean-up goes by resource: only the events of what could not be read stay as they are.
        const auto ungelesen = [&](std::string_view wo) {
            return std::ranges::find(auszug->ungelesen, wo) != auszug->ungelesen.end();
        };
        std::vector<std::string> aufraeumen;
        for (auto& o : lokal) {
            // An event is spared if either its collection or its own resource is listed as unread.
            // With collection A unread, a local event in A stays, while one in B whose resource
            // was read becomes a candidate. The delivered events go to the delete call as well.
            if (ungelesen(o.collection) || ungelesen((*anbieter)->event_resource(o.id))) continue;
            aufraeumen.push_back(std::move(o.id));
        }
        if (auto r = store::store_delete_termine(l.store, l.account, aufraeumen, auszug->events);
            !r)
            l.klage("Kalender aufraeumen: " + r.error().text());
    }
    return {};
}

// Task folders and tasks, or note folders and notes: the same steps.
template <class Ordnerliste, class Ordnerspeichern, class Stutzen, class Liste, class Speichern,
          class Titel>
AppResult<void> ordner_und_eintraege(Lauf& l, std::string_view ordnerwort, std::string_view wort,
                                     std::string_view einzelwort, std::uint64_t& zaehler,
                                     Ordnerliste ordnerliste, Ordnerspeichern ordner_speichern,
                                     Stutzen stutzen, Liste liste, Speichern speichern,
                                     Titel titel) {
    {
        // If the folder listing fails, pruning is skipped and a complaint is left, but the entries
        // below are still requested.
        auto anbieter = l.anbieter();
        if (!anbieter) return std::unexpected(std::move(anbieter.error()));
        auto ordner = ordnerliste(**anbieter);
        if (ordner) {
            std::vector<std::string> behalten;
            for (const auto& f : *ordner) {
                if (auto r = ordner_speichern(l.store, f); !r)
                    l.klage(std::string(ordnerwort) + " " + in_anfuehrung(f.name) + ": " +
                            r.error().text());
                // Kept even after a failed save, so that a folder the provider still lists is not
                // pruned.
                behalten.push_back(f.id);
            }
            if (auto r = stutzen(l.store, l.account, behalten); !r)
                l.klage(std::string(ordnerwort) + " aufraeumen: " + r.error().text());
        } else {
            l.klage(std::string(ordnerwort) + ": ", ordner.error());
        }
    }
    auto anbieter = l.anbieter();
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto eintraege = liste(**anbieter);
    if (!eintraege) {
        l.klage(std::string(wort) + ": ", eintraege.error());
        return {};
    }
    // Entries are only saved here; the one clean-up call in this template is the one for folders.
    // A failed save costs just that entry, and zaehler, which refers to a field of l.ergebnis,
    // counts the successful ones.
    for (const auto& e : *eintraege) {
        if (auto r = speichern(l.store, e); r) {
            ++zaehler;
        } else {
            l.klage(std::string(einzelwort) + " " + in_anfuehrung(titel(e)) + ": " +
                    r.error().text());
        }
    }
    return {};
}

}  // namespace

// Merges the complaints about an unreachable provider by message and number. Their heads are
// dropped and the error's own text stands once, ahead of all other lines, which stay unmerged and
// in order. Two stages failing with the same such error plus one event complaint give two lines
// instead of three.
std::vector<std::string> klagen_verdichten(const std::vector<Klage>& klagen) {
    // These pointers refer into klagen, which is not changed during the call, so no error has to
    // be copied.
    std::vector<const core::BackendError*> weg;
    std::vector<std::string> andere;
    for (const auto& k : klagen) {
        if (!k.unerreichbar) {
            andere.push_back(k.text);
            continue;
        }
        const auto gleich = [&](const core::BackendError* e) {
            return e->message == k.unerreichbar->message && e->number == k.unerreichbar->number;
        };
        if (std::ranges::none_of(weg, gleich)) weg.push_back(&*k.unerreichbar);
    }
    std::vector<std::string> zeilen;
    zeilen.reserve(weg.size() + andere.size());
    for (const auto* e : weg) zeilen.push_back(e->text());
    zeilen.insert(zeilen.end(), std::make_move_iterator(andere.begin()),
                  std::make_move_iterator(andere.end()));
    return zeilen;
}

AppResult<ZubehoerAbgleichDto> zubehoer_abgleichen(Kern& kern,
                                                   std::optional<std::string_view> konto,
                                                   std::int64_t jetzt) {
    // This resolution serves only to read the capabilities; an account without a usable provider
    // ends here, before anything is written.
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    const core::Faehigkeiten f = (*anbieter)->capabilities();
    Lauf l{kern, konto, konto_oder_haupt(kern, konto), kern.haupt.speicher, {}, {}};

    if (f.kontakte) {
        if (auto r = kontakte(l); !r) return std::unexpected(std::move(r.error()));
    }
    if (f.kalender) {
        if (auto r = termine(l, jetzt); !r) return std::unexpected(std::move(r.error()));
    }
    if (f.aufgaben) {
        // The callables carry all that differs between tasks and notes: provider listings, store
        // functions and the title used in complaints. The title is returned by reference to avoid
        // a copy.
        auto r = ordner_und_eintraege(
            l, "Aufgabenordner", "Aufgaben", "Aufgabe", l.ergebnis.aufgaben,
            [](core::Backend& b) { return b.list_task_folders(); },
            [](store::Store& s, const core::PimOrdner& o) {
                return store::store_upsert_aufgabenordner(s, o);
            },
            [](store::Store& s, std::string_view a, const std::vector<std::string>& k) {
                return store::store_prune_aufgabenordner(s, a, k);
            },
            [](core::Backend& b) { return b.list_tasks(); },
            [](store::Store& s, const core::Task& t) { return store::store_upsert_aufgabe(s, t); },
            [](const core::Task& t) -> const std::string& { return t.title; });
        if (!r) return std::unexpected(std::move(r.error()));
    }
    if (f.notizen) {
        auto r = ordner_und_eintraege(
            l, "Notizordner", "Notizen", "Notiz", l.ergebnis.notizen,
            [](core::Backend& b) { return b.list_note_folders(); },
            [](store::Store& s, const core::PimOrdner& o) {
                return store::store_upsert_notizordner(s, o);
            },
            [](store::Store& s, std::string_view a, const std::vector<std::string>& k) {
                return store::store_prune_notizordner(s, a, k);
            },
            [](core::Backend& b) { return b.list_notes(); },
            [](store::Store& s, const core::Note& n) { return store::store_upsert_notiz(s, n); },
            [](const core::Note& n) -> const std::string& { return n.titel; });
        if (!r) return std::unexpected(std::move(r.error()));
    }
    l.ergebnis.klagen = klagen_verdichten(l.klagen);
    // The explicit move is needed because a member of a local object is not moved automatically on
    // return and would be copied.
    return std::move(l.ergebnis);
}

}  // namespace kelvo::app
