// The paint hand-shake: a caller of update_window waits until the window
// thread has painted what was invalid when it asked. Private to
// platform/window.
//
//   caller (update_window)                 window thread
//   ----------------------                 -------------
//   invalidate(rect) ------ wakes ------->  next_message: wanted()? WM_PAINT
//   t = ask(invalid)                          goes ahead of everything else
//   wait(t)  . . spins, then sleeps . .     begin_paint: begin()   (answers
//        |                                    every request made so far)
//        |                                  ... the dots into the picture ...
//        +<------------- bumps ------------ end_paint: end()
//   returns
//
// A request that finds nothing invalid waits for the paint under way, if
// any: the window thread has already taken its region. When the window
// thread finds a request but no region left to paint, begin() and end() at
// once answer it. At the end of the message loop end(true) answers every
// request, and every later one, at once.
//
// ask(), begin() and wanted() are called with the window system's lock
// held; the type keeps its own lock inside it, always taken after that one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "handoff.h"

namespace pw {

class PaintHandshake {
  public:
    // What a caller waits for: the paint that answers request `number`, or
    // the end of the paint under way (which ended `number` paints before
    // it), or nothing.
    struct Ticket {
        enum Kind { kNone, kRequest, kPaintUnderWay } kind = kNone;
        uint64_t number = 0;
    };

    // Caller: region_invalid says whether its window has a region waiting.
    Ticket ask(bool region_invalid);
    // Caller, with no lock held: returns once the ticket is answered or the
    // loop has ended. It spins first while `window_asleep` is false: an awake
    // window thread answers within microseconds, one asleep needs a wake-up
    // from the kernel in any case.
    void wait(const Ticket& ticket, const std::atomic<bool>& window_asleep);
    // Window thread: a caller waits for a paint not yet begun.
    bool wanted();
    // Window thread: a paint takes the invalid region.
    void begin();
    // Window thread: the paint has ended, its callers go on. last: the
    // message loop has ended.
    void end(bool last = false);

  private:
    std::mutex mutex_;
    uint64_t requested_ = 0;  // requests made
    uint64_t answering_ = 0;  // requests the paint under way answers
    bool painting_ = false;   // a paint is under way
    std::atomic<uint64_t> answered_{0};
    std::atomic<uint64_t> paints_ended_{0};
    std::atomic<bool> over_{false};  // the loop has ended
    WaitWord painted_;               // bumped whenever a paint ends
    SpinLimit spin_;
};

}  // namespace pw
