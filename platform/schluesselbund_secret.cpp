// The credential store over the Secret Service (libsecret).
#include <libsecret/secret.h>

#include <algorithm>

#include "platform/schluesselbund.hpp"
#include "platform/utf8.hpp"

namespace kelvo::platform {

namespace {

using Art = SchluesselbundFehler::Art;

// Built once, on first use. The zeroed start matters: libsecret reads the attributes up to the
// first entry without a name, here the fourth. It also matches the schema name when it searches,
// so a changed name would leave entries already stored unfound.
const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema neu{};
        neu.name = "de.fenra.Kelvo.Anmeldung";
        neu.flags = SECRET_SCHEMA_NONE;
        neu.attributes[0] = {"dienst", SECRET_SCHEMA_ATTRIBUTE_STRING};
        neu.attributes[1] = {"benutzer", SECRET_SCHEMA_ATTRIBUTE_STRING};
        neu.attributes[2] = {"ziel", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return neu;
    }();
    return &s;
}

// Owns the error a GLib call may set. The overloaded & lets &e pass straight in as the GError**
// argument. The destructor frees the error on each return path, so a message has to be copied out
// before the scope ends.
struct GFehler {
    GError* e = nullptr;
    ~GFehler() {
        if (e) g_error_free(e);
    }
    GError** operator&() { return &e; }
};

// The attributes of one entry, or of a search by service alone. The table
// points into the texts kept here, so it is neither copied nor moved.
class Attribute {
  public:
    // The text is copied into the member first and the table points at that copy, so the caller's
    // view needs no terminating null. The two-argument form runs this one, then adds the user
    // name.
    explicit Attribute(std::string_view dienst) : dienst_(dienst) { setzen("dienst", dienst_); }
    Attribute(std::string_view dienst, std::string_view benutzer) : Attribute(dienst) {
        benutzer_ = benutzer;
        setzen("benutzer", benutzer_);
    }
    ~Attribute() { g_hash_table_unref(tabelle); }
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;

    // Used for writing alone. Searches leave this attribute out and still match, because an entry
    // matches when it has at least the attributes asked for.
    void ziel_setzen(std::string_view ziel) {
        ziel_ = ziel;
        setzen("ziel", ziel_);
    }

    // Created without free functions, so dropping the table releases neither keys nor values: keys
    // are literals, values belong to the strings below. Being the first member, it exists before
    // the constructor body calls setzen.
    GHashTable* tabelle = g_hash_table_new(g_str_hash, g_str_equal);

  private:
    void setzen(const char* name, const std::string& wert) {
        g_hash_table_insert(tabelle, const_cast<char*>(name), const_cast<char*>(wert.c_str()));
    }

    std::string dienst_;
    std::string benutzer_;
    std::string ziel_;
};

struct Liste {
    GList* kopf = nullptr;
    ~Liste() { g_list_free_full(kopf, g_object_unref); }
};

// A bus that is gone or a service that nobody provides: the store as a whole
// is unavailable, whatever the operation was.
bool nicht_erreichbar(const GError* e) {
    if (e->domain == G_DBUS_ERROR) {
        switch (e->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                return true;
            default:
                return false;
        }
    }
    return e->domain == G_IO_ERROR && e->code == G_IO_ERROR_CLOSED;
}

// Turns a GLib error into the store's own and copies its message. The operation's kind gives way
// when the service cannot be reached: Art::lesen with G_DBUS_ERROR_SERVICE_UNKNOWN becomes
// nicht_verfuegbar, with G_DBUS_ERROR_ACCESS_DENIED it stays lesen. Without an error object,
// ersatz supplies the detail.
SchluesselbundFehler fehler(Art art, const GError* e, std::string_view ersatz = {}) {
    if (e == nullptr) return SchluesselbundFehler{art, std::string(ersatz)};
    return SchluesselbundFehler{nicht_erreichbar(e) ? Art::nicht_verfuegbar : art, e->message};
}

class SecretServiceSchluesselbund final : public Schluesselbund {
  public:
    std::expected<std::optional<std::string>, SchluesselbundFehler> lesen(
        std::string_view dienst, std::string_view benutzer) override {
        std::lock_guard sperre(mutex_);
        auto verbindung = dienst_holen();
        if (!verbindung) return std::unexpected(verbindung.error());
        const Attribute attribute(dienst, benutzer);
        GFehler e;
        Liste treffer;
        // Asks for every match and for unlocking; what stays locked still comes back in the list
        // and is handled below. Loading the secrets here is what lets secret_item_get_secret
        // deliver one further down.
        treffer.kopf = secret_service_search_sync(
            *verbindung, schema(), attribute.tabelle,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                           SECRET_SEARCH_LOAD_SECRETS),
            nullptr, &e);
        g_object_unref(*verbindung);
        // The error is tested before the list, since a failed search also yields a null list and
        // would otherwise pass for a missing entry.
        if (e.e) return std::unexpected(fehler(Art::lesen, e.e));
        if (treffer.kopf == nullptr) return std::optional<std::string>{};

