#include "app/plugins/sichten_plugins.hpp"

namespace kelvo::app {

std::string plugin_ursprung(std::string_view kennung) {
    std::string aus = "http://";
    aus.append(kennung);
    aus.append(".localhost");
    return aus;
}

}  // namespace kelvo::app
