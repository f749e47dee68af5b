// Until the settings file is kept, there is nothing to read or write.
#include "settings.h"

namespace app {

void settings_start() {}

void settings_save() {}

}  // namespace app
