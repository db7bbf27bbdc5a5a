/*
 * Turns the connection records into JSON and back. Records with a declared field list are handled
 * by the generic JSON code, while a tool has its own coder here, in which the object form and the
 * positional form meet in feld_lesen through an index into one table of names. Writing starts from
 * the compact text, and the file form is that text laid out again, so the two differ only in
 * whitespace. Read errors come back as values, and the first one stops the reading.
 */
#include "app/anbindungen/datensaetze.hpp"

#include <bitset>

namespace kelvo::app {

namespace {

// The field names of a tool in declared order (also the positions of the array form).
constexpr std::array<std::string_view, 15> kWerkzeugfelder{
    "kennung",      "legacyNames", "beschreibung", "aktiv",       "wirkung",
    "schema",       "methode",     "pfad",         "parameter",   "rumpf",
    "ergebnisPfad", "quellen",     "remoteName",   "remoteStand", "remoteReadOnly"};

}  // namespace

nlohmann::json standard_eingabeschema() {
    return {{"type", "object"},
            {"properties", nlohmann::json::object()},
            {"additionalProperties", false}};
}

core::json::ReadResult<Konfiguration> konfiguration_lesen(std::string_view text) {
    return core::json::from_json<Konfiguration>(text);
}

core::json::ReadResult<Verbindung> verbindung_lesen(const nlohmann::json& wert) {
    return core::json::from_value<Verbindung>(wert);
}

std::string kompakt(const Konfiguration& k) { return core::json::to_json(k); }
std::string kompakt(const Verbindung& v) { return core::json::to_json(v); }
// Derived from the compact text instead of being written separately, so a new field needs no
// second writer.
std::string dateiform(const Konfiguration& k) { return einruecken(kompakt(k)); }
nlohmann::json objektform(const Verbindung& v) { return core::json::to_value(v); }
nlohmann::json objektform(const std::vector<Werkzeug>& werkzeuge) {
    return core::json::to_value(werkzeuge);
}

// Works character by character without parsing, so the input must be valid compact JSON;
// whitespace outside strings would be copied and disturb the layout. For example, {"a":[1],"b":{}}
// becomes six lines: the brace, "a": [, the 1 indented by four spaces, the bracket with its comma,
// "b": {} and the closing brace.
std::string einruecken(std::string_view k) {
    std::string aus;
    // Half as much again is only an estimate for the added whitespace; the string grows if it is
    // not enough.
    aus.reserve(k.size() + k.size() / 2);
    int tiefe = 0;
    const auto neue_zeile = [&] {
        aus += '\n';
        aus.append(static_cast<std::size_t>(tiefe) * 2, ' ');
    };
    // Inside a string, braces, commas and colons are content and are copied untouched. maskiert
    // covers exactly one character after a backslash: in "\\" the second backslash clears it, so
    // the following quotation mark ends the string, whereas in "\"" the quotation mark is escaped
    // and the string goes on.
    bool im_text = false;
    bool maskiert = false;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const char c = k[i];
        if (im_text) {
            aus += c;
            if (maskiert)
                maskiert = false;
            else if (c == '\\')
                maskiert = true;
            else if (c == '"')
                im_text = false;
            continue;
        }
        switch (c) {
            case '"':
                im_text = true;
                aus += c;
                break;
            case '{':
            case '[': {
                const char zu = c == '{' ? '}' : ']';
                aus += c;
                // An empty object or array stays together on one line. The closing character is
                // consumed here, so the branch that lowers the depth does not see it and the depth
                // stays balanced.
                if (i + 1 < k.size() && k[i + 1] == zu) {
                    aus += zu;
                    ++i;
                    break;
                }
                ++tiefe;
                neue_zeile();
                break;
            }
            case '}':
            case ']':
                // Lowered before the line break, so the closing character lines up with the line
                // that opened it.
                --tiefe;
                neue_zeile();
                aus += c;
                break;
            case ',':
                aus += ',';
                neue_zeile();
                break;
            case ':':
                aus += ": ";
                break;
            default:
                aus += c;
        }
    }
    return aus;
}

}  // namespace kelvo::app

