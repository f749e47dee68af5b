// The saved data area: the host program's ".SVDATA" and ".SIDATA" sections,
// kept in Terminal.sgd in the current directory between runs.
#pragma once

namespace mirtel {

// Fills the areas from Terminal.sgd, or with zero bytes when the file is
// missing or does not fit them. Nothing happens for a program without areas.
void saved_data_load();
// Writes the areas to Terminal.sgd. Nothing happens for a program without areas.
void saved_data_save();

}  // namespace mirtel
