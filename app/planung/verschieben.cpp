/*
 * Moves a single Exchange event to a new time, to another calendar, or both, and describes such a
 * move beforehand. planning_move_event checks the arguments, resolves both calendars, enters the
 * operation id in the store, runs the Exchange steps and then stores the result under that id. The
 * steps check everything they can before the first write, then read the event back after each
 * change and report success only for what Exchange confirms. A change of calendar is tracked by
 * the operation id, written into the event as a marker. The preview reads the same event but
 * writes nothing.
 */
#include "app/planung/verschieben.hpp"

#include <fmt/format.h>

#include "app/planung/speicher.hpp"
#include "app/planung/termine.hpp"
#include "app/planung/vorgaenge.hpp"
#include "core/docs.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend/event_drag.hpp"
#include "ews/xml.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

using core::BackendResult;
using ews::XmlElement;

// The answer to the caller, turned into JSON through json_fields. eventId and revision are those
// valid after the move: a change of calendar gives the id found in the target, not the requested
// one. The aggregate initialisers below rely on the member order, so reordering members would swap
// values such as endMs and startMs without a compile error.
struct Verschoben {
    std::int64_t endMs = 0;
    std::string eventId;
    bool moved = true;
    std::string revision;
    std::int64_t startMs = 0;
    std::string targetCalendarId;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Verschoben;
        return json::record("Verschoben", json::field("endMs", &T::endMs),
                            json::field("eventId", &T::eventId), json::field("moved", &T::moved),
                            json::field("revision", &T::revision),
                            json::field("startMs", &T::startMs),
                            json::field("targetCalendarId", &T::targetCalendarId));
    }
};

// The checked request. Once auftrag_lesen has returned it, start lies before ende, both are within
// the calendar range, and vorgang has the form of a UUID. vorgang serves twice: as the key of the
// stored operation and as the marker value in the event.
struct Auftrag {
    std::string quelle_id;
    std::string ziel_id;
    std::string event_id;
    std::string revision;
    std::string vorgang;
    std::int64_t start = 0;
    std::int64_t ende = 0;
};

