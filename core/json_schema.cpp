/*
 * Compiles a draft-07 JSON Schema held as a json tree and checks values against it, giving a list
 * of errors. Compilation measures the nesting depth, checks the schema against the meta-schema,
 * then walks it to compile patterns and resolve references. The results sit in maps keyed by the
 * address of a schema node, so the caller's schema must stay alive, in place and unchanged while
 * the Validator is in use. Checking walks schema and value together, with both locations and the
 * depth in a run record, and leaves the maps as they are.
 */
#include "core/json_schema.hpp"

#include <re2/re2.h>

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/utf8.hpp"

namespace kelvo::core::json_schema {

namespace {

using nlohmann::json;

// The draft-07 meta-schema, as json-schema.org publishes it.
constexpr std::string_view meta_schema_text =
    R"~({"$schema":"http://json-schema.org/draft-07/schema#","$id":"http://json-schema.org/draft-07/schema#","title":"Core schema meta-schema","definitions":{"schemaArray":{"type":"array","minItems":1,"items":{"$ref":"#"}},"nonNegativeInteger":{"type":"integer","minimum":0},"nonNegativeIntegerDefault0":{"allOf":[{"$ref":"#/definitions/nonNegativeInteger"},{"default":0}]},"simpleTypes":{"enum":["array","boolean","integer","null","number","object","string"]},"stringArray":{"type":"array","items":{"type":"string"},"uniqueItems":true,"default":[]}},"type":["object","boolean"],"properties":{"$id":{"type":"string","format":"uri-reference"},"$schema":{"type":"string","format":"uri"},"$ref":{"type":"string","format":"uri-reference"},"$comment":{"type":"string"},"title":{"type":"string"},"description":{"type":"string"},"default":true,"readOnly":{"type":"boolean","default":false},"examples":{"type":"array","items":true},"multipleOf":{"type":"number","exclusiveMinimum":0},"maximum":{"type":"number"},"exclusiveMaximum":{"type":"number"},"minimum":{"type":"number"},"exclusiveMinimum":{"type":"number"},"maxLength":{"$ref":"#/definitions/nonNegativeInteger"},"minLength":{"$ref":"#/definitions/nonNegativeIntegerDefault0"},"pattern":{"type":"string","format":"regex"},"additionalItems":{"$ref":"#"},"items":{"anyOf":[{"$ref":"#"},{"$ref":"#/definitions/schemaArray"}],"default":true},"maxItems":{"$ref":"#/definitions/nonNegativeInteger"},"minItems":{"$ref":"#/definitions/nonNegativeIntegerDefault0"},"uniqueItems":{"type":"boolean","default":false},"contains":{"$ref":"#"},"maxProperties":{"$ref":"#/definitions/nonNegativeInteger"},"minProperties":{"$ref":"#/definitions/nonNegativeIntegerDefault0"},"required":{"$ref":"#/definitions/stringArray"},"additionalProperties":{"$ref":"#"},"definitions":{"type":"object","additionalProperties":{"$ref":"#"},"default":{}},"properties":{"type":"object","additionalProperties":{"$ref":"#"},"default":{}},"patternProperties":{"type":"object","additionalProperties":{"$ref":"#"},"propertyNames":{"format":"regex"},"default":{}},"dependencies":{"type":"object","additionalProperties":{"anyOf":[{"$ref":"#"},{"$ref":"#/definitions/stringArray"}]}},"propertyNames":{"$ref":"#"},"const":true,"enum":{"type":"array","items":true,"minItems":1,"uniqueItems":true},"type":{"anyOf":[{"$ref":"#/definitions/simpleTypes"},{"type":"array","items":{"$ref":"#/definitions/simpleTypes"},"minItems":1,"uniqueItems":true}]},"format":{"type":"string"},"contentMediaType":{"type":"string"},"contentEncoding":{"type":"string"},"if":{"$ref":"#"},"then":{"$ref":"#"},"else":{"$ref":"#"},"allOf":{"$ref":"#/definitions/schemaArray"},"anyOf":{"$ref":"#/definitions/schemaArray"},"oneOf":{"$ref":"#/definitions/schemaArray"},"not":{"$ref":"#"}},"default":true})~";

// Evaluation depth at which a chain of references is taken for a loop (a `$ref` that leads
// back to itself without descending into the value would otherwise never end).
constexpr int max_auswertungstiefe = 1024;

// What a `$ref` resolved to. The node belongs to the schema tree and is not owned here; the path
// is its decoded JSON Pointer, which becomes the schema location while the target is being
// checked.
struct Ziel {
    const json* knoten = nullptr;
    std::string pfad;
};

// Counts nested arrays and objects; scalars add no level. With a limit of 1, `[1]` passes, but
// `[[1]]` exceeds it, as the inner array is level 2. The search stops at the first container past
// the limit, so its own recursion is bounded by the limit and not by the depth of the input.
bool tiefer(const json& w, std::size_t grenze, std::size_t ebene) {
    if (!w.is_structured()) return false;
    if (ebene + 1 > grenze) return true;
    for (const auto& k : w) {
        if (tiefer(k, grenze, ebene + 1)) return true;
    }
    return false;
}

// Gives 0 to 15, or -1 for a character that is not a hex digit; the caller tests for the negative
// value.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The fragment of a reference with its percent escapes decoded; none when one is broken.
std::optional<std::string> prozent_dekodieren(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must exist: "%41" has size 3 and passes at i = 0, while "%4" has size 2 and
        // is rejected before anything past its end is read.
        if (i + 2 >= s.size()) return std::nullopt;
        const int a = hex(s[i + 1]);
        const int b = hex(s[i + 2]);
        if (a < 0 || b < 0) return std::nullopt;
        // "%41" becomes 4 * 16 + 1 = 65, the letter A. Decoding works on bytes, so a character of
        // several UTF-8 bytes is put together from several escapes.
        out += static_cast<char>(a * 16 + b);
        // Skips the two digits; the loop's own step then passes the percent sign.
        i += 2;
    }
    return out;
}

// Follows a JSON Pointer from the root; none when it leads nowhere.
const json* zeiger_folgen(const json& wurzel, std::string_view zeiger) {
    const json* k = &wurzel;
    std::size_t pos = 0;
    // An empty pointer skips the loop and yields the root, which is how "#" refers to the whole
    // schema.
    while (pos < zeiger.size()) {
        // Each step must begin with a slash, so a plain-name fragment such as "#foo" resolves to
        // nothing.
        if (zeiger[pos] != '/') return nullptr;
        // For the last step find gives npos, and the minimum turns that into the end of the
        // pointer.
        const std::size_t ende = std::min(zeiger.find('/', pos + 1), zeiger.size());
        std::string teil;
        // Undoes the pointer escapes in one pass: "a~1b" gives the key "a/b" and "~01" gives "~1".
        // Two replacements over the whole text could decode an escape twice. A lone or unknown "~"
        // makes the pointer invalid.
        for (std::size_t i = pos + 1; i < ende; ++i) {
            if (zeiger[i] == '~') {
                if (i + 1 >= ende) return nullptr;
                if (zeiger[i + 1] == '0')
                    teil += '~';
                else if (zeiger[i + 1] == '1')
                    teil += '/';
                else
                    return nullptr;
                ++i;
            } else {
                teil += zeiger[i];
            }
        }
        if (k->is_object()) {
            auto it = k->find(teil);
            if (it == k->end()) return nullptr;
            k = &*it;
        } else if (k->is_array()) {
            // An array index is plain decimal without leading zeros: "0" and "12" pass, "01", "-"
            // and an empty step do not. At most nine digits are let through, so stoul below can
            // neither fail to parse nor overflow.
            if (teil.empty() || teil.size() > 9 ||
                teil.find_first_not_of("0123456789") != std::string::npos ||
                (teil.size() > 1 && teil[0] == '0'))
                return nullptr;
            const std::size_t n = std::stoul(teil);
            if (n >= k->size()) return nullptr;
            k = &(*k)[n];
        } else {
            return nullptr;
        }
        // Moves to the next slash or to the end. After a trailing slash one more step runs, with
        // an empty key.
        pos = ende;
    }
    return k;
}

// Goes by the numeric value and not by how it was written: 3.0 counts as an integer, 3.5 does not.
// The finiteness test is needed because infinity equals its own floor.
bool ist_ganzzahl(const json& w) {
    if (w.is_number_integer()) return true;
    if (!w.is_number_float()) return false;
    const double d = w.get<double>();
    return std::isfinite(d) && d == std::floor(d);
}

// "integer" and "number" overlap, so 3 satisfies both. A type name not listed here matches no
// value.
bool hat_typ(const json& w, std::string_view typ) {
    if (typ == "null") return w.is_null();
    if (typ == "boolean") return w.is_boolean();
    if (typ == "integer") return ist_ganzzahl(w);
    if (typ == "number") return w.is_number();
    if (typ == "string") return w.is_string();
    if (typ == "array") return w.is_array();
    if (typ == "object") return w.is_object();
    return false;
}

// Limits and values are compared as double, so that a limit of 3 and a value of 3.5 meet in one
// type whatever json stores them as.
double zahl(const json& w) { return w.get<double>(); }

}  // namespace

