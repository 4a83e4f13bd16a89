#include "models/item_id.hpp"

#include <uuid/uuid.h>

namespace brindle::models {

std::string new_item_id() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_lower(uuid, text);
    return std::string(text);
}

}  // namespace brindle::models