// Checks the form only: 36 characters, hyphens at positions 8, 13, 18 and 23, hex digits of either
// case elsewhere. 32 hex digits without hyphens fail on the length. Version and variant digits are
// not looked at.
bool ist_vorgangskennung(std::string_view t) {
    if (t.size() != 36) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Stops at the first problem, so the caller gets one message: text fields in table order, then the
// form of the operation id, then the times.
std::expected<Auftrag, std::string> auftrag_lesen(const nlohmann::json& a) {
    Auftrag auftrag;
    const std::pair<const char*, std::string*> texte[] = {{"sourceCalendarId", &auftrag.quelle_id},
                                                          {"targetCalendarId", &auftrag.ziel_id},
                                                          {"eventId", &auftrag.event_id},
                                                          {"revision", &auftrag.revision},
                                                          {"operationId", &auftrag.vorgang}};
    // The table pairs each JSON key with the member it fills; a new required text field needs only
    // one more row.
    for (const auto& [key, ziel] : texte) {
        auto t = pflichtfeld_text(a, key);
        if (!t) return std::unexpected(std::move(t.error()));
        *ziel = std::move(*t);
    }
    if (!ist_vorgangskennung(auftrag.vorgang))
        return std::unexpected(std::string("Die Vorgangskennung ist ungültig."));
    const auto start = planning_zeit_argument(a, "startMs");
    if (!start) return std::unexpected(std::string("Der Beginn fehlt."));
    const auto ende = planning_zeit_argument(a, "endMs");
    if (!ende) return std::unexpected(std::string("Das Ende fehlt."));
    // An empty range is refused too, since start equal to ende counts as invalid. The range check
    // on both ends also keeps the later subtraction of the two far from overflow.
    if (*start >= *ende || !planning_zeit_im_kalender(*start) || !planning_zeit_im_kalender(*ende))
        return std::unexpected(std::string("Der neue Terminzeitraum ist ungültig."));
    auftrag.start = *start;
    auftrag.ende = *ende;
    return auftrag;
}

// Names the marker property. The update and the FindItem search both use this text, so they
// address the same property; if the two differed, the moved event would not be found in the
// target.
std::string marke_element() {
    return fmt::format(
        "<t:ExtendedFieldURI PropertySetId=\"{}\" PropertyName=\"{}\" PropertyType=\"String\"/>",
        ews::kPlanungsmarkeSatz, ews::kPlanungsmarke);
}

// A missing child and an empty one both give an empty view. The view points into e, so it must not
// outlive that element.
std::string_view text_von(const XmlElement& e, std::string_view kind) {
    const auto* k = ews::ews_xml_kind(e, kind);
    return k ? std::string_view(k->text) : std::string_view();
}

// Accepts a null element, so the result of a child lookup can be passed in directly. A missing
// right counts as not granted, and only the exact text "true" grants it.
bool wahr(const XmlElement* e, std::string_view kind) {
    return e && ews::ews_xml_kind(*e, kind) && text_von(*e, kind) == "true";
}

// Gives nullopt both when the child is missing and when it has no Id. The view refers to the
// element's own data, which is why callers that need it longer copy it into a string.
std::optional<std::string_view> kennung_von(const XmlElement& e, std::string_view kind) {
    const auto* k = ews::ews_xml_kind(e, kind);
    if (!k) return std::nullopt;
    return ews::ews_xml_attribut(*k, "Id");
}

// IsMeeting alone does not decide: one entry among the required attendees, optional attendees or
// resources is enough. An attendee list that is present but empty does not count.
bool ist_besprechung(const XmlElement& item) {
    if (text_von(item, "IsMeeting") == "true") return true;
    for (const char* k : {"RequiredAttendees", "OptionalAttendees", "Resources"})
        if (const auto* e = ews::ews_xml_kind(item, k); e && !e->kinder.empty()) return true;
    return false;
}

// feld names both the field URI and the element, which must match: "Start" gives calendar:Start
// and a t:Start element holding the time in UTC.
std::string zeitaenderung(std::string_view feld, std::int64_t ms) {
    return fmt::format(
        "<t:SetItemField><t:FieldURI FieldURI=\"calendar:{0}\"/><t:CalendarItem><t:{0}>{1}</t:{0}>"
        "</t:CalendarItem></t:SetItemField>",
        feld, core::ms_zu_iso_utc(ms));
}

// What the Exchange steps give: the result, or the error and whether a change was sent.
struct Schritte {
    BackendResult<Verschoben> ergebnis;
    bool geschrieben = false;
};

// Runs the move against Exchange, with the adapter opened on the source mailbox. Up to the
// UpdateItem call it only reads, so an error until then leaves Exchange unchanged. After that,
// errors come back with geschrieben set, and planning_move_event keeps the operation pending.
Schritte exchange_schritte(const ews::EwsAdapter& a, const Auftrag& auftrag,
                           const Planungskalender& ziel) {
    // The start value counts as a success with empty fields, so each return has to set ergebnis
    // first.
    Schritte s{Verschoben{}, false};
    // Returns a copy of s together with the current geschrieben, so the same helper serves the
    // steps before and after the first write.
    const auto fehler = [&](core::BackendError e) {
        s.ergebnis = std::unexpected(std::move(e));
        return s;
    };
    // 6: the event as the caller saw it.
    auto gelesen = ews::planung_termin_mit_marke_holen(a, auftrag.event_id);
    if (!gelesen) return fehler(gelesen.error());
    if (!*gelesen)
        return fehler(ews::backendfehler_protokoll(
            "Dieser Termin ist nicht mehr vorhanden. Bitte aktualisieren."));
    const XmlElement item = std::move(**gelesen);
    auto kennung = ews::ews_item_id_lesen(item);
    if (!kennung) return fehler(kennung.error());
    const std::string change_key(kennung->change_key);
    // The caller's revision is the change key it last saw. A mismatch means someone changed the
    // event since, and the move would rest on outdated times.
    if (change_key != auftrag.revision)
        return fehler(ews::backendfehler_protokoll(
            "Der Termin wurde inzwischen geändert. Bitte aktualisieren."));
    auto zeitraum = ews::ews_termin_zeitraum_lesen(item);
    if (!zeitraum) return fehler(zeitraum.error());
    // 7, 8: only plain moves.
    const bool ganztaegig = text_von(item, "IsAllDayEvent") == "true";
    const auto art = text_von(item, "CalendarItemType");
    // Single events, occurrences and exceptions pass here. Moving the master would shift the whole
    // series.
    if (art == "RecurringMaster")
        return fehler(ews::backendfehler_protokoll(
            "Bitte ein einzelnes Vorkommen statt der ganzen Serie verschieben."));
    // All-day events must keep their exact range, so for them only a change of calendar can alter
    // anything.
    if (ganztaegig && (auftrag.start != zeitraum->start_ms || auftrag.ende != zeitraum->ende_ms))
        return fehler(ews::backendfehler_protokoll(
            "Ganztägige Einträge können hier zwischen Kalendern verschoben werden; ihr Zeitraum "
            "bleibt erhalten."));
    // Compares lengths, not times: an event from 10:00 to 11:00 may go to 14:00 to 15:00, as both
    // last 3,600,000 ms, but not to 14:00 to 15:30.
    if (!ganztaegig && auftrag.ende - auftrag.start != zeitraum->ende_ms - zeitraum->start_ms)
        return fehler(
            ews::backendfehler_protokoll("Beim Verschieben muss die Dauer erhalten bleiben."));
    // 9, 10: the source calendar and the rights on the item.
    auto quelle = ews::planung_kalender_pruefen(a, a.postfach());
    if (!quelle) return fehler(quelle.error());
    const auto quellordner = kennung_von(*quelle, "FolderId");
    if (!quellordner || quellordner->empty())
        return fehler(ews::backendfehler_protokoll("Quellkalender ohne Kennung."));
    const std::string quell_id(*quellordner);
    // An event id alone does not tell the calendar; without this comparison an event from another
    // folder of the mailbox could be moved under the wrong source.
    if (kennung_von(item, "ParentFolderId") != quell_id)
        return fehler(ews::backendfehler_protokoll(
            "Der Termin gehört nicht zum ausgewählten Quellkalender."));
    const auto* rechte = ews::ews_xml_kind(item, "EffectiveRights");
    if (!wahr(rechte, "Modify"))
        return fehler(ews::backendfehler_protokoll("Für diesen Termin fehlen Bearbeitungsrechte."));
    // 11 to 14: meeting, calendar change, target folder.
    const bool wechsel = !platform::gleich_ohne_ascii_gross(a.postfach(), ziel.address);
    const bool besprechung = ist_besprechung(item);
    // Applies to a plain time change as well, since new times for a meeting are sent to its
    // attendees.
    if (besprechung && text_von(item, "MyResponseType") != "Organizer")
        return fehler(ews::backendfehler_protokoll(
            "Die Zeit einer Besprechung kann nur vom Organisator oder dessen berechtigter "
            "Vertretung geändert werden."));
    // Stays the source folder without a change of calendar; the target folder replaces it below.
    std::string ziel_ordner = quell_id;
    if (wechsel) {
        // Only single events without attendees may change the mailbox; occurrences and exceptions
        // belong to a series that stays behind.
        if (besprechung || art != "Single")
            return fehler(ews::backendfehler_protokoll(
                "Besprechungen und Serienvorkommen können zeitlich im bisherigen Kalender "
                "verschoben werden. Ein Wechsel des Kalenderbesitzers ist hier nicht möglich."));
        auto zielkalender = ews::planung_kalender_pruefen(a, ziel.address);
        if (!zielkalender) return fehler(zielkalender.error());
        const auto id = kennung_von(*zielkalender, "FolderId");
        if (!id || id->empty())
            return fehler(ews::backendfehler_protokoll("Zielkalender ohne Kennung."));
        ziel_ordner = std::string(*id);
        // Needs two different rights: creating in the target folder, and deleting the event
        // itself, because the move takes it out of the source.
        if (!wahr(ews::ews_xml_kind(*zielkalender, "EffectiveRights"), "CreateContents") ||
            !wahr(rechte, "Delete"))
            return fehler(ews::backendfehler_protokoll(
                "Zum Kalenderwechsel werden Erstellrechte im Ziel und Verschieberechte im "
                "Quellkalender benötigt."));
    }
    // 15, 16: what changes.
    std::string aenderungen;
    // Both ends go into the same update even if only the start was compared as different, so
    // Exchange never holds a half-changed range.
    if (auftrag.start != zeitraum->start_ms || auftrag.ende != zeitraum->ende_ms)
        aenderungen = zeitaenderung("Start", auftrag.start) + zeitaenderung("End", auftrag.ende);
    // The marker goes in with the same update as the times. The event gets searched for by it
    // after MoveItem, because no id is taken from that reply. It is added even when the times stay
    // the same.
    if (wechsel)
        aenderungen += fmt::format(
            "<t:SetItemField>{0}<t:CalendarItem><t:ExtendedProperty>{0}<t:Value>{1}</t:Value>"
            "</t:ExtendedProperty></t:CalendarItem></t:SetItemField>",
            marke_element(), core::xml_maskieren(auftrag.vorgang));
    // Same mailbox and same times: nothing to send. The move counts as done, with the id and
    // change key unchanged and geschrieben still false.
    if (aenderungen.empty()) {
        s.ergebnis = Verschoben{auftrag.ende, auftrag.event_id, true,
                                change_key,   auftrag.start,    auftrag.ziel_id};
        return s;
    }
    // 17: the one change in the source, never overwriting a newer version.
    s.geschrieben = true;
    // The flag is set before the call, not after it: a request that fails on the way back may
    // still have taken effect. Attendees are notified for meetings only; other events are changed
    // silently.
    auto geaendert = ews::planung_ews_aufruf(
        a, "UpdateItem",
        fmt::format("<m:UpdateItem ConflictResolution=\"NeverOverwrite\" "
                    "SendMeetingInvitationsOrCancellations=\"{}\"><m:ItemChanges><t:ItemChange>"
                    "<t:ItemId Id=\"{}\" ChangeKey=\"{}\"/><t:Updates>{}</t:Updates>"
                    "</t:ItemChange></m:ItemChanges></m:UpdateItem>",
                    besprechung ? "SendToAllAndSaveCopy" : "SendToNone",
                    core::xml_maskieren(auftrag.event_id), core::xml_maskieren(change_key),
                    aenderungen));
    if (!geaendert) return fehler(geaendert.error());
    // The call can succeed as a whole while its response message carries an error for the event,
    // so both are checked.
    auto meldung = ews::planung_antwort_termin_lesen(*geaendert, "UpdateItemResponseMessage");
    if (!meldung) return fehler(meldung.error());
    // If the reply names an id, it replaces the requested one for all further steps; otherwise the
    // known id stays in use.
    std::string neue_id = auftrag.event_id;
    if (const auto* id = ews::ews_xml_element_suchen(**meldung, "ItemId"))
        if (auto t = ews::ews_xml_attribut(*id, "Id")) neue_id = std::string(*t);
    // 18, 19: read back.
    auto zurueck = ews::planung_termin_mit_marke_holen(a, neue_id);
    if (!zurueck) return fehler(zurueck.error());
    if (!*zurueck)
        return fehler(ews::backendfehler_protokoll(
            "Der geänderte Termin konnte nicht nachgelesen werden. Bitte aktualisieren; nicht "
            "erneut verschieben."));
    auto zurueck_zeit = ews::ews_termin_zeitraum_lesen(**zurueck);
    // Compares what Exchange now holds with the request, not with the update's reply. The folder
    // must still be the source, since UpdateItem does not move the event.
    if (!zurueck_zeit || zurueck_zeit->start_ms != auftrag.start ||
        zurueck_zeit->ende_ms != auftrag.ende ||
        kennung_von(**zurueck, "ParentFolderId") != quell_id)
        return fehler(ews::backendfehler_protokoll(
            "Die neue Terminzeit wurde nicht bestätigt. Bitte aktualisieren."));
    auto zurueck_kennung = ews::ews_item_id_lesen(**zurueck);
    if (!zurueck_kennung) return fehler(zurueck_kennung.error());
    // The update gave the event a new change key. The caller needs it as the next revision, and
    // MoveItem needs it because the key read at the start is out of date.
    const std::string zurueck_key(zurueck_kennung->change_key);
    // A plain time change ends here, confirmed by the read-back. The steps below serve only a
    // change of mailbox.
    if (!wechsel) {
        s.ergebnis =
            Verschoben{auftrag.ende, neue_id, true, zurueck_key, auftrag.start, auftrag.ziel_id};
        return s;
    }
    // 20: into the target.
    if (ews::planung_marke_lesen(**zurueck) != auftrag.vorgang)
        return fehler(ews::backendfehler_protokoll(
            "Die Verschiebemarkierung wurde nicht bestätigt. Die Zeit kann bereits geändert sein; "
            "bitte aktualisieren."));
    // Reached only once the marker has been read back. Moving without it would leave no way to
    // recognise the event in the target.
    auto bewegt = ews::planung_ews_aufruf(
        a, "MoveItem",
        fmt::format("<m:MoveItem><m:ToFolderId><t:FolderId Id=\"{}\"/></m:ToFolderId><m:ItemIds>"
                    "<t:ItemId Id=\"{}\" ChangeKey=\"{}\"/></m:ItemIds></m:MoveItem>",
                    core::xml_maskieren(ziel_ordner), core::xml_maskieren(neue_id),
                    core::xml_maskieren(zurueck_key)));
    // From here on the update is in place, so the message tells the user that the time may have
    // changed although the move is unconfirmed.
    if (!bewegt)
        return fehler(ews::backendfehler_protokoll(fmt::format(
            "Der Kalenderwechsel ist unbestätigt; die Zeit kann bereits geändert sein. Bitte "
            "beide Kalender aktualisieren: {}",
            core::backend_error_text(bewegt.error()))));
    if (auto m = ews::planung_antwort_termin_lesen(*bewegt, "MoveItemResponseMessage"); !m)
        return fehler(ews::backendfehler_protokoll(fmt::format(
            "Der Kalenderwechsel wurde nicht bestätigt; die Zeit kann bereits geändert sein. "
            "Bitte aktualisieren: {}",
            core::backend_error_text(m.error()))));
    // 21, 22: found by the marker in the target, and checked there.
    auto gefunden = ews::planung_ews_aufruf(
        a, "FindItem",
        fmt::format("<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly"
                    "</t:BaseShape></m:ItemShape><m:IndexedPageItemView MaxEntriesReturned=\"2\" "
                    "Offset=\"0\" BasePoint=\"Beginning\"/><m:Restriction><t:IsEqualTo>{}"
                    "<t:FieldURIOrConstant><t:Constant Value=\"{}\"/></t:FieldURIOrConstant>"
                    "</t:IsEqualTo></m:Restriction><m:ParentFolderIds><t:FolderId Id=\"{}\"/>"
                    "</m:ParentFolderIds></m:FindItem>",
                    marke_element(), core::xml_maskieren(auftrag.vorgang),
                    core::xml_maskieren(ziel_ordner)));
    if (!gefunden) return fehler(gefunden.error());
    auto liste = ews::planung_antwort_termin_lesen(*gefunden, "FindItemResponseMessage");
    if (!liste) return fehler(liste.error());
    const auto ids = ews::ews_xml_elemente_sammeln(**liste, "ItemId");
    // The search asks for at most two hits, which is enough to tell a unique match from an
    // ambiguous one. None or two both end in an error rather than a guess.
    if (ids.size() != 1)
        return fehler(ews::backendfehler_protokoll(
            "Der Termin wurde verschoben, konnte im Ziel aber nicht eindeutig bestätigt werden. "
            "Bitte beide Kalender aktualisieren."));
    const auto ziel_item = ews::ews_xml_attribut(*ids.front(), "Id");
    if (!ziel_item) return fehler(ews::backendfehler_protokoll("Zieltermin ohne Kennung."));
    const std::string ziel_item_id(*ziel_item);
    // The search returned ids only, so the event is fetched once more to compare its times, marker
    // and folder.
    auto im_ziel = ews::planung_termin_mit_marke_holen(a, ziel_item_id);
    if (!im_ziel) return fehler(im_ziel.error());
    if (!*im_ziel)
        return fehler(ews::backendfehler_protokoll(
            "Der verschobene Termin ist noch nicht lesbar. Bitte aktualisieren."));
    auto ziel_zeit = ews::ews_termin_zeitraum_lesen(**im_ziel);
    // Short-circuiting matters: ziel_zeit is dereferenced only after the first test has shown that
    // it holds a value.
    if (!ziel_zeit || ziel_zeit->start_ms != auftrag.start || ziel_zeit->ende_ms != auftrag.ende ||
        ews::planung_marke_lesen(**im_ziel) != auftrag.vorgang ||
        kennung_von(**im_ziel, "ParentFolderId") != ziel_ordner)
        return fehler(ews::backendfehler_protokoll(
            "Ort oder Zeit des verschobenen Termins wurden nicht bestätigt. Bitte beide Kalender "
            "aktualisieren."));
    auto ziel_kennung = ews::ews_item_id_lesen(**im_ziel);
    if (!ziel_kennung) return fehler(ziel_kennung.error());
    // 23: the source no longer holds it.
    auto alt = ews::planung_termin_mit_marke_holen(a, neue_id);
    if (!alt) return fehler(alt.error());
    // Finding nothing under the old id is the expected outcome. An event that is still readable
    // there is an error only if it lies in the source folder.
    if (*alt && kennung_von(**alt, "ParentFolderId") == quell_id)
        return fehler(ews::backendfehler_protokoll(
            "Der Quellkalender enthält den Termin weiterhin. Bitte beide Kalender prüfen; nicht "
            "erneut verschieben."));
    // The caller gets the id and change key from the target, as those of the source event no
    // longer fit.
    s.ergebnis =
        Verschoben{auftrag.ende,  ziel_item_id,   true, std::string(ziel_kennung->change_key),
                   auftrag.start, auftrag.ziel_id};
    return s;
}

}  // namespace

