/*
 * Computes what the user sees of a co-worker call, once when the call is prepared and again when
 * actions are listed. Preparation checks the call against the store and writes one marker into its
 * arguments: the mail marker for mail message tools, the operation marker for a call that one of
 * the builders takes. Listing prefers those stored markers and computes a preview only for actions
 * that carry none, adding the mails a call refers to. One Ordnerlisten object serves a whole
 * listing, so the folders of an account are loaded at most once for it. Folder ids become readable
 * paths through ordnerpfad_text in both stages.
 */
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "app/mail/mail_laden.hpp"
#include "app/mail/mailansicht.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/vorschau/anhang_vorschau.hpp"
#include "mitarbeiter/vorschau/einstellungsvorschau.hpp"
#include "mitarbeiter/vorschau/mailordner_vorschau.hpp"
#include "mitarbeiter/vorschau/pim_vorschau.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "store/pragma.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

json oder_null(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

namespace j = core::json;

// What the listing reads of a call: the account, the mail and target folder of a mail message
// action and the mail references by role; a value of another kind reads as missing.
struct Mailangaben {
    // Stays empty when the call names no account, and the code below tests for that with empty().
    std::string konto;
    std::optional<std::string> kennung;
    std::string ordner;
    std::optional<std::string> antwortAuf;
    std::optional<std::string> weiterleitungVon;
    std::optional<std::string> quelle;
    static constexpr auto json_fields() {
        return j::record("Mailangaben", j::field("konto", &Mailangaben::konto),
                         j::field("kennung", &Mailangaben::kennung),
                         j::field("ordner", &Mailangaben::ordner),
                         j::field("antwortAuf", &Mailangaben::antwortAuf),
                         j::field("weiterleitungVon", &Mailangaben::weiterleitungVon),
                         j::field("quelle", &Mailangaben::quelle))
            .lenient();
    }
};
// A listed action as stored: its tool and arguments.
struct Gelistet {
    std::optional<std::string> werkzeug;
    json argumente;
    static constexpr auto json_fields() {
        return j::record("Gelistet", j::field("werkzeug", &Gelistet::werkzeug),
                         j::field("argumente", &Gelistet::argumente))
            .lenient();
    }
};
// The previews its preparation wrote into the arguments.
struct Vorschaumarken {
    // Read as a map so that only a JSON object counts as a stored preview; a text or a list under
    // the key reads as missing and a preview is computed instead.
    std::optional<std::map<std::string, json>> mail;
    std::optional<std::map<std::string, json>> vorgang;
    static constexpr auto json_fields() {
        return j::record("Vorschaumarken", j::field(kMailvorschauschluessel, &Vorschaumarken::mail),
                         j::field(kVorgangsschluessel, &Vorschaumarken::vorgang))
            .lenient();
    }
};

// The folder lists of one listing by account: the list does not change
// while the actions are listed, and each load counts the account's mails.
class Ordnerlisten {
  public:
    // The pointer may be null. laden() dereferences it without a check, so callers ask for folders
    // only after they have made sure that there is a store.
    explicit Ordnerlisten(store::Store* speicher) : speicher_(speicher) {}
    // The result is cached whether it is a list or an error, so an account whose folders cannot be
    // loaded is not tried again during the same listing.
    app::AppResult<std::vector<app::OrdnerDto>> laden(const std::string& konto) {
        auto it = listen_.find(konto);
        if (it == listen_.end())
            it = listen_.emplace(konto, app::konto_ordner_laden(konto, *speicher_)).first;
        return it->second;
    }
    // The reference points into a std::map node and stays valid while further accounts are added,
    // for as long as this object lives. A failed load turns into an empty array, so folder paths
    // are then simply not found.
    const json& als_json(const std::string& konto) {
        auto it = json_.find(konto);
        if (it == json_.end()) {
            auto liste = laden(konto);
            it = json_.emplace(konto, liste ? ordnerliste_als_json(*liste) : json::array()).first;
        }
        return it->second;
    }

  private:
    store::Store* speicher_;
    std::map<std::string, app::AppResult<std::vector<app::OrdnerDto>>, std::less<>> listen_;
    std::map<std::string, json, std::less<>> json_;
};

// The mail references of a call, in the order of their roles.
struct Bezugsrolle {
    // Points to the member of Mailangaben that holds the reference, so that one loop can serve all
    // roles.
    std::optional<std::string> Mailangaben::*kennung;
    std::string_view label;
};
constexpr Bezugsrolle kBezugsrollen[] = {
    {&Mailangaben::antwortAuf, "Antwort auf diese E-Mail"},
    {&Mailangaben::weiterleitungVon, "Weiterleitung dieser E-Mail"},
    {&Mailangaben::quelle, "Quell-E-Mail"}};

// Writes both result arrays in every case, empty ones too, so a display can tell "no references"
// from an action that was not looked at. A reference lands in exactly one of them: described in
// `references`, or as a sentence in `referenceErrors`.
void bezuege_aufloesen(store::Store& speicher, Ordnerlisten& listen, json& aktion,
                       const std::optional<std::string>& werkzeug, const Mailangaben& a) {
    json bezuege = json::array();
    json fehler = json::array();
    // Only tools whose name starts with "mail." and the one that saves a task have their
    // references read. A calendar call with a `quelle` therefore ends with two empty arrays.
    if (werkzeug && (werkzeug->starts_with("mail.") ||
                     kernpimeintrag(*werkzeug) == app::werkzeugruf::Pimeintrag::AufgabeSpeichern)) {
        for (const auto& rolle : kBezugsrollen) {
            const auto& wert = a.*rolle.kennung;
            // A blank reference counts as none given and yields no error.
            if (!wert || core::utf8::ist_leer(*wert)) continue;
            // The mail is looked up in the account the call names; the callback hands over the
            // folder lists already cached for this listing.
            auto beschreibung = mailbezug_aufloesen(
                speicher, json{{"art", "mail"}, {"konto", a.konto}, {"kennung", *wert}},
                [&](const std::string& k) { return listen.laden(k); });
            if (beschreibung) {
                (*beschreibung)["usage"] = rolle.label;
                bezuege.push_back(std::move(*beschreibung));
            } else {
                // The label names the role, so that a call with several references shows which of
                // them is gone.
                fehler.push_back(std::string(rolle.label) +
                                 ": Angaben sind in diesem Postfach nicht mehr verfügbar. Bitte "
                                 "neu vorbereiten.");
            }
        }
    }
    aktion["references"] = std::move(bezuege);
    aktion["referenceErrors"] = std::move(fehler);
}

// The mail view and folder list of a listed mail message action; what cannot
// be loaded stays absent.
Mailvorschau mailvorschau_zur_anzeige(store::Store* speicher, Ordnerlisten& listen,
                                      std::string_view werkzeug, const json& argumente) {
    const auto a = angaben_lesen<Mailangaben>(argumente);
    const std::string& konto = a.konto;
    std::optional<json> mail;
    const json leer = json::array();
    const json* ordner = &leer;
    if (speicher && !konto.empty()) {
        // Two layers are tested below: whether the load succeeded, and whether it found a mail. In
        // both failing cases the preview is still built, just without mail data.
        auto geladen = app::mail_laden(*speicher, konto, a.kennung.value_or(std::string()));
        if (geladen && *geladen) mail = app::mailansicht_json_wert(**geladen);
        ordner = &listen.als_json(konto);
    }
    // The preview owns its strings, so the local mail view may go out of scope afterwards.
    return mailvorschau_bauen(werkzeug, argumente, mail ? &*mail : nullptr, *ordner);
}

// The builders in their order; the first responsible one decides.
Vorschauausgang vorschau_erfragen(store::Store& speicher, std::string_view werkzeug,
                                  json& argumente) {
    // A refusal also fills the outer optional, so it ends the search just as a preview does; a
    // later builder is asked only when the earlier ones do not know the tool.
    if (auto v = anhangspeichern_vorschau_bauen(speicher, werkzeug, argumente,
                                                Vorschaumodus::Vorbereitung))
        return v;
    if (auto v = pim_vorschau_bauen(speicher, werkzeug, argumente)) return v;
    if (auto v = einstellungsvorschau_bauen(speicher, werkzeug, argumente)) return v;
    return mailordner_vorschau_bauen(speicher, werkzeug, argumente);
}

// A listed action without a stored operation preview: the builders that can
// show one from the stores; a refusal shows none.
std::optional<json> anzeigevorschau(store::Store& speicher, std::string_view werkzeug,
                                    const json& argumente) {
    // In display mode only attachment saving and the PIM tools are asked. Calls of the settings
    // and mail folder builders show a preview only if preparation stored one.
    auto v = anhangspeichern_vorschau_bauen(speicher, werkzeug, argumente, Vorschaumodus::Anzeige);
    if (!v) v = pim_vorschau_bauen(speicher, werkzeug, argumente);
    // The outer test asks whether a builder was responsible, the inner one whether it produced a
    // preview rather than a refusal.
    if (v && *v) return (*v)->als_json();
    return std::nullopt;
}

}  // namespace

