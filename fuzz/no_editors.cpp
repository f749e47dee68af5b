// The connections' editors are screens; the fuzzed loader never opens one, so
// the target gives them bodies that only report the change.
#include "connections.h"

namespace ConnEditors {

int32_t TDialup_Connection::Edit(int32_t) {
    if (OnChanged) OnChanged();
    return 0;
}

int32_t TIP_Connection::Edit(int32_t) {
    if (OnChanged) OnChanged();
    return 0;
}

int32_t TPPP_Connection::Edit(int32_t) {
    if (OnChanged) OnChanged();
    return 0;
}

}  // namespace ConnEditors
