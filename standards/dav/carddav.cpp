/*
 * Lists address books and their cards over CardDAV, and creates, updates, deletes and moves single
 * cards. A listing takes two stages: a PROPFIND collects addresses and ETags, then REPORTs fetch
 * the card texts in batches, and each contact gets an id made of its address and ETag. Update and
 * move start from such an id: they fetch the stored card as the version it names, write the result
 * and answer a new id, which the caller must use from then on. No state is kept between calls. The
 * first error ends a call, except that a card whose text cannot be parsed is listed as a marked
 * contact.
 */
#include "standards/dav/carddav.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

#include "standards/dav/adressen.hpp"
#include "standards/dav/aenderung.hpp"
#include "standards/dav/anfrage.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/multistatus.hpp"
#include "standards/formats/vcard.hpp"

namespace kelvo::dav {
namespace {

// `kartentyp` answers one of these two, and `karte_unveraendert_holen` compares with the second to
// recognise a 4.0 card.
constexpr std::string_view kKartentyp = "text/vcard; charset=utf-8";
constexpr std::string_view kKartentyp4 = "text/vcard; charset=utf-8; version=4.0";
// Asks for a form when reading; it is not the type a card is written with.
constexpr std::string_view kVcard4 = "text/vcard; version=4.0";

// Removes every slash at the end, so "/buch//" becomes "/buch" and "/" becomes empty. The result
// is a view into the argument and lives no longer than that text.
std::string_view ohne_schraegstriche(std::string_view pfad) {
    while (pfad.ends_with('/')) pfad.remove_suffix(1);
    return pfad;
}

// The last segment of an entry's path, as the user knows the card's file.
std::string dateiname(const core::Url& adresse) {
    std::string_view pfad = ohne_schraegstriche(adresse.pfad());
    // For "/buch/a.vcf" this gives "a.vcf". Without any slash `rfind` answers npos, and npos + 1
    // wraps to 0, so the whole path is taken.
    return std::string(pfad.substr(pfad.rfind('/') + 1));
}

// Whether the address book offers its cards as vCard 4.0 (RFC 6352 section 6.2.2).
core::BackendResult<bool> bietet_vcard4(const DavZugang& zugang, const core::Url& buch) {
    // Depth 0 asks about the book alone, not its cards. A failed request is passed on as an error
    // and not taken for "no 4.0".
    const auto antwort = dav_anfrage_ausfuehren(
        DavAnfrage{buch, zugang, "PROPFIND",
                   "<d:propfind " + std::string(kDavNamensraeume) +
                       "><d:prop><a:supported-address-data/></d:prop></d:propfind>",
                   "application/xml", "0", std::nullopt, false});
    if (!antwort) return std::unexpected(antwort.error());
    const auto eintraege = dav_multistatus_lesen(antwort->text, DavArt::adressbuch);
    if (!eintraege) return std::unexpected(eintraege.error());
    return std::ranges::any_of(*eintraege, [](const MultistatusEintrag& e) { return e.vcard4; });
}

// The address book an entry lies in: its address up to the last "/".
core::BackendResult<core::Url> buch_des_eintrags(const core::Url& adresse) {
    // Resolving "." against ".../buch/a.vcf" drops the last segment and leaves ".../buch/".
    auto buch = core::Url::lesen(".", adresse);
    if (!buch) return std::unexpected(core::BackendError::other("Ungültige DAV-Adresse."));
    return std::move(*buch);
}

// The content type of a card: the version parameter of a 4.0 card goes with it.
std::string_view kartentyp(std::string_view karte) {
    // The first VERSION decides. A text that cannot be read, or one without VERSION, gets the type
    // without a version.
    const auto props = formats::vcard_lesen(karte);
    if (props)
        for (const auto& p : *props)
            if (formats::basisname(p.name) == "VERSION")
                return p.value == "4.0" ? kKartentyp4 : kKartentyp;
    return kKartentyp;
}

// Whether the 4.0 form holds something the default form of the same card lost: a property it
// lacks, or a "data:" value cut short (Cyrus's 3.0 form of a 4.0 photo keeps only its media type).
bool vier_haelt_mehr(std::string_view standard, std::string_view vier) {
    const auto s = formats::vcard_lesen(standard);
    const auto v = formats::vcard_lesen(vier);
    // If either form cannot be read there is nothing to compare, and the answer false keeps the
    // default form.
    if (!s || !v) return false;
    // Counts per property name, 4.0 form minus default form. Two TEL against one leave +1: the
    // default form lost one, so the answer is true. A name found only in the default form ends at
    // -1 and says nothing against it.
    std::map<std::string, std::ptrdiff_t, std::less<>> zahl;
    for (const auto& p : *v) ++zahl[std::string(formats::basisname(p.name))];
    for (const auto& p : *s) --zahl[std::string(formats::basisname(p.name))];
    if (std::ranges::any_of(zahl, [](const auto& paar) { return paar.second > 0; })) return true;
    // Catches what the counts miss: one PHOTO on each side gives 0, although the values differ. A
    // "data:" value of the default form with no equal value under the same name in the 4.0 form
    // counts as cut short.
    return std::ranges::any_of(*s, [&](const formats::Property& p) {
        if (!p.value || !p.value->starts_with("data:")) return false;
        return std::ranges::none_of(*v, [&](const formats::Property& q) {
            return q.value == p.value && formats::basisname(q.name) == formats::basisname(p.name);
        });
    });
}

// The stored card, while it is the version the id names, in the server's default form: a card
// keeps its version and every line the form does not edit. Only where that form lost something
// (Cyrus serves a card stored as 4.0 in 3.0 and drops a "data:" photo) the 4.0 form is taken.
core::BackendResult<std::string> karte_unveraendert_holen(const DavZugang& zugang,
                                                          const DavEintrag& e) {
    auto standard = dav_unveraendert_holen(zugang, e.adresse, e.kennung);
    if (!standard) return std::unexpected(standard.error());
    // A default form that is already 4.0 needs no second look, which spares the PROPFIND and the
    // second fetch.
    if (kartentyp(*standard) == kKartentyp4) return standard;
    auto buch = buch_des_eintrags(e.adresse);
    if (!buch) return std::unexpected(buch.error());
    auto vier = bietet_vcard4(zugang, *buch);
    if (!vier) return std::unexpected(vier.error());
    if (!*vier) return standard;
    // Fetched under the same id as the first form, so both texts are of one version and can be
    // compared.
    auto reich = dav_unveraendert_holen(zugang, e.adresse, e.kennung, std::string(kVcard4));
    if (!reich) return std::unexpected(reich.error());
    return vier_haelt_mehr(*standard, *reich) ? std::move(reich) : std::move(standard);
}

}  // namespace

core::BackendResult<std::vector<core::Contact>> carddav_kontakte_laden(const DavTeil& teil,
                                                                       std::string_view id) {
    // An account without CardDAV has an empty list of contacts, not an error.
    if (!teil.carddav) return std::vector<core::Contact>{};
    const DavZugang& zugang = *teil.carddav;
    const auto buch = dav_sammlungen_laden(zugang, id);
    if (!buch) return std::unexpected(buch.error());
    const std::string buchtext = buch->url.text();

    // Depth 1 brings the book itself and its members in one answer: the book's entry tells whether
    // 4.0 is offered, the others give the addresses and ETags.
    const auto liste =
        dav_anfrage_ausfuehren(DavAnfrage{buch->url, zugang, "PROPFIND",
                                          "<d:propfind " + std::string(kDavNamensraeume) +
                                              "><d:prop><d:getetag/><d:resourcetype/"
                                              "><a:supported-address-data/></d:prop></d:propfind>",
                                          "application/xml", "1", std::nullopt, false});
    if (!liste) return std::unexpected(liste.error());
    const auto eintraege = dav_multistatus_lesen(liste->text, DavArt::adressbuch);
    if (!eintraege) return std::unexpected(eintraege.error());
    std::vector<core::Url> adressen;
    std::unordered_set<std::string> gesehen;
    bool vier = false;
    for (const auto& e : *eintraege) {
        auto ziel = dav_verweis_aufloesen(zugang, buch->url, e.href);
        if (!ziel) return std::unexpected(ziel.error());
        // A server may name the book with or without its final slash, so both paths are compared
        // without it. This must come before the ETag check, since the book's own entry is no card
        // and needs no ETag.
        if (ohne_schraegstriche(ziel->pfad()) == ohne_schraegstriche(buch->url.pfad())) {
            vier = e.vcard4;
            continue;
        }
        if (auto ok = dav_gleicher_ursprung(zugang, *ziel, buch->url); !ok)
            return std::unexpected(ok.error());
        // One card with a missing or weak ETag fails the whole listing, because the id built from
        // it could not tie a later write to one version.
        if (!e.etag || !ist_starke_etag(*e.etag)) return std::unexpected(keine_starke_etag());
        // An address listed twice is asked for once. A repeat within a batch would make it larger
        // than `offen`, and the count at its end could never be reached.
        if (gesehen.insert(ziel->text()).second) adressen.push_back(std::move(*ziel));
    }

    // An empty book sends no REPORT and gives an empty list.
    std::vector<core::Contact> kontakte;
    kontakte.reserve(adressen.size());
    for (std::size_t anfang = 0; anfang < adressen.size(); anfang += kMultigetGroesse) {
        // The last batch may be smaller. With a batch size of 100, for example, 250 addresses
        // would be split at 0, 100 and 200, and `min` would stop the last one at 250.
        const std::vector<core::Url> stapel(
            adressen.begin() + static_cast<std::ptrdiff_t>(anfang),
            adressen.begin() +
                static_cast<std::ptrdiff_t>(std::min(adressen.size(), anfang + kMultigetGroesse)));
        // The addresses of this batch that still lack an answer; each answer takes one out.
        std::unordered_set<std::string> offen;
        for (const auto& a : stapel) offen.insert(a.text());
        const auto antwort = dav_anfrage_ausfuehren(DavAnfrage{
            buch->url, zugang, "REPORT",
            "<a:addressbook-multiget " + std::string(kDavNamensraeume) + "><d:prop><d:getetag/>" +
                (vier ? "<a:address-data content-type=\"text/vcard\" version=\"4.0\"/>"
                      : "<a:address-data/>") +
                "</d:prop>" + dav_verweise_als_xml(stapel) + "</a:addressbook-multiget>",
            "application/xml", "1", std::nullopt, false});
        if (!antwort) return std::unexpected(antwort.error());
        const auto karten = dav_multistatus_lesen(antwort->text, DavArt::adressbuch);
        if (!karten) return std::unexpected(karten.error());
        std::size_t beantwortet = 0;
        for (const auto& k : *karten) {
            // Servers may send a relative or a full address. Resolving it against the book gives
            // the same text form that was put into `offen`.
            auto ziel = dav_verweis_aufloesen(zugang, buch->url, k.href);
            if (!ziel) return std::unexpected(ziel.error());
            auto text = ziel->text();
            // `erase` gives 0 both for an address that was not asked for and for one already
            // answered, so one test covers both.
            if (offen.erase(text) == 0)
                return std::unexpected(core::BackendError::protocol(
                    "CardDAV lieferte unerwartete oder doppelte Kontakte."));
            ++beantwortet;
            // The id takes the ETag of this answer, not the one from the PROPFIND. If the card
            // changed between the two requests, id and text still belong together.
            if (!k.etag || !ist_starke_etag(*k.etag)) return std::unexpected(keine_starke_etag());
            if (!k.daten)
                return std::unexpected(
                    core::BackendError::protocol("CardDAV lieferte keine Kontaktdaten."));
            auto kennung = dav_kennung_als_text(Kennung{text, *k.etag, std::nullopt});
            auto kontakt = formats::kontakt_aus_vcard(*k.daten, teil.konto, buchtext, kennung);
            if (!kontakt) {
                // One card that cannot be read hides no other: it comes marked, by its name.
                core::Contact unlesbar;
                // The marked contact has a full id with address and ETag, like any other.
                // `kennung` may be moved from here, as parsing is done with it.
                unlesbar.id = std::move(kennung);
                unlesbar.account = teil.konto;
                unlesbar.collection = buchtext;
                unlesbar.display_name = dateiname(*ziel);
                unlesbar.extensions.emplace(core::kKarteUnlesbarErweiterung,
                                            kontakt.error().message);
                kontakte.push_back(std::move(unlesbar));
                continue;
            }
            kontakte.push_back(std::move(*kontakt));
        }
        // Each counted answer took a different address out of `offen`, so a smaller count means
        // that a card is missing. A shortened list would look to the caller as if those cards had
        // been deleted, hence the error.
        if (beantwortet < stapel.size())
            return std::unexpected(
                core::BackendError::protocol("CardDAV hat nicht alle angeforderten Kontakte "
                                             "geliefert. Die lokale Kopie bleibt erhalten."));
    }
    return kontakte;
}

core::BackendResult<std::vector<core::PimOrdner>> carddav_adressbuecher_laden(
    const DavZugang& zugang, std::string_view konto) {
    auto buecher = dav_erkennung(zugang);
    if (!buecher) return std::unexpected(buecher.error());
    std::vector<core::PimOrdner> ordner;
    // `ordner.empty()` is evaluated before the new element is added, so it is true for the first
    // book and false for those after it.
    for (const auto& b : *buecher)
        ordner.push_back(core::PimOrdner{b.url.text(), std::string(konto), b.name, ordner.empty()});
    return ordner;
}

core::BackendResult<std::string> carddav_kontakt_speichern(const DavZugang& zugang,
                                                           const core::Contact& kontakt) {
    // An empty id means a new card: there is no stored text to start from, so the vCard is built
    // from the contact alone.
    if (kontakt.id.empty())
        return dav_eintrag_anlegen(zugang, kontakt.collection, ".vcf", kKartentyp, [&] {
            return formats::kontakt_als_vcard(kontakt, std::nullopt);
        });
    // The collection plays no part in an update: moving is `carddav_kontakt_verschieben`'s.
    auto e = dav_eintrag_pruefen(zugang, kontakt.id);
    if (!e) return std::unexpected(e.error());
    // The stored text is needed as the base of the new one. Building the card from the contact
    // alone would lose lines that the contact does not hold.
    auto gespeichert = karte_unveraendert_holen(zugang, *e);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    auto karte = formats::kontakt_als_vcard(kontakt, *gespeichert);
    if (!karte) return std::unexpected(karte.error());
    // Read from the finished text and before the next line moves `karte` away. The version can
    // follow the stored card, so a fixed type could contradict the content.
    const std::string typ(kartentyp(*karte));
    // The old id goes along so that the write applies to that version; a new card passes nullptr
    // in its place.
    auto neu = dav_eintrag_schreiben(e->adresse, zugang, std::move(*karte), typ, &e->kennung);
    if (!neu) return std::unexpected(neu.error());
    return dav_kennung_als_text(*neu);
}

// Needs no fetch of the card: the id already holds the address and the ETag that the deletion is
// to apply to.
core::BackendResult<void> carddav_kontakt_loeschen(const DavZugang& zugang, std::string_view id) {
    auto e = dav_eintrag_pruefen(zugang, id);
    if (!e) return std::unexpected(e.error());
    return dav_eintrag_loeschen(zugang, e->adresse, e->kennung, "text/vcard");
}

core::BackendResult<std::string> carddav_kontakt_verschieben(const DavZugang& zugang,
                                                             std::string_view id,
                                                             std::string_view ziel) {
    auto quelle = dav_eintrag_pruefen(zugang, id);
    if (!quelle) return std::unexpected(quelle.error());
    auto buch = dav_sammlungen_laden(zugang, ziel);
    if (!buch) return std::unexpected(buch.error());
    const std::string quelltext = quelle->adresse.text();
    // Cuts ".../buch/a.vcf" to ".../buch/". If that is already the target book, the id comes back
    // unchanged and nothing is copied or deleted.
    if (quelltext.substr(0, quelltext.rfind('/') + 1) == buch->url.text())
        return dav_kennung_als_text(quelle->kennung);

    auto karte = karte_unveraendert_holen(zugang, *quelle);
    if (!karte) return std::unexpected(karte.error());
    // The copy gets a new address in the target book and does not take over the old file name.
    auto adresse = dav_neue_adresse(buch->url, ".vcf");
    if (!adresse) return std::unexpected(adresse.error());
    // The stored card unchanged, UID included.
    const std::string typ(kartentyp(*karte));
    // Copying comes before deleting: if this write fails, the original is still in its place.
    // nullptr says that there is no earlier version at the new address.
    auto kopie = dav_eintrag_schreiben(*adresse, zugang, std::move(*karte), typ, nullptr);
    if (!kopie) return std::unexpected(kopie.error());
    auto entfernt = dav_eintrag_loeschen(zugang, quelle->adresse, quelle->kennung, "text/vcard");
    // The copy is not taken back when the original stays. The caller gets an error without the new
    // id, and the card then exists in both books.
    if (!entfernt)
        return std::unexpected(core::BackendError::other(
            "Kontakt wurde ins Ziel kopiert; das Original konnte nicht entfernt werden. Bitte "
            "synchronisieren und beide Einträge prüfen: " +
            entfernt.error().text()));
    return dav_kennung_als_text(*kopie);
}

}  // namespace kelvo::dav
