/*
 * Compares two attachment lists in order, so the same entries in another order count as different.
 */
#include "store/json_spalten.hpp"

namespace kelvo::store {

bool anhaenge_gleich(const std::vector<core::Attachment>& a,
                     const std::vector<core::Attachment>& b) {
    // Equal lengths keep b[i] below within range.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].filename != b[i].filename ||
            a[i].mime_type != b[i].mime_type || a[i].size != b[i].size)
            return false;
    }
    return true;
}

}  // namespace kelvo::store