// The compiled state behind a Validator. It is filled by erfassen and then read by pruefe, which
// is const and keeps what changes during a check in Lauf.
struct Validator::Impl {
    // Borrowed, not owned: it points at the json passed to ohne_metapruefung.
    const json* wurzel = nullptr;
    // Compiled patterns: of a `pattern` keyword by its string node, of a `patternProperties`
    // entry by its subschema node.
    std::unordered_map<const json*, std::unique_ptr<RE2>> muster;
    // Kept apart from the other map because its key is the address of a subschema, while the
    // pattern text itself is the member name above that subschema.
    std::unordered_map<const json*, std::unique_ptr<RE2>> eigenschaftsmuster;
    // Resolved references by the `$ref` string node.
    std::unordered_map<const json*, Ziel> verweise;
    // Object schemas already entered by erfassen. It ends the walk on circular references and has
    // no use once compilation is done.
    std::unordered_set<const json*> besucht;

    // Walks a schema and its subschemas and fills the maps above. The path is used for error
    // messages; the first error ends the walk.
    std::expected<void, SchemaUngueltig> erfassen(const json& s, const std::string& pfad);
    // Gives null on a pattern RE2 rejects and puts the reason, led by the path, into `grund`; on
    // success `grund` is left untouched.
    std::unique_ptr<RE2> regex(const std::string& muster_text, const std::string& pfad,
                               std::string& grund) const;

