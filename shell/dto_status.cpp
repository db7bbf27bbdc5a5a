/*
 * Joins the plain HTTP scheme, the given id and the localhost suffix, unchanged.
 */
#include "shell/dto_status.hpp"

#include "core/utf8.hpp"

namespace kelvo::shell {

std::string plugin_ursprung(std::string_view kennung) {
    std::string aus = "http://";
    aus.append(kennung);
    aus.append(".localhost");
    return aus;
}

}  // namespace kelvo::shell
