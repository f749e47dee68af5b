// The descriptor tables of the connection editors, one per connection type
// that the operator can configure.
#pragma once

#include <cstdint>

#include "descriptor_editor.h"

namespace app {

// The table of a connection type; null for the types without an editor
// (6, 11, 12, 16, 17 and above).
const Descriptor* descriptor_table_of(int32_t type);

// The title of every connection editor: 157 "НАСТР. ПОДКЛЮЧ.".
constexpr uint16_t kEditorTitle = 157;

}  // namespace app
