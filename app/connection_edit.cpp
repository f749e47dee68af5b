// Edit of the connection classes: the descriptor-driven editor of the
// connection's type, then the settings-changed callback.
#include "descriptor_tables.h"

namespace ConnEditors {
namespace {

int32_t run_editor(TConnectionTemplate* connection, int32_t mode) {
    // Taken first: the editor may delete the connection, and the settings are
    // saved after a deletion too.
    auto changed = connection->OnChanged;
    const app::Descriptor* table = app::descriptor_table_of(connection->Type());
    int32_t result =
        table ? app::descriptor_editor(0, table, connection, app::kEditorTitle, mode) : 0;
    if (changed) changed();
    return result == app::kConnectionDeleted ? result : 0;
}

}  // namespace

int32_t TDialup_Connection::Edit(int32_t mode) {
    return run_editor(this, mode);
}

int32_t TIP_Connection::Edit(int32_t mode) {
    return run_editor(this, mode);
}

// A PPP connection has no editor of its own.
int32_t TPPP_Connection::Edit(int32_t) {
    auto changed = OnChanged;
    if (changed) changed();
    return 0;
}

}  // namespace ConnEditors
