#pragma once

// The co-worker's memory in mitarbeiter.db: its schema, topics and the
// conversations that share one, the memory circles owned by the local
// profile, the kinds and order of memories, and the memory revision. The
// schema step runs inside the opening's transaction of mitarbeiter.db and
// leaves an up-to-date file unchanged. Every operation takes the connection
// and the conversation it acts for; a conversation outside the local
// profile's circles is refused before anything is read.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/abfrage.hpp"
#include "mitarbeiter/kontext/tabellen/schema.hpp"
#include "mitarbeiter/kontext/tabellen/spalten.hpp"
#include "mitarbeiter/kontext/tabellen/stand.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The answer of every failing circle lookup.
inline constexpr std::string_view kFremderKreis =
    "Dieser Gedächtnisbereich gehört nicht zum lokalen Profil.";

inline constexpr std::string_view kThemaFehlt = "Thema nicht gefunden.";
inline constexpr std::string_view kAndererKreis =
    "Themen aus verschiedenen Zugriffskreisen können nicht verknüpft werden. Den gesamten "
    "Themenbereich zuerst bewusst in denselben Kreis verschieben.";
inline constexpr std::string_view kOffeneArbeit =
    "Bitte laufende Aufträge dieses Gesprächs vor dem Themenwechsel abschließen oder stoppen.";
inline constexpr std::string_view kErinnerungsIdFehlt = "Erinnerungs-ID fehlt.";

// The kinds of a memory entry, by their stored names.
enum class Erinnerungsart {
    fakt,
    praeferenz,
    entscheidung,
    offene_frage,
    aufgabe,
    ziel,
    beteiligter
};
constexpr std::array<std::string_view, 7> json_names(Erinnerungsart) {
    return {"fakt", "praeferenz", "entscheidung", "offene_frage", "aufgabe", "ziel", "beteiligter"};
}
enum class Erinnerungszustand { aktiv, erledigt };
constexpr std::array<std::string_view, 2> json_names(Erinnerungszustand) {
    return {"aktiv", "erledigt"};
}
[[nodiscard]] constexpr std::string_view erinnerungsart_name(Erinnerungsart a) {
    return json_names(a)[static_cast<std::size_t>(a)];
}

// A JSON object built from members given in key order: each goes in at the end of the tree
// without a search and without a temporary pair.
class Objektbau {
  public:
    Objektbau() = default;
    Objektbau(const Objektbau&) = delete;
    Objektbau& operator=(const Objektbau&) = delete;
    Objektbau& mit(std::string_view name, nlohmann::json wert) {
        objekt_->emplace_hint(objekt_->end(), name, std::move(wert));
        return *this;
    }
    // A member that is an object of its own, built by `bau` from a fresh builder.
    template <class F>
    Objektbau& objekt(std::string_view name, F&& bau) {
        Objektbau innen;
        bau(innen);
        return mit(name, innen.fertig());
    }
    // Hands the object over; the builder is done with it.
    [[nodiscard]] nlohmann::json fertig() { return std::move(wert_); }

  private:
    nlohmann::json wert_ = nlohmann::json::object();
    nlohmann::json::object_t* objekt_ = &wert_.get_ref<nlohmann::json::object_t&>();
};

// The same members written at once as the compact text the value would dump to: for answers
// too large to build as a tree first. Members must come in key order.
class Textbau {
  public:
    explicit Textbau(std::string& aus) : aus_(aus), w_(aus) { aus_ += '{'; }
    Textbau(const Textbau&) = delete;
    Textbau& operator=(const Textbau&) = delete;
    template <class T>
    Textbau& mit(std::string_view name, const T& wert) {
        schluessel(name);
        if constexpr (std::is_same_v<T, nlohmann::json>)
            core::json::detail::write_any(w_, wert);
        else if constexpr (std::is_same_v<T, bool>)
            w_.boolean(wert);
        else if constexpr (std::is_same_v<T, std::nullptr_t>)
            w_.null();
        else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
            w_.unsigned_(wert);
        else if constexpr (std::is_integral_v<T>)
            w_.integer(wert);
        else
            w_.string(std::string_view(wert));
        return *this;
    }
    template <class F>
    Textbau& objekt(std::string_view name, F&& bau) {
        schluessel(name);
        Textbau innen(aus_);
        bau(innen);
        innen.fertig();
        return *this;
    }
    // A member whose value `schreiben` appends to the text itself.
    template <class F>
    Textbau& roh(std::string_view name, F&& schreiben) {
        schluessel(name);
        schreiben(aus_);
        return *this;
    }
    void fertig() { aus_ += '}'; }