    // State of one check. Errors go to the referenced list, `ipfad` is the place in the value,
    // `spfad` the place in the schema. Both paths grow and shrink with the recursion, so a callee
    // must leave them as it found them.
    struct Lauf {
        std::vector<Fehler>& out;
        std::string ipfad;
        std::string spfad;
        int tiefe = 0;
    };
    void pruefe(const json& s, const json& w, Lauf& l) const;
    // Checks into a fresh list at the same locations; gives whether it stayed empty.
    bool pruefe_getrennt(const json& s, const json& w, Lauf& l, std::vector<Fehler>& out) const;
    // Adds the keyword to the schema path by itself. It must therefore be called when no Teilpfad
    // for the same keyword is active, or the keyword would appear in the location twice.
    static void melden(Lauf& l, std::string_view schluessel, json daten) {
        l.out.push_back({l.ipfad, l.spfad + "/" + std::string(schluessel), std::string(schluessel),
                         std::move(daten)});
    }
};

namespace {

// Appends to a path for the lifetime of the guard.
class Teilpfad {
  public:
    // The old length is stored before anything is appended, since that is what the destructor cuts
    // back to. Nested guards on one path must end in reverse order, which block scope ensures.
    Teilpfad(std::string& pfad, std::string_view teil) : pfad_(pfad), laenge_(pfad.size()) {
        pfad_ += '/';
        pfad_ += zeiger_teil(teil);
    }
    // Delegation stores the length ahead of both parts, so a single resize removes them together:
    // "/x" with "properties" and "a/b" becomes "/x/properties/a~1b" and then "/x" again.
    Teilpfad(std::string& pfad, std::string_view a, std::string_view b) : Teilpfad(pfad, a) {
        pfad_ += '/';
        pfad_ += zeiger_teil(b);
    }
    ~Teilpfad() { pfad_.resize(laenge_); }
    // A copy would cut the path back a second time, perhaps after another part had been added.
    Teilpfad(const Teilpfad&) = delete;
    Teilpfad& operator=(const Teilpfad&) = delete;

  private:
    std::string& pfad_;
    std::size_t laenge_;
};

}  // namespace