json Vorgangsvorschau::als_json() const {
    json zeilen = json::array();
    for (const auto& z : rows) zeilen.push_back({{"label", z.label}, {"value", z.value}});
    // The builder's extra keys go in first and the five fixed ones after them, so an extra key
    // named "rows" or "kind" is overwritten and cannot displace the fixed value.
    json v = zusatz.is_object() ? zusatz : json::object();
    v["kind"] = "operation";
    v["account"] = account;
    // A refusal never becomes a Vorgangsvorschau, which is why this is a constant here while the
    // mail preview computes it.
    v["resolved"] = true;
    v["summary"] = summary;
    v["rows"] = std::move(zeilen);
    return v;
}

// Every key is present in each result; an unknown value is written as null rather than left out.
json Mailvorschau::als_json() const {
    return {{"account", account},
            {"subject", oder_null(subject)},
            {"sender", oder_null(sender)},
            {"senderName", oder_null(senderName)},
            {"receivedAt", receivedAt ? json(*receivedAt) : json(nullptr)},
            {"sourceFolder", oder_null(sourceFolder)},
            {"targetFolder", oder_null(targetFolder)},
            {"resolved", resolved}};
}

bool ist_mailnachrichtwerkzeug(std::string_view w) {
    return kernvorschau(w) == app::werkzeugruf::Vorschau::Mailnachricht;
}

