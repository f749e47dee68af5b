// The connections' editors. Until the editor screens exist, Edit only calls
// the settings-changed callback, as every editor does when it ends.
#include "connections.h"

namespace ConnEditors {
namespace {

int32_t finish_edit(TConnectionTemplate& c) {
    void (*changed)() = c.OnChanged;
    if (changed) changed();
    return 0;
}

}  // namespace

int32_t TDialup_Connection::Edit(int32_t) {
    return finish_edit(*this);
}

int32_t TIP_Connection::Edit(int32_t) {
    return finish_edit(*this);
}

int32_t TPPP_Connection::Edit(int32_t) {
    return finish_edit(*this);
}

}  // namespace ConnEditors