// Gives a comparable form of the server address for the calendar's parent account, or nullopt if
// no Exchange account matches or none has a usable address. planning_move_event uses it to decide
// whether two calendars share one server.
std::optional<std::string> ews_umgebung(const std::vector<GemerktesPostfach>& konten,
                                        const Planungskalender& kalender) {
    for (const auto& k : konten) {
        // The list holds several kinds of account; get_if yields null for those that are not
        // Exchange, and they are skipped.
        const auto* e = std::get_if<GemerktEws>(&k);
        if (!e || e->konto != kalender.parent) continue;
        auto endpunkt = ews::ews_endpunkt_aus_serveradresse(e->server);
        if (!endpunkt) continue;
        // Lower case and no trailing slashes, so two spellings such as /EWS/ and /ews on one host
        // compare equal.
        std::string u = platform::klein_ascii(*endpunkt);
        while (u.ends_with('/')) u.pop_back();
        return u;
    }
    return std::nullopt;
}

// Performs the move at most once per operation id as far as the store knows. Arguments, calendars,
// server and adapter are checked before the id is entered, so a failure there leaves no entry
// behind.
std::expected<nlohmann::json, std::string> planning_move_event(const nlohmann::json& argumente,
                                                               const Planungsumgebung& umgebung) {
    auto auftrag = auftrag_lesen(argumente);
    if (!auftrag) return std::unexpected(std::move(auftrag.error()));
    auto liste = planning_kalender_laden(umgebung.datenordner);
    if (!liste) return std::unexpected(std::move(liste.error()));
    const auto* quelle = planning_kalender_nach_id(*liste, auftrag->quelle_id);
    if (!quelle) return std::unexpected(std::string("Der Quellkalender ist nicht eingerichtet."));
    const auto* ziel = planning_kalender_nach_id(*liste, auftrag->ziel_id);
    if (!ziel) return std::unexpected(std::string("Der Zielkalender ist nicht eingerichtet."));
    auto konten = planning_konten_laden(umgebung.datenordner);
    if (!konten) return std::unexpected(std::move(konten.error()));
    const auto quell_umgebung = ews_umgebung(*konten, *quelle);
    // Testing the source for a value comes first: two calendars without a known server would both
    // give nullopt and compare as equal.
    if (!quell_umgebung || ews_umgebung(*konten, *ziel) != quell_umgebung)
        return std::unexpected(std::string(
            "Kalenderwechsel werden nur innerhalb derselben Exchange-Umgebung unterstützt."));
    auto adapter = planning_kalender_finden(umgebung, quelle->parent, quelle->address);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    {
        // The block closes the store again before the Exchange calls, so it is not held open while
        // the network is waited for.
        auto db = planning_speicher_oeffnen(umgebung.datenordner);
        if (!db) return std::unexpected(std::move(db.error()));
        auto eingetragen =
            planning_vorgang_eintragen(*db, auftrag->vorgang, argumente, {quelle->id, ziel->id});
        if (!eingetragen) return std::unexpected(std::move(eingetragen.error()));
        // A value here is the stored result of this operation. It is returned as it is, and
        // Exchange is not contacted for the event again.
        if (*eingetragen) return std::move(**eingetragen);
    }
    // The adapter belongs to the source mailbox; the target is only passed along and reached
    // through it.
    auto schritte = exchange_schritte(**adapter, *auftrag, *ziel);
    if (!schritte.ergebnis) {
        // Nothing was written at Exchange: the entry goes again, so the id is not blocked for
        // good. From the first change on it stays pending, as the outcome may be open.
        if (!schritte.geschrieben)
            if (auto db = planning_speicher_oeffnen(umgebung.datenordner))
                (void)planning_vorgang_zuruecknehmen(*db, auftrag->vorgang, argumente);
        return std::unexpected(core::backend_error_text(schritte.ergebnis.error()));
    }
    auto ergebnis = core::json::to_value(*schritte.ergebnis);
    // Opened anew, as the earlier handle ended with its block. The result goes back to the caller
    // only after it has been stored, so that a repeated call with the same id can be answered from
    // it.
    auto db = planning_speicher_oeffnen(umgebung.datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto r = planning_vorgang_bestaetigen(*db, auftrag->vorgang, ergebnis); !r)
        return std::unexpected(std::move(r.error()));
    return ergebnis;
}