json ordnerliste_als_json(const std::vector<app::OrdnerDto>& ordner) {
    return core::json::to_value(ordner);
}

std::expected<json, std::string> ordnerliste_laden(store::Store& speicher, std::string_view konto) {
    auto ordner = app::konto_ordner_laden(konto, speicher);
    if (!ordner) return std::unexpected(app::appfehler_text(ordner.error()));
    return ordnerliste_als_json(*ordner);
}

// Only the id is compared, not the account, so the list should hold the folders of a single
// account. The result points into `ordner` and lives no longer than that list.
const json* ordner_nach_id_finden(const json& ordner, std::string_view id) {
    if (!ordner.is_array()) return nullptr;
    for (const auto& o : ordner)
        if (const auto* i = core::json::textfeld(o, "id"); i && *i == id) return &o;
    return nullptr;
}

// Climbs from the folder to its parents, collecting names from the bottom up, and joins them in
// reverse. Id and account must both match at each step, so an equal id in another account is not
// picked up.
std::optional<std::string> ordnerpfad_text(const json& ordner, std::string_view konto,
                                           std::string_view id) {
    if (id.empty() || !ordner.is_array()) return std::nullopt;
    // Deeper chains are no folder tree a provider would report.
    constexpr std::size_t kTiefe = 32;
    std::vector<std::string> namen;
    std::set<std::string, std::less<>> besucht;
    std::string aktuell(id);
    while (true) {
        // A second visit to the same id means a parent loop. The size test allows 32 distinct ids:
        // a chain of 32 folders still gives a path, while the 33rd insert makes the size 33 and
        // the result none. A parent id missing from the list is counted as well, because it is
        // inserted before it is searched for.
        if (!besucht.insert(aktuell).second || besucht.size() > kTiefe) return std::nullopt;
        const json* gefunden = nullptr;
        for (const auto& o : ordner) {
            const auto* i = core::json::textfeld(o, "id");
            const auto* k = core::json::textfeld(o, "konto");
            if (i && k && *i == aktuell && *k == konto) {
                gefunden = &o;
                break;
            }
        }
        // An unknown starting id has no path, but an unknown parent merely ends the climb. With D
        // under C and C's parent not in the list, the result is "C / D".
        if (!gefunden) {
            if (namen.empty()) return std::nullopt;
            break;
        }
        const auto* name = core::json::textfeld(*gefunden, "name");
        // One nameless folder discards the whole path, since a gap in it would show a place that
        // does not exist.
        if (!name) return std::nullopt;
        namen.push_back(*name);
        const auto* eltern = core::json::textfeld(*gefunden, "parent");
        // A missing, empty or non-text parent marks the top folder.
        if (!eltern || eltern->empty()) break;
        aktuell = *eltern;
    }
    std::string pfad;
    // For D under C the vector holds D, C; walking it backwards puts the top folder first.
    for (auto it = namen.rbegin(); it != namen.rend(); ++it) {
        if (!pfad.empty()) pfad += " / ";
        pfad += *it;
    }
    return pfad;
}

