// The floor of the idle measurement: a bare loop that waits 10 ms at a time
// on a condition variable, as the start-up benchmark's floor does, for as
// long as it runs.
#include <chrono>
#include <condition_variable>
#include <mutex>

int main() {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    for (;;) cv.wait_for(lock, std::chrono::milliseconds(10));
}