// Escapes a key as one JSON Pointer step, the reverse of the decoding in zeiger_folgen: "a/b~c"
// becomes "a~1b~0c". Going character by character keeps the "~" of a new "~1" from being escaped
// again.
std::string zeiger_teil(std::string_view schluessel) {
    std::string out;
    out.reserve(schluessel.size());
    for (char c : schluessel) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// The outermost container counts as level 1, so a limit of 0 accepts scalars alone.
bool tiefer_als(const json& wert, std::size_t grenze) { return tiefer(wert, grenze, 0); }

std::unique_ptr<RE2> Validator::Impl::regex(const std::string& muster_text, const std::string& pfad,
                                            std::string& grund) const {
    RE2::Options o;
    // A bad pattern is reported through `grund`, so RE2 need not log it as well.
    o.set_log_errors(false);
    o.set_encoding(RE2::Options::EncodingUTF8);
    auto re = std::make_unique<RE2>(muster_text, o);
    if (!re->ok()) {
        grund = pfad + ": Muster nicht übersetzbar: " + re->error();
        return nullptr;
    }
    return re;
}

std::expected<void, SchemaUngueltig> Validator::Impl::erfassen(const json& s,
                                                               const std::string& pfad) {
    if (s.is_boolean()) return {};
    if (!s.is_object()) return std::unexpected(SchemaUngueltig{pfad + ": kein Schema"});
    // The node is recorded before its children are walked. With {"$ref":"#"} the reference leads
    // back to the same node, the insert fails and the recursion ends there. Nodes shared by
    // several references are also compiled once.
    if (!besucht.insert(&s).second) return {};

    // The path arrives as const, so each helper extends a copy; the guard escapes the key.
    auto unter = [&](const json& t, std::string_view a) {
        std::string p = pfad;
        Teilpfad tp(p, a);
        return erfassen(t, p);
    };
    auto unter2 = [&](const json& t, std::string_view a, std::string_view b) {
        std::string p = pfad;
        Teilpfad tp(p, a, b);
        return erfassen(t, p);
    };

    // Only keywords known to hold subschemas are followed. Data under `enum`, `const` or `default`
    // is left alone, so a member called "$ref" inside such data is not taken for a reference.
    for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string& k = it.key();
        const json& v = it.value();
        // Starts out as success. The loops below test it before each step, so the first error
        // stops them and is returned after the branch.
        std::expected<void, SchemaUngueltig> r;
        if (k == "pattern" && v.is_string()) {
            std::string grund;
            auto re = regex(v.get_ref<const std::string&>(), pfad + "/pattern", grund);
            if (!re) return std::unexpected(SchemaUngueltig{grund});
            muster.emplace(&v, std::move(re));
        } else if (k == "$ref" && v.is_string()) {
            const auto& ref = v.get_ref<const std::string&>();
            // References must stay within this document, so that compiling needs no loading;
            // anything not starting with "#" is refused.
            if (ref.empty() || ref[0] != '#')
                return std::unexpected(SchemaUngueltig{pfad + ": Verweis nach außen: " + ref});
            // Percent escapes are removed before the pointer is split, so "#/definitions/a%25b"
            // looks for the key "a%b".
            auto fragment = prozent_dekodieren(std::string_view(ref).substr(1));
            const json* ziel = fragment ? zeiger_folgen(*wurzel, *fragment) : nullptr;
            if (ziel == nullptr)
                return std::unexpected(SchemaUngueltig{pfad + ": Verweis ins Leere: " + ref});
            verweise.emplace(&v, Ziel{ziel, *fragment});
            // The target may lie under a member this walk does not follow, so it is compiled from
            // here. Without this its patterns and references would be absent from the maps and
            // pruefe would pass over them.
            r = erfassen(*ziel, *fragment);
        } else if ((k == "properties" || k == "definitions") && v.is_object()) {
            for (auto e = v.begin(); e != v.end() && r; ++e) r = unter2(e.value(), k, e.key());
        } else if (k == "patternProperties" && v.is_object()) {
            for (auto e = v.begin(); e != v.end() && r; ++e) {
                std::string grund;
                auto re = regex(e.key(), pfad + "/patternProperties", grund);
                if (!re) return std::unexpected(SchemaUngueltig{grund});
                // Stored for a boolean subschema too, although erfassen returns at once for it:
                // pruefe needs the pattern to know which properties it covers.
                eigenschaftsmuster.emplace(&e.value(), std::move(re));
                r = unter2(e.value(), k, e.key());
            }
        } else if (k == "dependencies" && v.is_object()) {
            for (auto e = v.begin(); e != v.end() && r; ++e) {
                // An array here lists property names and holds no subschemas; any other form is
                // compiled as a schema.
                if (!e.value().is_array()) r = unter2(e.value(), k, e.key());
            }
        } else if ((k == "allOf" || k == "anyOf" || k == "oneOf" ||
                    (k == "items" && v.is_array())) &&
                   v.is_array()) {
            // An `items` array is handled here with numbered paths such as "/items/0"; a single
            // `items` schema falls through to the next branch.
            for (std::size_t i = 0; i < v.size() && r; ++i) r = unter2(v[i], k, std::to_string(i));
        } else if (k == "items" || k == "additionalItems" || k == "additionalProperties" ||
                   k == "contains" || k == "propertyNames" || k == "if" || k == "then" ||
                   k == "else" || k == "not") {
            r = unter(v, k);
        }
        if (!r) return r;
    }
    return {};
}