// Works purely on the values passed in, so preparation and display can share it. Whatever cannot
// be determined stays none, and `resolved` sums up whether enough is known.
Mailvorschau mailvorschau_bauen(std::string_view werkzeug, const json& argumente, const json* mail,
                                const json& ordner) {
    Mailvorschau v;
    const auto a = angaben_lesen<Mailangaben>(argumente);
    v.account = a.konto;
    // The view counts only if its id equals the one in the call. contains() has to come before the
    // access, because operator[] on a const json must not be used with a missing key.
    const bool gefunden = mail && mail->is_object() && a.kennung && mail->contains("id") &&
                          (*mail)["id"] == *a.kennung;
    if (gefunden) {
        const auto* betreff = core::json::textfeld(*mail, "subject");
        // The substitute text is used only for a mail that was found; without a mail the subject
        // stays none and is shown as null.
        v.subject = betreff && !core::utf8::ist_leer(*betreff) ? *betreff : "Ohne Betreff";
        if (const auto* s = core::json::textfeld(*mail, "fromEmail")) v.sender = *s;
        if (const auto* s = core::json::textfeld(*mail, "fromLabel")) v.senderName = *s;
        v.receivedAt = json_ganzzahl(*mail, "receivedAt");
        if (const auto* f = core::json::textfeld(*mail, "folder"))
            v.sourceFolder = ordnerpfad_text(ordner, v.account, *f);
    }
    // Looked up whether or not the mail was found, so a known target is shown even next to a
    // missing mail.
    v.targetFolder = ordnerpfad_text(ordner, v.account, a.ordner);
    // Account and mail are needed for every tool, the target folder only for one that moves. A
    // mark call without `ordner` is thus resolved, whereas a move call without it is not. A
    // missing source folder or time of receipt does not count against it.
    v.resolved = !v.account.empty() && gefunden &&
                 (kernzusageform(werkzeug) != app::werkzeugruf::Zusageform::Verschieben ||
                  v.targetFolder.has_value());
    return v;
}

