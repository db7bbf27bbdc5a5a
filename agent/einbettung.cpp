/*
 * Fetches embedding vectors over HTTP and checks the answer strictly before it is used. einbetten
 * sends the texts and gives the parsed JSON to einbettung_antwort_lesen, which puts each vector in
 * the place of its text; lesefehler_mit_verbrauch adds the reported tokens when that reading
 * fails. Above it, embeddings_request counts tokens and calls in a shared EinbettPlatz, and
 * anfrage_einbetten keeps recent query vectors there, under a lock, to spare repeated requests.
 * Errors start as ModellFehler and are reduced to the two kinds of EmbedderError on the way up.
 */
#include "agent/einbettung.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/utf8.hpp"

namespace kelvo::agent {

namespace {

using Json = nlohmann::json;

// "prompt_tokens", else "total_tokens" when that is a non-negative integer,
// else 0; capped at the 32-bit range.
Verbrauch verbrauch_lesen(const Json& antwort) {
    Verbrauch v;
    if (!antwort.is_object()) return v;
    const auto usage = antwort.find("usage");
    if (usage == antwort.end() || !usage->is_object()) return v;
    for (const char* name : {"prompt_tokens", "total_tokens"}) {
        const auto wert = usage->find(name);
        if (wert != usage->end() && wert->is_number_unsigned()) {
            const auto zahl = wert->get<std::uint64_t>();
            // Capped before the cast, which would otherwise wrap: 5,000,000,000 becomes
            // 4,294,967,295 instead of 705,032,704.
            v.eingabe_token = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(zahl, std::numeric_limits<std::uint32_t>::max()));
            return v;
        }
    }
    return v;
}

std::expected<std::vector<float>, ModellFehler> vektor_lesen(const Json& embedding) {
    // Checked before reserve, so that an oversized answer is refused without allocating a second
    // copy of it.
    if (embedding.size() > einbett_max_komponenten) {
        return std::unexpected(ModellFehler::unlesbar(
            fmt::format("Einbettungsvektor mit {} Zahlen überschreitet die Grenze von {}",
                        embedding.size(), einbett_max_komponenten)));
    }
    std::vector<float> vektor;
    vektor.reserve(embedding.size());
    for (const Json& element : embedding) {
        if (!element.is_number()) {
            return std::unexpected(
                ModellFehler::unlesbar("Einbettungsvektor enthält ungültige Zahlen"));
        }
        // Whole numbers go to the nearest double first, then to float. From
        // halfway between the largest float and 2^128 on, rounding gives
        // infinity; converting such a double is undefined, so it is refused first.
        constexpr double rundet_unendlich = 0x1.ffffffp+127;
        const double d = element.get<double>();
        // Written as a negated comparison so that NaN, for which `<` is false, is refused too.
        // 3.4e38 passes, 1e39 does not, and the same holds for negative numbers through fabs.
        if (!(std::fabs(d) < rundet_unendlich)) {
            return std::unexpected(
                ModellFehler::unlesbar("Einbettungsvektor enthält ungültige Zahlen"));
        }
        vektor.push_back(static_cast<float>(d));
    }
    return vektor;
}

// For the texts a and b and the model m this gives {"input":["a","b"],"model":"m"}. The position
// in the list is what `index` in the answer refers to.
std::string anfrage_body(const Einbetter& einbetter, std::span<const std::string> texte) {
    // Keys in sorted order: "input" before "model".
    std::string body = "{\"input\":[";
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (i > 0) body += ',';
        body += core::json::quote(texte[i]);
    }
    body += "],\"model\":";
    body += core::json::quote(einbetter.modell);
    body += '}';
    return body;
}

}  // namespace

