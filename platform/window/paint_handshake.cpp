#include "paint_handshake.h"

namespace pw {

PaintHandshake::Ticket PaintHandshake::ask(bool region_invalid) {
    std::lock_guard lock(mutex_);
    if (over_.load(std::memory_order_relaxed)) return {};
    if (region_invalid) return {Ticket::kRequest, ++requested_};
    if (painting_) return {Ticket::kPaintUnderWay, paints_ended_.load(std::memory_order_relaxed)};
    return {};
}

void PaintHandshake::wait(const Ticket& ticket, const std::atomic<bool>& window_asleep) {
    auto done = [&] {
        if (ticket.kind == Ticket::kRequest)
            return answered_.load(std::memory_order_acquire) >= ticket.number;
        return paints_ended_.load(std::memory_order_acquire) != ticket.number;
    };
    if (ticket.kind == Ticket::kNone) return;
    for (;;) {
        const uint32_t seen = painted_.value();
        if (done() || over_.load(std::memory_order_acquire)) return;
        const bool awake = !window_asleep.load(std::memory_order_relaxed);
        painted_.wait(seen, awake ? &spin_ : nullptr);
    }
}

bool PaintHandshake::wanted() {
    std::lock_guard lock(mutex_);
    return requested_ != answered_.load(std::memory_order_relaxed);
}

void PaintHandshake::begin() {
    std::lock_guard lock(mutex_);
    answering_ = requested_;
    painting_ = true;
}

void PaintHandshake::end(bool last) {
    {
        std::lock_guard lock(mutex_);
        const uint64_t answered = last ? requested_ : answering_;
        if (answered > answered_.load(std::memory_order_relaxed))
            answered_.store(answered, std::memory_order_release);
        painting_ = false;
        paints_ended_.fetch_add(1, std::memory_order_release);
        if (last) over_.store(true, std::memory_order_release);
    }
    // Outside the lock: the woken caller does not block on it at once.
    painted_.bump();
}

}  // namespace pw
