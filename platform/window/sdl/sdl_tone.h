// Tones through SDL audio. The device is opened, started and paused on the
// window thread only; any thread may ask for a tone. The device runs only
// while a tone plays, so an idle program costs no audio work.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>

namespace pw {

class SdlTone {
  public:
    // Any thread: play frequency for ms from now on, replacing a tone that
    // still plays. Does not wait.
    void request(unsigned frequency, unsigned ms);
    // Window thread: opens the device on the first request (silence where
    // none opens), starts it for a waiting tone, pauses it after the tone.
    void service();
    // Window thread: whether the device still runs and needs service().
    bool running() const { return running_; }
    // Window thread: closes the device.
    void close();

  private:
    static void SDLCALL fill(void* self, Uint8* stream, int len);
    void fill(int16_t* out, int count);

    std::mutex mutex_;  // the tone below, shared with the audio thread
    unsigned requested_frequency_ = 0;
    unsigned requested_ms_ = 0;
    bool requested_ = false;
    unsigned frequency_ = 0;
    uint64_t samples_left_ = 0;
    uint32_t phase_ = 0;  // position in the period, in samples * frequency
    int rate_ = 0;

    // Window thread.
    SDL_AudioDeviceID device_ = 0;
    bool tried_ = false;
    bool running_ = false;
};

}  // namespace pw
