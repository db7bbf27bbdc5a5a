/*
 * Asks the window host for a scheme's origin; an empty scheme gets none.
 */
#include "app/plugins/sichten_plugins.hpp"

namespace kelvo::app {

std::string plugin_ursprung(std::string_view schema, const platform::Fensterhost& host) {
    if (schema.empty()) return {};
    return host.schema_ursprung(schema);
}

}  // namespace kelvo::app
