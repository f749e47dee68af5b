// Text coding and the text helpers the menus, editors and printer share.
#pragma once

namespace mirtel {

// The coding flag: 0 = Windows-1251 (at start), 1 = DOS-866 (after FirstInit).
int text_coding();
void set_text_coding(int dos866);

}  // namespace mirtel
