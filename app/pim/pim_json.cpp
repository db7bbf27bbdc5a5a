/*
 * Turns stored records and mail views into JSON values, and loads one note, task or contact by id.
 * The loader settles the account first, reads the item from the store and hands the optional
 * result to the matching form function, which turns an empty one into null. Failures of the
 * account choice or the store travel separately as an `AppError`, so callers can tell "not there"
 * from "could not read".
 */
#include "app/pim/pim_json.hpp"

#include "app/konten/konto_sicht.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"

namespace kelvo::app {

namespace {

// Only an absent value becomes null; a present 0 or empty text stays as it is. Both branches name
// the JSON type because the conditional operator needs a common one.
template <class T>
nlohmann::json oder_null(const std::optional<T>& wert) {
    return wert ? nlohmann::json(*wert) : nlohmann::json(nullptr);
}

// Starting from `object()` makes an empty map come out as `{}`; a default-constructed JSON value
// would be null.
nlohmann::json texte(const core::Extensions& e) {
    auto o = nlohmann::json::object();
    for (const auto& [k, v] : e) o[k] = v;
    return o;
}

}  // namespace

// Some keys differ from the member names: `ordner` goes out as `collection`, `text` as `body`. The
// braces become an object only because each entry is a pair that starts with a text; one entry of
// another shape would turn the whole value into an array.
nlohmann::json note_als_json(const std::optional<core::Note>& n) {
    if (!n) return nullptr;
    return {{"id", n->id},
            {"account", n->account},
            {"collection", n->ordner},
            {"title", n->titel},
            {"body", n->text},
            {"html", n->html},
            {"created_at", n->erstellt_ms},
            {"updated_at", n->geaendert_ms}};
}

// `collection` is a plain text, so a task without one shows "" where `due_at` shows null.
nlohmann::json task_als_json(const std::optional<core::Task>& t) {
    if (!t) return nullptr;
    return {{"id", t->id},
            {"account", t->account},
            {"title", t->title},
            {"due_at", oder_null(t->due_at)},
            {"completed", t->completed},
            {"source_message", oder_null(t->source_message)},
            {"collection", t->collection},
            {"extensions", texte(t->extensions)}};
}

nlohmann::json anschrift_als_json(const std::optional<core::Anschrift>& a) {
    if (!a) return nullptr;
    // The enum value serves as index into its name table, so both must keep the same order;
    // `privat` comes out as "privat".
    return {{"art", std::string(json_names(a->art)[static_cast<std::size_t>(a->art)])},
            {"strasse", a->strasse},
            {"plz", a->plz},
            {"ort", a->ort},
            {"region", a->region},
            {"land", a->land}};
}

// The address is nested as its own object, or as null when the contact has none.
nlohmann::json contact_als_json(const std::optional<core::Contact>& c) {
    if (!c) return nullptr;
    return {{"id", c->id},
            {"account", c->account},
            {"collection", c->collection},
            {"display_name", c->display_name},
            {"emails", c->emails},
            {"phones", c->phones},
            {"organization", oder_null(c->organization)},
            {"address", anschrift_als_json(c->address)},
            {"extensions", texte(c->extensions)}};
}

nlohmann::json anlass_als_json(const AnlassDto& a) {
    return {{"art", a.art},
            {"start", oder_null(a.start)},
            {"ende", oder_null(a.ende)},
            {"ort", oder_null(a.ort)},
            {"einladung", oder_null(a.einladung)},
            {"zusage", oder_null(a.zusage)},
            {"beantwortbar", a.beantwortbar}};
}

nlohmann::json adresse_als_json(const core::Address& a) {
    return {{"name", oder_null(a.name)}, {"email", a.email}};
}

// The size stays an integer, so even the largest 64-bit value is written digit for digit.
nlohmann::json dateiinfo_json(const AnhangDto& a) {
    return {{"id", a.id}, {"name", a.name}, {"groesse", a.groesse}, {"art", a.art}};
}

std::expected<nlohmann::json, AppError> pim_eintrag_laden(store::Store& store,
                                                          const std::optional<std::string>& konto,
                                                          Pimart art, std::string_view id) {
    // The account is settled before the kind is looked at, so an account error wins over an
    // unknown kind. The lookups use the account chosen here, not the text passed in.
    auto sicht = konto_waehlen(store, konto);
    if (!sicht) return std::unexpected(std::move(sicht.error()));

    // A missing item is null: the tool answers that there is none, not an error.
    switch (art) {
        case Pimart::Notiz: {
            // Two layers: `n` without a value is a store failure, while `*n` may be an empty
            // optional, which becomes null.
            auto n = store::store_get_notiz(store, sicht->konto, id);
            if (!n) return std::unexpected(AppError::store(std::move(n.error())));
            return note_als_json(*n);
        }
        case Pimart::Aufgabe: {
            auto t = store::store_get_aufgabe(store, sicht->konto, id);
            if (!t) return std::unexpected(AppError::store(std::move(t.error())));
            return task_als_json(*t);
        }
        case Pimart::Kontakt: {
            auto c = store::store_get_kontakt(store, sicht->konto, id);
            if (!c) return std::unexpected(AppError::store(std::move(c.error())));
            return contact_als_json(*c);
        }
    }
    // Reached only by a value outside the enum, such as a cast 7. The switch has no default, which
    // lets a compiler warn when a new kind is not handled.
    return std::unexpected(AppError::ungueltig("Unbekannte Büroobjektart."));
}

}  // namespace kelvo::app
