// Placeholder until the fonts are built: nothing is recognised.
#include "recognise.h"

namespace mirtel {
std::vector<std::string> recognise_text(const uint8_t*) { return {}; }
}  // namespace mirtel