// Describes a move without carrying it out, so it needs no operation id and makes no entry in the
// store. It checks that the event exists, is unchanged and lies in the source calendar; the rules
// on duration, rights and meetings are applied in exchange_schritte.
std::expected<nlohmann::json, std::string> planungsverschiebung_vorschau(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    using Fehler = std::unexpected<std::string>;
    // Builds a protocol error just for its text, so messages raised here are worded like those
    // from the adapter calls.
    const auto protokoll = [](std::string_view text) {
        return Fehler(ews::backendfehler_protokoll(text).text());
    };
    auto quelle_id = pflichtfeld_text(argumente, "sourceCalendarId");
    if (!quelle_id) return Fehler(std::move(quelle_id.error()));
    auto ziel_id = pflichtfeld_text(argumente, "targetCalendarId");
    if (!ziel_id) return Fehler(std::move(ziel_id.error()));
    auto liste = planning_kalender_laden(umgebung.datenordner);
    if (!liste) return Fehler(std::move(liste.error()));
    const auto* quelle = planning_kalender_nach_id(*liste, *quelle_id);
    if (!quelle) return Fehler(std::string("Der Quellkalender ist nicht eingerichtet."));
    const auto* ziel = planning_kalender_nach_id(*liste, *ziel_id);
    if (!ziel) return Fehler(std::string("Der Zielkalender ist nicht eingerichtet."));
    auto a = planning_kalender_finden(umgebung, quelle->parent, quelle->address);
    if (!a) return Fehler(std::move(a.error()));
    auto event_id = pflichtfeld_text(argumente, "eventId");
    if (!event_id) return Fehler(std::move(event_id.error()));
    auto revision = pflichtfeld_text(argumente, "revision");
    if (!revision) return Fehler(std::move(revision.error()));
    auto gelesen = ews::planung_termin_mit_marke_holen(**a, *event_id);
    if (!gelesen) return Fehler(gelesen.error().text());
    if (!*gelesen) return protokoll("Dieser Termin ist nicht mehr vorhanden. Bitte aktualisieren.");
    const XmlElement& item = **gelesen;
    auto kennung = ews::ews_item_id_lesen(item);
    if (!kennung) return Fehler(kennung.error().text());
    // The description should fit the event the user sees, so an outdated revision is refused here
    // as in the move itself.
    if (kennung->change_key != *revision)
        return protokoll("Der Termin wurde inzwischen geändert. Bitte aktualisieren.");
    auto ordner = ews::planung_kalender_pruefen(**a, (*a)->postfach());
    if (!ordner) return Fehler(ordner.error().text());
    if (kennung_von(item, "ParentFolderId") != kennung_von(*ordner, "FolderId"))
        return protokoll("Der Termin gehört nicht zum ausgewählten Quellkalender.");
    const auto termin = ews::ews_termin_aus_element(**a, item);
    if (!termin) return protokoll("Der Termin konnte nicht gelesen werden.");
    // Compares calendar ids, whereas the move compares mailbox addresses.
    const bool gleich = *quelle_id == *ziel_id;
    const auto quellname =
        planning_postfach_aufloesen(quelle->parent, quelle->address, quelle->name, umgebung);
    // For the same calendar the name is reused, which saves resolving the mailbox a second time.
    const auto zielname =
        gleich ? quellname
               : planning_postfach_aufloesen(ziel->parent, ziel->address, ziel->name, umgebung);
    // The times are read last, so a missing one is reported only after the event has been found
    // and checked.
    const auto start = planning_zeit_argument(argumente, "startMs");
    if (!start) return Fehler(std::string("Der Beginn fehlt."));
    const auto ende = planning_zeit_argument(argumente, "endMs");
    if (!ende) return Fehler(std::string("Das Ende fehlt."));
    return planning_verschiebung_beschreiben(*termin, quellname, zielname, gleich, *start, *ende);
}

}  // namespace kelvo::app
