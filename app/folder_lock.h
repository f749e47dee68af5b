// One Korvant per folder: two programs saving the same files in turn would
// undo each other's changes.
#pragma once

namespace app {

// Exit code of a program that finds another one at work in its folder.
inline constexpr int kExitFolderInUse = 7;

// Takes an advisory lock on the working folder itself (no file is made),
// held until the process ends. False, after a line on standard error, when
// another process holds it; true otherwise (also where the folder cannot be
// opened to be locked).
bool folder_lock_take();

}  // namespace app