        // Duplicates (left by other tools in a second collection): the newest
        // readable one counts. A locked one is unreadable, not missing.
        SecretItem* bester = nullptr;
        for (GList* l = treffer.kopf; l; l = l->next) {
            auto* item = SECRET_ITEM(l->data);
            if (secret_item_get_locked(item)) continue;
            if (!bester || secret_item_get_modified(item) > secret_item_get_modified(bester))
                bester = item;
        }
        if (!bester)
            return std::unexpected(SchluesselbundFehler{Art::lesen, "Schlüsselbund ist gesperrt"});
        SecretValue* wert = secret_item_get_secret(bester);
        if (!wert)
            return std::unexpected(SchluesselbundFehler{Art::lesen, "Geheimnis nicht geladen"});
        gsize laenge = 0;
        const gchar* daten = secret_value_get(wert, &laenge);
        // Copied with its length, so null bytes inside the secret survive, and copied before the
        // release because daten belongs to wert.
        std::string geheimnis(daten ? daten : "", daten ? laenge : 0);
        secret_value_unref(wert);
        if (!utf8_gueltig(geheimnis)) {
            std::fill(geheimnis.begin(), geheimnis.end(), '\0');
            return std::unexpected(
                SchluesselbundFehler{Art::lesen, "Geheimnis ist kein UTF-8-Text"});
        }
        return std::optional<std::string>{std::move(geheimnis)};
    }

    std::expected<void, SchluesselbundFehler> schreiben(std::string_view dienst,
                                                        std::string_view benutzer,
                                                        std::string_view geheimnis) override {
        // Checked before the lock and the connection, so a secret over the limit is refused as
        // such even where no keyring can be reached.
        if (auto geprueft = geheimnis_pruefen(geheimnis); !geprueft) return geprueft;
        std::lock_guard sperre(mutex_);
        auto verbindung = dienst_holen();
        if (!verbindung) return std::unexpected(verbindung.error());
        const std::string ziel = zielname(dienst, benutzer);
        // Replacement compares the whole attribute set. ziel is derived from the other two, so the
        // same service and user give the same set and the store overwrites instead of adding.
        Attribute attribute(dienst, benutzer);
        attribute.ziel_setzen(ziel);
        // libsecret copies the bytes into memory that is never swapped out and
        // is cleared when released.
        SecretValue* wert = secret_value_new(geheimnis.empty() ? "" : geheimnis.data(),
                                             static_cast<gssize>(geheimnis.size()), "text/plain");
        GFehler e;
        const gboolean ok =
            secret_service_store_sync(*verbindung, schema(), attribute.tabelle,
                                      SECRET_COLLECTION_DEFAULT, ziel.c_str(), wert, nullptr, &e);
        secret_value_unref(wert);
        g_object_unref(*verbindung);
        if (!ok) return std::unexpected(fehler(Art::schreiben, e.e, "Speichern abgelehnt"));
        return {};
    }

    std::expected<bool, SchluesselbundFehler> entfernen(std::string_view dienst,
                                                        std::string_view benutzer) override {
        std::lock_guard sperre(mutex_);
        auto verbindung = dienst_holen();
        if (!verbindung) return std::unexpected(verbindung.error());
        const Attribute attribute(dienst, benutzer);
        GFehler e;
        const gboolean entfernt =
            secret_service_clear_sync(*verbindung, schema(), attribute.tabelle, nullptr, &e);
        g_object_unref(*verbindung);
        // FALSE comes back both for a failure and for nothing to remove; only the error tells them
        // apart.
        if (e.e) return std::unexpected(fehler(Art::entfernen, e.e));
        return entfernt != FALSE;
    }

    std::expected<std::vector<std::string>, SchluesselbundFehler> benutzer_auflisten(
        std::string_view dienst, std::string_view praefix) override {
        std::lock_guard sperre(mutex_);
        auto verbindung = dienst_holen();
        if (!verbindung) return std::unexpected(verbindung.error());
        const Attribute attribute(dienst);
        GFehler e;
        Liste treffer;
        treffer.kopf = secret_service_search_sync(
            *verbindung, schema(), attribute.tabelle,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &e);
        g_object_unref(*verbindung);
        if (e.e) return std::unexpected(fehler(Art::lesen, e.e));
        std::vector<std::string> namen;
        for (GList* l = treffer.kopf; l; l = l->next) {
            // A locked keyring may hide the names; a partial list would look complete.
            if (secret_item_get_locked(SECRET_ITEM(l->data))) {
                return std::unexpected(
                    SchluesselbundFehler{Art::lesen, "Schlüsselbund ist gesperrt"});
            }
            // The table is a new reference and benutzer points into it, so the name is copied into
            // namen before the release.
            GHashTable* merkmale = secret_item_get_attributes(SECRET_ITEM(l->data));
            const auto* benutzer =
                static_cast<const char*>(g_hash_table_lookup(merkmale, "benutzer"));
            if (benutzer && std::string_view(benutzer).starts_with(praefix))
                namen.emplace_back(benutzer);
            g_hash_table_unref(merkmale);
        }
        // The same user in two collections would appear twice. unique drops only neighbours, so
        // sorting has to come first.
        std::sort(namen.begin(), namen.end());
        namen.erase(std::unique(namen.begin(), namen.end()), namen.end());
        return namen;
    }

  private:
    // libsecret keeps one service object per process and hands out
    // references; a failed connection is tried again on the next call.
    static std::expected<SecretService*, SchluesselbundFehler> dienst_holen() {
        GFehler e;
        // On success the caller owns one reference and gives it back with g_object_unref after its
        // last use of the connection.
        SecretService* dienst = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e);
        if (!dienst) {
            return std::unexpected(SchluesselbundFehler{
                Art::nicht_verfuegbar, e.e ? e.e->message : "kein Secret Service"});
        }
        return dienst;
    }

    std::mutex mutex_;
};

}  // namespace

// Every caller shares this one object and so its mutex; a second instance would bring a lock of
// its own.
std::shared_ptr<Schluesselbund> schluesselbund_secret_service() {
    static const auto einziger = std::make_shared<SecretServiceSchluesselbund>();
    return einziger;
}

}  // namespace kelvo::platform