std::expected<void, std::string> aktion_vorschau_vorbereiten(store::Store& speicher,
                                                             std::string_view werkzeug,
                                                             json& argumente) {
    // The rule's target is checked before any builder is asked; a refusal returns here and no
    // preview is written.
    if (kernvorschau(werkzeug) == app::werkzeugruf::Vorschau::Regel)
        if (auto r = regelziel_pruefen(speicher, argumente); !r) return r;
    // Mail message tools never reach the builders: they have their own check and their own marker,
    // and return from this branch.
    if (ist_mailnachrichtwerkzeug(werkzeug)) {
        auto v = mailnachricht_pruefen(speicher, werkzeug, argumente);
        if (!v) return std::unexpected(v.error());
        // Written only after the check succeeded, so a refused call gains no marker.
        argumente[std::string(kMailvorschauschluessel)] = v->als_json();
        return {};
    }
    auto ausgang = vorschau_erfragen(speicher, werkzeug, argumente);
    // A tool without a builder is accepted as it is: the call succeeds and its arguments stay
    // without a new marker.
    if (!ausgang) return {};
    // The outer optional is known to be filled at this point; this tests the expected inside it.
    if (!*ausgang) return std::unexpected(ausgang->error());
    argumente[std::string(kVorgangsschluessel)] = (*ausgang)->als_json();
    return {};
}

void aktion_vorschau_bauen(app::Betrieb& b, json& aktionen) {
    // Kept in this scope so that the reader stays held until the whole list is done; the pointer
    // passed on refers to what it guards. If the reader cannot be had, null is passed and only
    // stored or store-free previews result.
    std::optional<Leserzugriff> zugriff;
    if (auto s = leser_sperren(b)) zugriff.emplace(std::move(*s));
    aktion_vorschau_bauen(zugriff ? &**zugriff : nullptr, aktionen);
}

// Two equal keys mean that the previews need not be read again. The key holds an address, so it is
// only meaningful within the running process.
std::optional<std::string> vorschaustand(store::Store& speicher) {
    auto stand = store::datenstand_jeder_datei(speicher.db());
    // SQLite's data_version does not move on commits made by the same connection, which is why the
    // connection's own change counter is appended to it.
    if (!stand) return std::nullopt;
    // The connection's own changes too, and which store it is.
    return *stand + std::to_string(speicher.db().geaendert_gesamt()) + '/' +
           std::to_string(reinterpret_cast<std::uintptr_t>(&speicher));
}

// Changes the actions in place and leaves entries that are not objects as they are. For each
// action a stored mail preview comes first, then a stored operation preview, then one built from
// the store, and last the plain mail preview.
void aktion_vorschau_bauen(store::Store* speicher, json& aktionen) {
    if (!aktionen.is_array()) return;
    Ordnerlisten listen(speicher);
    for (auto& aktion : aktionen) {
        if (!aktion.is_object()) continue;
        // The marker is searched for in `argumente`, so an action whose arguments are missing or
        // of another kind is treated as having no stored preview.
        auto [werkzeug, argumente] = angaben_lesen<Gelistet>(aktion);
        auto marken = angaben_lesen<Vorschaumarken>(argumente);
        // Ends the work on this action before references are resolved, so it gets neither
        // `references` nor `referenceErrors`.
        if (marken.mail) {
            aktion["preview"] = std::move(*marken.mail);
            continue;
        }
        const bool vorgang = marken.vorgang.has_value();
        if (speicher) {
            // Runs before the preview is chosen, so actions with a stored or a built operation
            // preview carry their references as well.
            bezuege_aufloesen(*speicher, listen, aktion, werkzeug,
                              angaben_lesen<Mailangaben>(argumente));
            if (!vorgang && werkzeug)
                if (auto v = anzeigevorschau(*speicher, *werkzeug, argumente)) {
                    aktion["preview"] = std::move(*v);
                    continue;
                }
        }
        // Reached without a store too: a stored operation preview is then still shown, and a mail
        // message tool gets a preview whose mail fields are null and whose `resolved` is false.
        if (vorgang) {
            aktion["preview"] = std::move(*marken.vorgang);
        } else if (werkzeug && ist_mailnachrichtwerkzeug(*werkzeug)) {
            aktion["preview"] =
                mailvorschau_zur_anzeige(speicher, listen, *werkzeug, argumente).als_json();
        }
    }
}

}  // namespace kelvo::mitarbeiter
