// The names key scripts give PC keys, both ways.
#pragma once

#include <string>

namespace mirtel {

// The virtual-key number of a key name (without regard to case); false for
// no key.
bool key_code(const std::string& name, unsigned* vk);
// The name a script writes for a virtual-key number: the key's own name, or
// VKnnn for a key without one.
std::string key_name(unsigned vk);

}  // namespace mirtel