bool Validator::Impl::pruefe_getrennt(const json& s, const json& w, Lauf& l,
                                      std::vector<Fehler>& out) const {
    // The paths are copied, but the depth is carried over, so a reference loop that runs through
    // `anyOf` or `not` still reaches the limit. `out` must be empty on entry, because the result
    // is read from its emptiness.
    Lauf neu{out, l.ipfad, l.spfad, l.tiefe};
    pruefe(s, w, neu);
    return out.empty();
}

void Validator::Impl::pruefe(const json& s, const json& w, Lauf& l) const {
    if (s.is_boolean()) {
        // Pushed directly, since a `false` schema has no keyword to append to the location.
        if (!s.get<bool>()) l.out.push_back({l.ipfad, l.spfad, "falseSchema", false});
        return;
    }
    if (!s.is_object()) return;
    // Subschemas count as well as references. With {"items":{"$ref":"#"}} each array level uses
    // two steps, one for the item schema and one for the root it refers to.
    if (l.tiefe >= max_auswertungstiefe) {
        melden(l, "$ref", "Verweiskette zu tief");
        return;
    }
    // Matched by the decrement after the loop. Branches in the loop leave by `continue`; a
    // `return` there would leave the count too high for the caller.
    ++l.tiefe;
    // Looked up ahead of the loop because json iterates its keys in sorted order, which brings
    // `additionalProperties` before `properties`. The same order decides the order of the errors.
    const json* eig = nullptr;
    if (auto p = s.find("properties"); p != s.end() && p->is_object()) eig = &*p;
    for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string& k = it.key();
        const json& v = it.value();
        if (k == "type") {
            bool passt = false;
            if (v.is_string())
                passt = hat_typ(w, v.get_ref<const std::string&>());
            else if (v.is_array()) {
                // One matching name is enough; an empty list matches nothing.
                for (const auto& t : v)
                    passt = passt || (t.is_string() && hat_typ(w, t.get_ref<const std::string&>()));
            }
            if (!passt) melden(l, k, v);
        } else if (k == "enum" && v.is_array()) {
            bool gefunden = false;
            // json equality compares numbers across their stored types, so 1 equals 1.0 here, and
            // likewise for `const` and `uniqueItems`.
            for (const auto& e : v) gefunden = gefunden || e == w;
            if (!gefunden) melden(l, k, v);
        } else if (k == "const") {
            if (!(v == w)) melden(l, k, v);
        } else if (k == "$ref") {
            auto z = verweise.find(&v);
            if (z == verweise.end()) continue;
            // While the target is checked, errors carry its own location, such as
            // "/definitions/a/type", and not the place of the reference. The old path is put back
            // afterwards for the remaining keywords.
            std::string alt = std::exchange(l.spfad, z->second.pfad);
            pruefe(*z->second.knoten, w, l);
            l.spfad = std::move(alt);
        } else if (k == "allOf" && v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i) {
                Teilpfad tp(l.spfad, k, std::to_string(i));
                pruefe(v[i], w, l);
            }
        } else if ((k == "anyOf" || k == "oneOf") && v.is_array()) {
            std::vector<Fehler> alle;
            json passend = json::array();
            for (std::size_t i = 0; i < v.size(); ++i) {
                std::vector<Fehler> teil;
                Teilpfad tp(l.spfad, k, std::to_string(i));
                // Each alternative gets its own list, so errors of a failed one do not count
                // against the value if another one fits.
                if (pruefe_getrennt(v[i], w, l, teil)) {
                    passend.push_back(i);
                    // One match settles `anyOf`; `oneOf` must go on to find a second.
                    if (k == "anyOf") break;
                } else {
                    alle.insert(alle.end(), std::make_move_iterator(teil.begin()),
                                std::make_move_iterator(teil.end()));
                }
            }
            if (passend.empty()) {
                l.out.insert(l.out.end(), std::make_move_iterator(alle.begin()),
                             std::make_move_iterator(alle.end()));
                melden(l, k, v);
            } else if (k == "oneOf" && passend.size() > 1) {
                // The data lists the indexes that matched, for example [0,2], in place of the
                // schema's alternatives.
                melden(l, k, passend);
            }
        } else if (k == "not") {
            std::vector<Fehler> teil;
            Teilpfad tp(l.spfad, k);
            const bool passt = pruefe_getrennt(v, w, l, teil);
            // The guard has already added "not" to the path, so the error is pushed directly;
            // melden would add it again. The errors in `teil` are dropped, as failing is what is
            // wanted.
            if (passt) l.out.push_back({l.ipfad, l.spfad, "not", v});
        } else if (k == "if") {
            std::vector<Fehler> teil;
            bool passt = false;
            {
                Teilpfad tp(l.spfad, k);
                // The outcome only picks the branch; errors found under `if` are not reported.
                // `then` and `else` have no branch of their own in this loop, so without an `if`
                // they have no effect.
                passt = pruefe_getrennt(v, w, l, teil);
            }
            const char* zweig = passt ? "then" : "else";
            auto z = s.find(zweig);
            if (z == s.end()) continue;
            std::vector<Fehler> folge;
            bool ok = false;
            {
                Teilpfad tp(l.spfad, zweig);
                ok = pruefe_getrennt(*z, w, l, folge);
            }
            if (!ok) {
                l.out.insert(l.out.end(), std::make_move_iterator(folge.begin()),
                             std::make_move_iterator(folge.end()));
                // Follows the branch's own errors and names the branch taken. Both guards have
                // ended by now, so the location ends in "/if".
                melden(l, "if", zweig);
            }
        } else if (w.is_number() && v.is_number() &&
                   (k == "minimum" || k == "maximum" || k == "exclusiveMinimum" ||
                    k == "exclusiveMaximum" || k == "multipleOf")) {
            // Reached when both sides are numbers; a value of another type is not bound by these
            // keywords.
            const double x = zahl(w);
            const double g = zahl(v);
            bool ok = true;
            if (k == "minimum")
                ok = x >= g;
            else if (k == "maximum")
                ok = x <= g;
            else if (k == "exclusiveMinimum")
                ok = x > g;
            else if (k == "exclusiveMaximum")
                ok = x < g;
            else {
                const double q = x / g;
                // 10 / 2.5 = 4 passes and 7 / 2 = 3.5 fails. The finiteness test is needed because
                // infinity equals its own truncation.
                ok = std::isfinite(q) && q == std::trunc(q);
            }
            if (!ok) melden(l, k, v);
        } else if (w.is_string() && (k == "minLength" || k == "maxLength") && v.is_number()) {
            const double n =
                static_cast<double>(utf8::zeichen_zahl(w.get_ref<const std::string&>()));
            if (k == "minLength" ? n < zahl(v) : n > zahl(v)) melden(l, k, v);
        } else if (w.is_string() && k == "pattern") {
            auto m = muster.find(&v);
            // PartialMatch looks for the pattern anywhere, so "b" accepts "abc" unless the pattern
            // has anchors.
            if (m != muster.end() &&
                !RE2::PartialMatch(w.get_ref<const std::string&>(), *m->second))
                melden(l, k, v);
        } else if (w.is_array()) {
            if ((k == "minItems" || k == "maxItems") && v.is_number()) {
                const double n = static_cast<double>(w.size());
                if (k == "minItems" ? n < zahl(v) : n > zahl(v)) melden(l, k, v);
            } else if (k == "uniqueItems" && v.is_boolean() && v.get<bool>()) {
                bool doppelt = false;
                // Compares each pair until the first duplicate, so the cost grows with the square
                // of the length.
                for (std::size_t i = 0; i < w.size() && !doppelt; ++i) {
                    for (std::size_t j = i + 1; j < w.size() && !doppelt; ++j)
                        doppelt = w[i] == w[j];
                }
                if (doppelt) melden(l, k, v);
            } else if (k == "items") {
                if (v.is_array()) {
                    // Position by position up to the shorter of the two. Missing elements are no
                    // error here, and surplus ones are left to `additionalItems`.
                    for (std::size_t i = 0; i < w.size() && i < v.size(); ++i) {
                        Teilpfad ti(l.ipfad, std::to_string(i));
                        Teilpfad ts(l.spfad, k, std::to_string(i));
                        pruefe(v[i], w[i], l);
                    }
                } else {
                    for (std::size_t i = 0; i < w.size(); ++i) {
                        Teilpfad ti(l.ipfad, std::to_string(i));
                        Teilpfad ts(l.spfad, k);
                        pruefe(v, w[i], l);
                    }
                }
            } else if (k == "additionalItems") {
                auto items = s.find("items");
                // Has a meaning only beside an `items` array that is shorter than the value. With
                // 2 item schemas and 5 elements, indexes 2, 3 and 4 are left to check.
                if (items == s.end() || !items->is_array() || w.size() <= items->size()) continue;
                if (v.is_boolean() && !v.get<bool>()) {
                    // One error for the whole array, with the number of permitted elements as
                    // data.
                    melden(l, k, items->size());
                } else {
                    for (std::size_t i = items->size(); i < w.size(); ++i) {
                        Teilpfad ti(l.ipfad, std::to_string(i));
                        Teilpfad ts(l.spfad, k);
                        pruefe(v, w[i], l);
                    }
                }
            } else if (k == "contains") {
                std::vector<Fehler> alle;
                bool eins = false;
                for (std::size_t i = 0; i < w.size() && !eins; ++i) {
                    std::vector<Fehler> teil;
                    Teilpfad ti(l.ipfad, std::to_string(i));
                    Teilpfad ts(l.spfad, k);
                    // The loop ends at the first fitting element, and the errors collected so far
                    // are then dropped. An empty array has no such element and yields the
                    // `contains` error alone.
                    eins = pruefe_getrennt(v, w[i], l, teil);
                    alle.insert(alle.end(), std::make_move_iterator(teil.begin()),
                                std::make_move_iterator(teil.end()));
                }
                if (!eins) {
                    l.out.insert(l.out.end(), std::make_move_iterator(alle.begin()),
                                 std::make_move_iterator(alle.end()));
                    melden(l, k, v);
                }
            }
        } else if (w.is_object()) {
            if ((k == "minProperties" || k == "maxProperties") && v.is_number()) {
                const double n = static_cast<double>(w.size());
                if (k == "minProperties" ? n < zahl(v) : n > zahl(v)) melden(l, k, v);
            } else if (k == "required" && v.is_array()) {
                for (const auto& r : v) {
                    // One error for each missing name, with that name as data.
                    if (r.is_string() && !w.contains(r.get_ref<const std::string&>()))
                        melden(l, k, r);
                }
            } else if (k == "properties" && v.is_object()) {
                for (auto e = v.begin(); e != v.end(); ++e) {
                    auto x = w.find(e.key());
                    // An absent property is no error here; `required` deals with that.
                    if (x == w.end()) continue;
                    Teilpfad ti(l.ipfad, e.key());
                    Teilpfad ts(l.spfad, k, e.key());
                    pruefe(e.value(), *x, l);
                }
            } else if (k == "patternProperties" && v.is_object()) {
                for (auto e = v.begin(); e != v.end(); ++e) {
                    auto m = eigenschaftsmuster.find(&e.value());
                    if (m == eigenschaftsmuster.end()) continue;
                    for (auto x = w.begin(); x != w.end(); ++x) {
                        // A property may match several patterns, and is then checked against each
                        // of their subschemas.
                        if (!RE2::PartialMatch(x.key(), *m->second)) continue;
                        Teilpfad ti(l.ipfad, x.key());
                        Teilpfad ts(l.spfad, k, e.key());
                        pruefe(e.value(), x.value(), l);
                    }
                }
            } else if (k == "additionalProperties") {
                auto pp = s.find("patternProperties");
                for (auto x = w.begin(); x != w.end(); ++x) {
                    // Leaves out what `properties` names or a pattern covers. With `properties`
                    // {a}, pattern "^x" and a value with a, b and x1, only b is left.
                    if (eig != nullptr && eig->contains(x.key())) continue;
                    bool nach_muster = false;
                    if (pp != s.end() && pp->is_object()) {
                        for (auto e = pp->begin(); e != pp->end() && !nach_muster; ++e) {
                            auto m = eigenschaftsmuster.find(&e.value());
                            nach_muster = m != eigenschaftsmuster.end() &&
                                          RE2::PartialMatch(x.key(), *m->second);
                        }
                    }
                    if (nach_muster) continue;
                    if (v.is_boolean() && !v.get<bool>()) {
                        // Reported at the object, with the extra property's name as data; a
                        // subschema's errors are placed at the property itself.
                        melden(l, k, x.key());
                    } else {
                        Teilpfad ti(l.ipfad, x.key());
                        Teilpfad ts(l.spfad, k);
                        pruefe(v, x.value(), l);
                    }
                }
            } else if (k == "dependencies" && v.is_object()) {
                for (auto e = v.begin(); e != v.end(); ++e) {
                    if (!w.contains(e.key())) continue;
                    if (e.value().is_array()) {
                        for (const auto& d : e.value()) {
                            if (d.is_string() && !w.contains(d.get_ref<const std::string&>()))
                                melden(l, k, d);
                        }
                    } else {
                        Teilpfad ts(l.spfad, k, e.key());
                        // The subschema applies to the whole object and not to the property that
                        // triggered it, so the value path stays as it is.
                        pruefe(e.value(), w, l);
                    }
                }
            } else if (k == "propertyNames") {
                for (auto x = w.begin(); x != w.end(); ++x) {
                    std::vector<Fehler> teil;
                    bool ok = false;
                    {
                        Teilpfad ts(l.spfad, k);
                        // The name is checked as a string value of its own. It has no location in
                        // the value, so errors stay at the object and the closing error gives the
                        // name.
                        ok = pruefe_getrennt(v, json(x.key()), l, teil);
                    }
                    if (ok) continue;
                    l.out.insert(l.out.end(), std::make_move_iterator(teil.begin()),
                                 std::make_move_iterator(teil.end()));
                    melden(l, k, x.key());
                }
            }
        }
    }
    --l.tiefe;
}

