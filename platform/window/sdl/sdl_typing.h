// SDL reports a key that types a character twice: SDL_KEYDOWN, then
// SDL_TEXTINPUT with the character. The window system wants one key-down
// carrying its character, so a key-down is held until the event after it
// says whether it typed one.
#pragma once

namespace pw {

class SdlTyping {
  public:
    // A key-down; the one held before goes on without a character.
    void key_down(unsigned vk, bool alt, bool ctrl);
    // SDL_TEXTINPUT's UTF-8 text: the first character goes with the key-down
    // held, the others (an input method's) on their own. Text typed with
    // Ctrl held is no character.
    void text(const char* utf8);
    // The key-down held, if any, goes on without a character.
    void flush();

  private:
    bool held_ = false;
    unsigned vk_ = 0;
    bool alt_ = false;
    bool ctrl_ = false;
};

}  // namespace pw