namespace kelvo::core::json::detail {

namespace {

// A JSON value taken as it stands, a key given twice in any object refused.
Status wert_lesen(Cursor& c, nlohmann::json& out) { return read_any(c, out, true); }

// `parameter`: an object of texts, a key given twice refused.
Status parameter_lesen(Cursor& c, std::map<std::string, std::string>& out) {
    if (c.kind() != Tok::begin_object) return std::unexpected(c.invalid_type("a map"));
    c.enter();
    // Entries already in the map would otherwise survive and be taken for duplicates.
    out.clear();
    std::string_view key;
    while (c.next_key(key)) {
        // The key is only a view, so it is copied before reading the value moves the cursor on.
        std::string k(key);
        if (out.contains(k)) return std::unexpected(c.error_after("duplicate field `" + k + "`"));
        std::string wert;
        if (auto st = read(c, wert); !st) return st;
        out.emplace(std::move(k), std::move(wert));
    }
    return {};
}

// The case numbers are the positions in kWerkzeugfelder, and the default stands for the last one,
// 14. Inserting or moving a name there requires the same change here and in pflichtfeld, or values
// land in the wrong members.
Status feld_lesen(Cursor& c, app::Werkzeug& w, std::size_t feld) {
    switch (feld) {
        case 0:
            return read(c, w.kennung);
        case 1:
            return read(c, w.legacyNames);
        case 2:
            return read(c, w.beschreibung);
        case 3:
            return read(c, w.aktiv);
        case 4:
            return read(c, w.wirkung);
        case 5:
            return wert_lesen(c, w.schema);
        case 6:
            return read(c, w.methode);
        case 7:
            return read(c, w.pfad);
        case 8:
            return parameter_lesen(c, w.parameter);
        case 9:
            // Null means that there is no template. A template consisting of JSON null therefore
            // cannot be told apart from a missing one.
            if (c.kind() == Tok::null) {
                c.take_null();
                w.rumpf.reset();
                return {};
            } else {
                nlohmann::json r;
                if (auto st = wert_lesen(c, r); !st) return st;
                w.rumpf = std::move(r);
                return {};
            }
        case 10:
            return read(c, w.ergebnisPfad);
        case 11:
            return read(c, w.quellen);
        case 12:
            return read(c, w.remoteName);
        case 13:
            return read(c, w.remoteStand);
        default:
            return read(c, w.remoteReadOnly);
    }
}

// These are kennung and beschreibung. The other fields may be missing and then keep the value that
// the target already has.
constexpr bool pflichtfeld(std::size_t feld) { return feld == 0 || feld == 2; }

}  // namespace

// Does not reset the target first, so callers should pass a freshly constructed tool if missing
// fields are to have their defaults.
Status Coder<app::Werkzeug>::read(Cursor& c, app::Werkzeug& out) {
    constexpr std::size_t n = app::kWerkzeugfelder.size();
    if (c.kind() == Tok::begin_array) {
        c.enter();
        for (std::size_t i = 0; i < n; ++i) {
            // A short array is accepted if no required position is left out. Three elements are
            // enough, since positions 3 to 14 are optional; two elements stop at index 2, the
            // description, and fail with "invalid length 2".
            if (!c.more()) {
                for (std::size_t j = i; j < n; ++j)
                    if (pflichtfeld(j))
                        return std::unexpected(
                            c.error_after("invalid length " + std::to_string(i) +
                                          ", expected struct Werkzeug with 15 elements"));
                return {};
            }
            if (auto st = feld_lesen(c, out, i); !st) return st;
        }
        // Elements beyond the fifteenth are refused. Reading from text reports trailing
        // characters, while reading from a parsed value can state the total length.
        if (c.more()) {
            if (c.text_mode()) return std::unexpected(c.error_at("trailing characters"));
            return std::unexpected(c.error_after("invalid length " +
                                                 std::to_string(n + c.remaining()) +
                                                 ", expected fewer elements in array"));
        }
        return {};
    }
    if (c.kind() != Tok::begin_object) return std::unexpected(c.invalid_type("struct Werkzeug"));
    c.enter();
    std::bitset<n> gesehen;
    std::string_view key;
    while (c.next_key(key)) {
        // The table size serves as the mark for "not found", as it is no valid index.
        std::size_t feld = n;
        for (std::size_t i = 0; i < n; ++i)
            if (app::kWerkzeugfelder[i] == key) feld = i;
        if (feld == n)
            return std::unexpected(c.error_after("unknown field `" + std::string(key) +
                                                 "`, expected " +
                                                 enum_list(app::kWerkzeugfelder.data(), n)));
        // Checked before the value is read, so a repeated key cannot overwrite the first value.
        if (gesehen[feld])
            return std::unexpected(c.error_after("duplicate field `" + std::string(key) + "`"));
        gesehen[feld] = true;
        if (auto st = feld_lesen(c, out, feld); !st) return st;
    }
    // Possible only after the last key, because members may come in any order. If both required
    // fields are missing, kennung is reported, being first in the table.
    for (std::size_t i = 0; i < n; ++i)
        if (pflichtfeld(i) && !gesehen[i])
            return std::unexpected(
                c.error_after("missing field `" + std::string(app::kWerkzeugfelder[i]) + "`"));
    return {};
}

// Writes the members in the order of kWerkzeugfelder. The compact text is hashed and compared, so
// changing the order or the rules for leaving members out changes the result even for equal data.
// kennung is written unconditionally and first, which lets the later members, optional ones
// included, put their comma in front.
void Coder<app::Werkzeug>::write(Writer& w, const app::Werkzeug& v) {
    w.raw('{');
    w.key("kennung");
    w.string(v.kennung);
    if (!v.legacyNames.empty()) {
        w.raw(',');
        w.key("legacyNames");
        detail::write(w, v.legacyNames);
    }
    w.raw(',');
    w.key("beschreibung");
    w.string(v.beschreibung);
    w.raw(',');
    w.key("aktiv");
    w.boolean(v.aktiv);
    w.raw(',');
    w.key("wirkung");
    detail::write(w, v.wirkung);
    w.raw(',');
    w.key("schema");
    write_any(w, v.schema);
    w.raw(',');
    w.key("methode");
    w.string(v.methode);
    w.raw(',');
    w.key("pfad");
    w.string(v.pfad);
    w.raw(',');
    w.key("parameter");
    detail::write(w, v.parameter);
    w.raw(',');
    w.key("rumpf");
    // The key is written even without a template; reading turns the null back into an absent
    // value.
    if (v.rumpf)
        write_any(w, *v.rumpf);
    else
        w.null();
    w.raw(',');
    w.key("ergebnisPfad");
    w.string(v.ergebnisPfad);
    w.raw(',');
    w.key("quellen");
    detail::write(w, v.quellen);
    w.raw(',');
    w.key("remoteName");
    w.string(v.remoteName);
    w.raw(',');
    w.key("remoteStand");
    w.string(v.remoteStand);
    // Asks whether a hint exists, not what it says: a stored false is written too, which keeps it
    // distinct from an unknown hint when read back.
    if (v.remoteReadOnly) {
        w.raw(',');
        w.key("remoteReadOnly");
        w.boolean(*v.remoteReadOnly);
    }
    w.raw('}');
}

}  // namespace kelvo::core::json::detail