  private:
    void schluessel(std::string_view name) {
        assert(letzter_.data() == nullptr || letzter_ < name);
        // Names are this code's own identifiers: nothing in them needs an escape, so they go in
        // as they stand (the writer's escaping scan cost more than the rest of a member).
        assert(std::ranges::all_of(
            name, [](char c) { return c > 0x20 && c < 0x7f && c != '"' && c != '\\'; }));
        const bool erstes = letzter_.data() == nullptr;
        letzter_ = name;
        // One growth of the text per key: four appends cost more than writing the key's bytes.
        const std::size_t alt = aus_.size();
        const std::size_t neu = alt + name.size() + (erstes ? 3 : 4);
        aus_.resize_and_overwrite(neu, [&](char* p, std::size_t) {
            p += alt;
            if (!erstes) *p++ = ',';
            *p++ = '"';
            std::memcpy(p, name.data(), name.size());
            p += name.size();
            *p++ = '"';
            *p = ':';
            return neu;
        });
    }
    std::string& aus_;
    core::json::detail::Writer w_;
    std::string_view letzter_;
};

// A JSON text ready to be sent as it stands.
struct Jsontext {
    std::string text;
};
// The value of a text a `Textbau` wrote, for callers that go on working with the value.
[[nodiscard]] Ergebnis<nlohmann::json> geschriebener_wert(const std::string& text);

// An integer member that fits 64 signed bits; none otherwise.
[[nodiscard]] std::optional<std::int64_t> ganzzahl_feld(const nlohmann::json& objekt,
                                                        std::string_view name);
// The records as one JSON array, moved, not copied.
[[nodiscard]] nlohmann::json als_array(std::vector<nlohmann::json>&& werte);
// A memory record's entry: its `erinnerung`, else its `id`.
[[nodiscard]] std::optional<std::int64_t> erinnerungskennung(const nlohmann::json& eintrag);

// The circle of the conversation's topic, when the local profile owns it;
// any failure is `kFremderKreis`.
[[nodiscard]] Ergebnis<std::int64_t> gespraech_kreis(store::Verbindung& v, std::int64_t gespraech);

// A topic of the conversation's title for a new conversation, with who wrote the title
// (empty: the user); inside the caller's transaction.
[[nodiscard]] Ergebnis<void> gespraech_thema_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                                     std::string_view titel,
                                                     std::string_view herkunft = {});

// A new conversation in the topic of `gespraech`, linked to that topic; the
// memory changed for `gespraech`. Inside the caller's transaction.
[[nodiscard]] Ergebnis<void> gespraech_im_thema_verknuepfen(store::Verbindung& v,
                                                            std::int64_t neues,
                                                            std::int64_t gespraech);
// {"id","titel"} of the conversation's topic.
[[nodiscard]] Ergebnis<nlohmann::json> gespraech_thema_json(store::Verbindung& v,
                                                            std::int64_t gespraech);
// Moves the conversation into another topic of its circle while none of its
// jobs is open; the cached context state is emptied.
[[nodiscard]] Ergebnis<void> thema_verbinden(store::Verbindung& v, std::int64_t gespraech,
                                             std::int64_t thema);

// {"eigentuemer","kreis","kreise"}: the local profile's circles.
[[nodiscard]] Ergebnis<nlohmann::json> zugriffskreise_json(store::Verbindung& v,
                                                           std::int64_t gespraech);
// The caveat that goes with a kind's name.
[[nodiscard]] std::string_view einordnungshinweis(std::string_view art);
// {"art","hinweis","zustand"}; an entry without an order is an active fact.
[[nodiscard]] nlohmann::json einordnung_als_json(std::optional<std::string> art,
                                                 std::optional<std::string> zustand);
// The order's members into either builder (none: an active fact).
template <class B>
void einordnung_schreiben(B& b, std::optional<std::string_view> art,
                          std::optional<std::string_view> zustand) {
    const auto name = art.value_or("fakt");
    b.mit("art", name)
        .mit("hinweis", einordnungshinweis(name))
        .mit("zustand", zustand.value_or("aktiv"));
}
// Sets `einordnung` {"art","hinweis","zustand"} on every memory record.
[[nodiscard]] Ergebnis<void> einordnung_anfuegen(store::Verbindung& v, std::int64_t gespraech,
                                                 nlohmann::json& eintraege);
// The model's kind for an entry that has no order yet; inside the caller's
// transaction.
[[nodiscard]] Ergebnis<void> ki_einordnung_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                                     Erinnerungsart art);

}  // namespace kelvo::kontext

namespace kelvo::core::json::detail {
// A finished text goes out unchanged.
template <>
struct Coder<kontext::Jsontext> {
    static void write(Writer& w, const kontext::Jsontext& t) { w.raw(t.text); }
};
}  // namespace kelvo::core::json::detail