Einbetter einbetter_neu(std::string_view basis_url, std::string modell,
                        std::optional<std::string> schluessel, std::chrono::nanoseconds zeitlimit) {
    while (!basis_url.empty() && basis_url.back() == '/') basis_url.remove_suffix(1);
    // An empty key counts as none; otherwise einbetten would send a bare `Bearer ` and insist on a
    // protected URL.
    if (schluessel && schluessel->empty()) schluessel.reset();

    platform::HttpOptionen optionen;
    // Rounded up, so a limit of half a millisecond becomes 1 ms and not 0.
    optionen.gesamt_zeitlimit = std::chrono::ceil<std::chrono::milliseconds>(zeitlimit);
    optionen.verbindungs_zeitlimit = optionen.gesamt_zeitlimit;
    optionen.max_antwort_bytes = einbett_antwort_max_bytes;
    auto klient = platform::HttpKlient::neu(std::move(optionen));
    // einbetter_neu has no error result: if the client can't be set up, a default-constructed one
    // takes its place.
    return Einbetter{std::string(basis_url), std::move(modell), std::move(schluessel),
                     klient ? std::move(*klient) : platform::HttpKlient()};
}

std::expected<Einbettungen, ModellFehler> einbetten(const Einbetter& einbetter,
                                                    std::span<const std::string> texte) {
    // No texts means no request: the result has no vectors and no usage.
    if (texte.empty()) return Einbettungen{};

    const std::string url = einbetter.basis + "/embeddings";
    platform::Kopfzeilen kopfzeilen;
    // The check applies only when there is a key, and it comes before anything is sent. Without a
    // key any URL is accepted here.
    if (einbetter.schluessel) {
        // The key would travel readable by anyone on the way.
        if (!platform::url_schuetzt_zugangsdaten(url)) {
            return std::unexpected(ModellFehler::nicht_erreichbar(fmt::format(
                "Der Schlüssel wird nur über HTTPS oder an diesen Rechner gesendet (Endpunkt "
                "{}/embeddings)",
                einbetter.basis)));
        }
        kopfzeilen.emplace_back("Authorization", "Bearer " + *einbetter.schluessel);
    }

    auto antwort =
        einbetter.klient.post_json(url, anfrage_body(einbetter, texte), std::move(kopfzeilen));
    if (!antwort) {
        const auto& f = antwort.error();
        // Once the answer has begun, the endpoint was reached: its body was unreadable.
        const bool lesefehler =
            f.kind == platform::HttpFehler::Kind::ZuGross ||
            (f.antwort_begonnen && f.kind != platform::HttpFehler::Kind::Zeitlimit);
        // A timeout stays "not reachable" even after the answer has begun. The difference matters
        // further up, where als_embedder_error turns the one into Unreachable and the other into
        // Reported.
        if (lesefehler) {
            return std::unexpected(
                ModellFehler::unlesbar(fmt::format("Antwort nicht lesbar: {}", f.text())));
        }
        return std::unexpected(ModellFehler::nicht_erreichbar(
            fmt::format("{} (Endpunkt {}/embeddings)", f.text(), einbetter.basis)));
    }

    // Repaired before the status is looked at, because the text goes into the error excerpts as
    // well as into the parser.
    const std::string text = core::utf8::reparieren(antwort->body);
    if (antwort->status < 200 || antwort->status > 299) {
        // Without the clamp a status of 66,000 would wrap to 464 in 16 bits and look like an
        // ordinary client error.
        const auto status = static_cast<std::uint16_t>(
            std::clamp<long>(antwort->status, 0, std::numeric_limits<std::uint16_t>::max()));
        return std::unexpected(ModellFehler::mit_status(status, antwortauszug_kuerzen(text)));
    }

    auto json = core::json::parse(text);
    if (!json) {
        return std::unexpected(ModellFehler::unlesbar(
            fmt::format("Kein JSON: {} — {}", json.error().text(), antwortauszug_kuerzen(text))));
    }
    // The parsed answer is passed twice: once for the vectors, and once so that an answer with
    // unusable vectors can still report the tokens it cost.
    return lesefehler_mit_verbrauch(einbettung_antwort_lesen(*json, texte.size()), *json);
}

