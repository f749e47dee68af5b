/*
 * Plays square-wave tones by passing a request from any thread through service() to SDL's audio
 * callback. The mutex guards the request and the playing tone.
 */
#include "sdl_tone.h"

namespace pw {
namespace {

constexpr int16_t kAmplitude = 6000;

}  // namespace

void SdlTone::request(unsigned frequency, unsigned ms) {
    std::lock_guard lock(mutex_);
    requested_frequency_ = frequency;
    requested_ms_ = ms;
    requested_ = true;
}

void SdlTone::service() {
    bool requested, playing;
    {
        // The lock is released before the device calls below: SDL runs the callback under its
        // device lock, and fill() then takes this mutex.
        std::lock_guard lock(mutex_);
        requested = requested_;
        playing = samples_left_ > 0;
    }
    if (requested && !tried_) {
        // Set before the attempt, so a failed opening is not repeated for every tone.
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = 44100;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            want.callback = &SdlTone::fill;
            want.userdata = this;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            std::lock_guard lock(mutex_);
            rate_ = have.freq;
        }
    }
    if (requested) {
        std::lock_guard lock(mutex_);
        requested_ = false;
        frequency_ = requested_frequency_;
        // 250 ms at 44,100 Hz is 11,025 samples.
        samples_left_ = device_ ? uint64_t{requested_ms_} * static_cast<uint64_t>(rate_) / 1000 : 0;
        phase_ = 0;
        playing = samples_left_ > 0;
    }
    if (!device_) return;
    if (playing && !running_) SDL_PauseAudioDevice(device_, 0);
    if (!playing && running_) SDL_PauseAudioDevice(device_, 1);
    running_ = playing;
}

void SdlTone::close() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    running_ = false;
    if (tried_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    tried_ = false;
}

void SDLCALL SdlTone::fill(void* self, Uint8* stream, int len) {
    static_cast<SdlTone*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                      len / static_cast<int>(sizeof(int16_t)));
}

void SdlTone::fill(int16_t* out, int count) {
    std::lock_guard lock(mutex_);
    // A square wave, as a buzzer sounds; silence above half the rate.
    uint32_t period = static_cast<uint32_t>(rate_);
    bool audible = frequency_ > 0 && frequency_ * 2 <= period;
    for (int i = 0; i < count; ++i) {
        if (samples_left_ == 0 || !audible) {
            out[i] = 0;
            // An inaudible tone still uses up its length, so the device gets paused on time.
            if (samples_left_) --samples_left_;
            continue;
        }
        out[i] = phase_ * 2 < period ? kAmplitude : static_cast<int16_t>(-kAmplitude);
        phase_ += frequency_;
        // Keeping the remainder stops the pitch from drifting; at 441 Hz and a rate of 44,100, 50
        // high samples alternate with 50 low ones.
        if (phase_ >= period) phase_ -= period;
        --samples_left_;
    }
}

}  // namespace pw