Validator::Validator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as destroying it requires. A moved-from Validator has
// given up its Impl and must not be asked to check anything.
Validator::Validator(Validator&&) noexcept = default;
Validator& Validator::operator=(Validator&&) noexcept = default;
Validator::~Validator() = default;

// Does without the depth and meta-schema checks. Keywords of the wrong form are then often just
// skipped by the type tests in erfassen and pruefe, for instance an `allOf` that is no array.
std::expected<Validator, SchemaUngueltig> Validator::ohne_metapruefung(const json& schema) {
    auto impl = std::make_unique<Impl>();
    impl->wurzel = &schema;
    if (auto r = impl->erfassen(schema, ""); !r) return std::unexpected(r.error());
    // Frees the set, which checking does not read.
    impl->besucht.clear();
    return Validator(std::move(impl));
}

namespace {

const Validator& meta_validator() {
    // Must come before `v`, which points into it; being static, it is also destroyed after `v`.
    static const json meta = json::parse(meta_schema_text);
    // Going through kompilieren would call this function again while `v` is still being
    // initialised. The dereference relies on the built-in text compiling.
    static const Validator v = *Validator::ohne_metapruefung(meta);
    return v;
}

}  // namespace

std::expected<Validator, SchemaUngueltig> Validator::kompilieren(const json& schema) {
    // Comes first because the steps after it recurse along the schema's nesting.
    if (tiefer_als(schema, max_tiefe))
        return std::unexpected(SchemaUngueltig{"tiefer als 128 Ebenen"});
    auto fehler = meta_validator().pruefen(schema);
    if (!fehler.empty()) {
        // Only the first error is passed on, as value location and keyword: {"type":5} gives
        // "Metaschema: /type enum".
        return std::unexpected(SchemaUngueltig{"Metaschema: " + fehler.front().instanz + " " +
                                               fehler.front().schluesselwort});
    }
    return ohne_metapruefung(schema);
}

// An empty list means the value conforms. Each call starts with its own list, empty paths and
// depth 0, so nothing carries over from one check to the next.
std::vector<Fehler> Validator::pruefen(const json& wert) const {
    std::vector<Fehler> out;
    Impl::Lauf l{out, "", "", 0};
    impl_->pruefe(*impl_->wurzel, wert, l);
    return out;
}

}  // namespace kelvo::core::json_schema