// The entries may come in any order, since `index` decides the place: with index 1 first and 0
// second, the two vectors are swapped back. An entry whose index is absent or not an unsigned
// integer takes its own position. One bad entry refuses the whole answer.
std::expected<Einbettungen, ModellFehler> einbettung_antwort_lesen(const Json& antwort,
                                                                   std::size_t anzahl) {
    const Json* data = nullptr;
    if (antwort.is_object()) {
        const auto it = antwort.find("data");
        if (it != antwort.end() && it->is_array()) data = &*it;
    }
    if (data == nullptr) return std::unexpected(ModellFehler::unlesbar("Antwort ohne `data`"));
    // Needed for the final check as well: with as many entries as places, a place can stay empty
    // only if another was filled twice.
    if (data->size() != anzahl) {
        return std::unexpected(
            ModellFehler::unlesbar(fmt::format("{} Vektoren für {} Texte", data->size(), anzahl)));
    }

    std::vector<std::vector<float>> plaetze(anzahl);
    for (std::size_t p = 0; p < data->size(); ++p) {
        const Json& eintrag = (*data)[p];
        std::uint64_t index = p;
        if (eintrag.is_object()) {
            const auto i = eintrag.find("index");
            if (i != eintrag.end() && i->is_number_unsigned()) index = i->get<std::uint64_t>();
        }
        // Compared while still 64 bits wide and before it is used as a subscript into plaetze.
        if (index >= anzahl) {
            return std::unexpected(ModellFehler::unlesbar(
                fmt::format("Vektor mit index {} bei {} Texten", index, anzahl)));
        }
        const Json* embedding = nullptr;
        if (eintrag.is_object()) {
            const auto e = eintrag.find("embedding");
            if (e != eintrag.end() && e->is_array()) embedding = &*e;
        }
        if (embedding == nullptr) {
            return std::unexpected(
                ModellFehler::unlesbar("Ein Eintrag der Antwort trägt kein `embedding`"));
        }
        // Told apart from a missing one: an empty vector is no reordered batch.
        if (embedding->empty())
            return std::unexpected(
                ModellFehler::unlesbar("Der Endpunkt lieferte einen leeren Vektor"));
        auto vektor = vektor_lesen(*embedding);
        if (!vektor) return std::unexpected(std::move(vektor.error()));
        // A repeated index overwrites the earlier vector without an error here. For two texts that
        // both come with index 0, place 1 stays empty and the loop below refuses the answer.
        plaetze[index] = std::move(*vektor);
    }
    // Empty means "never filled" only because empty vectors were refused above; dropping that
    // check would make this message misleading.
    for (std::size_t i = 0; i < plaetze.size(); ++i) {
        if (plaetze[i].empty()) {
            return std::unexpected(ModellFehler::unlesbar(fmt::format(
                "Zu Text {} kam kein Vektor — der Endpunkt hat die Stapelreihenfolge verschoben",
                i)));
        }
    }
    return Einbettungen{std::move(plaetze), verbrauch_lesen(antwort)};
}

std::expected<Einbettungen, ModellFehler> lesefehler_mit_verbrauch(
    std::expected<Einbettungen, ModellFehler> ergebnis, const Json& antwort) {
    if (ergebnis) return ergebnis;
    // Only an unreadable answer gets the usage added; other kinds of error and successful results
    // pass through unchanged.
    if (ergebnis.error().kind == ModellFehler::Kind::Unlesbar) {
        ergebnis.error().verbrauch = verbrauch_lesen(antwort);
    }
    return ergebnis;
}

// Makes a one-line excerpt of at most 300 characters, counted as code points. A text of exactly
// 300 stays whole; from 301 on it becomes the first 299 plus the ellipsis, again 300.
std::string antwortauszug_kuerzen(std::string_view text) {
    constexpr std::size_t grenze = 300;
    std::string aus;
    // A code point takes at most four bytes in UTF-8, so this covers the longest excerpt without
    // reserving for the whole body.
    aus.reserve(std::min(text.size(), grenze * 4));
    std::size_t pos = 0;
    std::size_t zeichen = 0;
    std::size_t ende_299 = 0;  // byte length of the first 299 characters
    while (pos < text.size()) {
        char32_t c = core::utf8::naechstes(text, pos);
        // Control characters, line breaks among them, become one blank each, so a CR LF pair
        // leaves two.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) c = U' ';
        ++zeichen;
        if (zeichen > grenze) {
            // Cuts at a remembered character boundary, so no multi-byte character is split.
            aus.resize(ende_299);
            aus += "…";
            return aus;
        }
        core::utf8::anhaengen(aus, c);
        if (zeichen == grenze - 1) ende_299 = aus.size();
    }
    return aus;
}

