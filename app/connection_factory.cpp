// New connections for the program: the type's default name from the
// catalogue, and the settings save as the settings-changed callback.
#include "catalogue.h"
#include "connections.h"
#include "settings.h"

namespace app {

TConnectionTemplate* connection_create(int32_t type) {
    char name[msg_slot_size] = {};
    if (uint16_t message = connection_name_message(type)) msg_copy(name, message);
    TConnectionTemplate* c = connection_make(type, name);
    if (c) c->OnChanged = settings_save;
    return c;
}

}  // namespace app