std::string EmbedderError::text() const {
    // The detail is already a display text; its prefix is not said twice.
    const std::string_view praefix =
        kind == Kind::Unreachable ? "Modell nicht erreichbar" : "Modell meldet einen Fehler";
    if (std::string_view(detail).starts_with(praefix)) return detail;
    return fmt::format("{}: {}", praefix, detail);
}

std::string einbettadapterfehler_text(const EmbedderError& fehler) { return fehler.text(); }

// Sorts errors by whether a later attempt may help: `spaeter` leads to Unreachable, all else to
// Reported.
EmbedderError als_embedder_error(const ModellFehler& fehler) {
    bool spaeter = false;
    switch (fehler.kind) {
        case ModellFehler::Kind::NichtErreichbar:
            spaeter = true;
            break;
        case ModellFehler::Kind::Fehlermeldung:
            // 429 means too many requests and 5xx a failure on the server's side, both of which
            // can pass. A 503 therefore gives Unreachable, a 401 Reported.
            spaeter = fehler.status == 429 || fehler.status >= 500;
            break;
        case ModellFehler::Kind::Unlesbar:
        case ModellFehler::Kind::KeinEndpunkt:
            break;
    }
    return EmbedderError{spaeter ? EmbedderError::Kind::Unreachable : EmbedderError::Kind::Reported,
                         fehler.text()};
}

std::expected<std::vector<std::vector<float>>, EmbedderError> embeddings_request(
    EinbettPlatz& platz, std::span<const std::string> texte) {
    auto ergebnis = einbetten(platz.einbetter, texte);
    if (!ergebnis) return std::unexpected(als_embedder_error(ergebnis.error()));
    // Tokens first, then the call: the booking exchanges both with 0.
    platz.token.fetch_add(ergebnis->verbrauch.eingabe_token);
    platz.aufrufe.fetch_add(1);
    // The move is spelled out because a member of a local object is not moved implicitly on
    // return; without it the vectors would be copied.
    return std::move(ergebnis->vektoren);
}

// Keeps the list ordered by last use, newest first, and compares queries exactly. A failed request
// stores nothing, so the same query is asked again next time.
std::expected<std::vector<float>, EmbedderError> anfrage_einbetten(EinbettPlatz& platz,
                                                                   const std::string& anfrage) {
    {
        std::lock_guard sperre(platz.anfragen_sperre);
        auto& liste = platz.anfragen;
        const auto it =
            std::ranges::find_if(liste, [&](const auto& e) { return e.first == anfrage; });
        if (it != liste.end()) {
            // Moved out before erase destroys the entry, then put back in front: a hit on C turns
            // A, B, C into C, A, B. The returned vector is copied while the lock is still held.
            auto eintrag = std::move(*it);
            liste.erase(it);
            liste.push_front(std::move(eintrag));
            return liste.front().second;
        }
    }
    // Asked outside the lock: two searches at once may both ask, the second one is kept.
    const std::string texte[] = {anfrage};
    auto vektoren = embeddings_request(platz, texte);
    if (!vektoren) return std::unexpected(std::move(vektoren.error()));
    // Guards the front() calls below; nothing is remembered in this case.
    if (vektoren->size() != 1) return std::vector<float>{};
    std::lock_guard sperre(platz.anfragen_sperre);
    auto& liste = platz.anfragen;
    // Another thread may have stored the same query while the lock was free. Removing it first
    // keeps one entry per query, so the list doesn't fill up with duplicates.
    std::erase_if(liste, [&](const auto& e) { return e.first == anfrage; });
    // Stores a copy, because the original is moved out to the caller at the end; the order of the
    // two must stay.
    liste.emplace_front(anfrage, vektoren->front());
    // One removal is enough, as a call adds at most one entry. The last in the list is the one
    // unused for longest.
    if (liste.size() > gemerkte_anfragen) liste.pop_back();
    return std::move(vektoren->front());
}

}  // namespace kelvo::agent
