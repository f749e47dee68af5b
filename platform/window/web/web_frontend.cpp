// The web front-end: the terminal as a page in a browser. An embedded HTTP
// and WebSocket server (civetweb) serves the page and speaks the binary
// messages of web_protocol.h with every page that connects: pictures, paper,
// tones and boxes go out to all of them, keys come in from any of them.
//
// Keys go in through the library's host calls, resolved in the process that
// loads the module, as the key-script driver's do.
//
// Threads: the window thread presents pictures; the terminal thread shows
// boxes, beeps and prints; civetweb's workers serve requests and read each
// page's messages; one sender thread of our own writes to the pages, so that
// a page that stops reading never holds up the terminal.
#include <civetweb.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../frontend.h"
#include "../window.h"
#include "mirtel.h"
#include "web_access.h"
#include "web_page.h"
#include "web_protocol.h"

namespace pw {
namespace {

using web::DotRect;
using Message = std::shared_ptr<const std::string>;

// Paper lines kept for a page that connects later.
constexpr size_t kPaperKept = 500;
// What may wait for a page that does not read: beyond it the page's queue is
// dropped and it is sent the current state afresh.
constexpr size_t kMaxQueuedBytes = 256 * 1024;
// How long a page's wait for the idle terminal may take.
constexpr unsigned kIdleWaitMs = 10'000;
// civetweb's workers: every open page holds one.
constexpr const char* kWorkers = "12";

class WebFrontend final : public Frontend {
  public:
    bool start(std::string* why);

    bool open(int, int) override { return true; }
    void set_title(const char* title) override;
    void present(const uint8_t* dots, int left, int top, int right, int bottom) override;
    void wait(int timeout_ms) override;
    void wake() override;
    void message_box(const char* caption, const char* text) override;
    void beep(unsigned frequency, unsigned ms) override;
    void print_line(const char* bytes, size_t size) override;

  private:
    struct Client {
        mg_connection* conn = nullptr;
        std::deque<Message> out;
        size_t bytes = 0;
        bool busy = false;    // the sender is writing to it
        bool broken = false;  // a write failed; civetweb will close it
        bool idle_asked = false;
    };
    struct Box {
        uint32_t id;
        std::string caption, text;
    };

    static int on_request(mg_connection* conn);
    static int on_log(const mg_connection* conn, const char* message);
    static int on_ws_connect(const mg_connection* conn, void* self);
    static void on_ws_ready(mg_connection* conn, void* self);
    static int on_ws_data(mg_connection* conn, int flags, char* data, size_t size, void* self);
    static void on_ws_close(const mg_connection* conn, void* self);

    int request(mg_connection* conn);
    bool authorised(const mg_connection* conn);
    int input(mg_connection* conn, const uint8_t* data, size_t size);
    void answer(uint32_t id);

    // Under mutex_.
    void send_all(std::string message);
    void send(Client& client, Message message);
    void greet(Client& client);
    void send_loop();

    std::string token_, cookie_, address_;

    std::mutex mutex_;
    std::condition_variable to_send_;  // a client has output
    std::condition_variable changed_;  // a write ended, a box was answered
    std::list<Client> clients_;
    uint8_t shown_[web::kWidth * web::kHeight] = {};  // the picture the pages have
    std::string title_;
    std::deque<std::string> paper_;
    std::vector<Box> boxes_;
    uint32_t last_box_ = 0;

    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool woken_ = false;
};

// civetweb's start-up errors, kept for the reason a start fails.
std::mutex g_log_mutex;
std::string g_start_error;

bool WebFrontend::start(std::string* why) {
    const char* asked = std::getenv("MIRTEL_WEB");
    web::Address address;
    if (!web::parse_address(asked && *asked ? asked : web::kDefaultAddress, &address, why)) {
        *why = "MIRTEL_WEB: " + *why;
        return false;
    }
    const char* token = std::getenv("MIRTEL_WEB_TOKEN");
    if (token && *token) {
        if (!web::valid_token(token)) {
            *why = "MIRTEL_WEB_TOKEN must be 16 to 128 letters, digits, '-' or '_'";
            return false;
        }
        token_ = token;
    } else {
        token_ = web::random_token();
        if (token_.empty()) {
            *why = "no random token: the system's random source cannot be read";
            return false;
        }
    }

    mg_init_library(0);
    const std::string ports = address.host + ":" + std::to_string(address.port);
    const char* options[] = {"listening_ports", ports.c_str(), "num_threads", kWorkers,
                             "request_timeout_ms", "10000",
                             // A page may stay open and quiet for days.
                             "websocket_timeout_ms", "2000000000", "enable_keep_alive", "no",
                             // A frame goes out in two writes (header, data):
                             // without this the second waits for an ACK.
                             "tcp_nodelay", "1", nullptr};
    mg_callbacks callbacks{};
    callbacks.begin_request = on_request;
    callbacks.log_message = on_log;
    mg_context* ctx = mg_start(&callbacks, this, options);
    if (!ctx) {
        std::lock_guard lock(g_log_mutex);
        *why = "cannot listen on " + ports + (g_start_error.empty() ? "" : ": " + g_start_error);
        return false;
    }
    mg_set_websocket_handler(ctx, "/ws", on_ws_connect, on_ws_ready, on_ws_data, on_ws_close, this);
    mg_server_port bound[1]{};
    const unsigned port = mg_get_server_ports(ctx, 1, bound) == 1
                              ? static_cast<unsigned>(bound[0].port)
                              : address.port;
    {
        // civetweb's workers already serve requests.
        std::lock_guard lock(mutex_);
        cookie_ = web::cookie_name(port);
    }
    address_ = "http://" + address.host + ":" + std::to_string(port) + "/";
    std::thread([this] {
        pthread_setname_np(pthread_self(), "mirtel-web");
        send_loop();
    }).detach();
    std::fprintf(stderr, "mirtel: the terminal is at %s?token=%s (open it in a browser)\n",
                 address_.c_str(), token_.c_str());
    std::fflush(stderr);
    return true;
}

int WebFrontend::on_log(const mg_connection*, const char* message) {
    std::lock_guard lock(g_log_mutex);
    if (g_start_error.empty() && message) g_start_error = message;
    return 1;  // civetweb prints nothing of its own
}

int WebFrontend::on_request(mg_connection* conn) {
    auto* self = static_cast<WebFrontend*>(mg_get_user_data(mg_get_context(conn)));
    return self->request(conn);
}

bool WebFrontend::authorised(const mg_connection* conn) {
    const mg_request_info* info = mg_get_request_info(conn);
    if (web::same_token(web::query_value(info->query_string, "token"), token_)) return true;
    std::string cookie;
    {
        std::lock_guard lock(mutex_);
        cookie = cookie_;
    }
    // Until the port is known (the moment after the start) no cookie passes.
    return !cookie.empty() &&
           web::same_token(web::cookie_value(mg_get_header(conn, "Cookie"), cookie), token_);
}

int WebFrontend::request(mg_connection* conn) {
    const mg_request_info* info = mg_get_request_info(conn);
    const std::string path = info->local_uri ? info->local_uri : "";
    auto reply = [&](int status, const char* reason, const std::string& extra, const char* type,
                     const void* body, size_t size) {
        mg_printf(conn,
                  "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n%s%s"
                  "Connection: close\r\n\r\n",
                  status, reason, type, size, web::kSecurityHeaders, extra.c_str());
        if (std::strcmp(info->request_method, "HEAD") != 0) mg_write(conn, body, size);
        return status;
    };
    auto text = [&](int status, const char* reason, const char* body) {
        return reply(status, reason, "", "text/plain; charset=utf-8", body, std::strlen(body));
    };
    if (!authorised(conn))
        return text(403, "Forbidden",
                    "Forbidden: open the address the terminal printed, with its token.\n");
    const bool get = !std::strcmp(info->request_method, "GET");
    if (!get && std::strcmp(info->request_method, "HEAD") != 0)
        return text(405, "Method Not Allowed", "Method not allowed.\n");
    // The token in the address becomes a cookie, and the address loses it.
    if (path == "/" && !web::query_value(info->query_string, "token").empty()) {
        std::string cookie;
        {
            std::lock_guard lock(mutex_);
            cookie = cookie_;
        }
        const std::string extra = "Location: /\r\nSet-Cookie: " + cookie + "=" + token_ +
                                  "; Path=/; HttpOnly; SameSite=Strict\r\n";
        return reply(303, "See Other", extra, "text/plain; charset=utf-8", "", 0);
    }
    if (path == "/ws") return 0;  // on to the WebSocket handler
    if (const web::PageFile* file = web::find_page_file(path))
        return reply(200, "OK", "", (std::string(file->type) + "; charset=utf-8").c_str(),
                     file->bytes, file->size);
    return text(404, "Not Found", "Not found.\n");
}

int WebFrontend::on_ws_connect(const mg_connection* conn, void* self) {
    // Nonzero refuses: a WebSocket needs the token and must come from the page.
    auto* f = static_cast<WebFrontend*>(self);
    if (!f->authorised(conn)) return 1;
    return web::same_origin(mg_get_header(conn, "Origin"), mg_get_header(conn, "Host")) ? 0 : 1;
}

void WebFrontend::on_ws_ready(mg_connection* conn, void* self) {
    auto* f = static_cast<WebFrontend*>(self);
    std::lock_guard lock(f->mutex_);
    Client& c = f->clients_.emplace_back();
    c.conn = conn;
    mg_set_user_connection_data(conn, &c);
    f->greet(c);
}

int WebFrontend::on_ws_data(mg_connection* conn, int flags, char* data, size_t size, void* self) {
    const int opcode = flags & 0x0F;
    if (opcode == MG_WEBSOCKET_OPCODE_PING || opcode == MG_WEBSOCKET_OPCODE_PONG) return 1;
    // A text message, a fragment, a close: the connection ends.
    if (opcode != MG_WEBSOCKET_OPCODE_BINARY || !(flags & 0x80)) return 0;
    return static_cast<WebFrontend*>(self)->input(conn, reinterpret_cast<const uint8_t*>(data),
                                                  size);
}

void WebFrontend::on_ws_close(const mg_connection* conn, void* self) {
    auto* f = static_cast<WebFrontend*>(self);
    auto* c = static_cast<Client*>(mg_get_user_connection_data(conn));
    std::unique_lock lock(f->mutex_);
    if (!c) return;
    // The connection goes away when this returns: not while it is written to.
    f->changed_.wait(lock, [&] { return !c->busy; });
    f->clients_.remove_if([&](const Client& x) { return &x == c; });
}

int WebFrontend::input(mg_connection* conn, const uint8_t* data, size_t size) {
    const web::Input in = web::read_input(data, size);
    switch (in.kind) {
        case web::Input::kKeyDown:
            // Counted as the key-script driver's keys are, so that a page
            // can wait until the terminal has handled them.
            MirtelPostKeyChar(in.vk, in.alt ? 1 : 0, in.ch);
            return 1;
        case web::Input::kAskIdle: {
            // Waited for on a thread of its own, so that the page's other
            // messages (a box's answer, say) are read meanwhile. One wait a
            // page at a time: its answer serves every ask made meanwhile.
            auto* c = static_cast<Client*>(mg_get_user_connection_data(conn));
            {
                std::lock_guard lock(mutex_);
                if (!c || c->idle_asked) return 1;
                c->idle_asked = true;
            }
            std::thread([this, c] {
                const bool idle = MirtelWaitIdle(kIdleWaitMs) != 0;
                std::lock_guard lock(mutex_);
                for (Client& x : clients_)
                    if (&x == c) {
                        x.idle_asked = false;
                        send(x, std::make_shared<const std::string>(std::string{
                                    static_cast<char>(web::kIdle), static_cast<char>(idle)}));
                    }
            }).detach();
            return 1;
        }
        case web::Input::kAnswer:
            answer(in.box);
            return 1;
        case web::Input::kOff: {
            // As the close box does; a box still open lets its caller go.
            std::vector<uint32_t> open;
            {
                std::lock_guard lock(mutex_);
                for (const Box& b : boxes_) open.push_back(b.id);
            }
            for (uint32_t id : open) answer(id);
            input_close();
            return 1;
        }
        case web::Input::kPing: {
            std::string reply(reinterpret_cast<const char*>(data), size);
            reply[0] = static_cast<char>(web::kEchoReply);
            return mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_BINARY, reply.data(),
                                      reply.size()) > 0;
        }
        case web::Input::kBad:
            break;
    }
    return 0;
}

void WebFrontend::answer(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(boxes_.begin(), boxes_.end(), [&](const Box& b) { return b.id == id; });
    if (it == boxes_.end()) return;  // answered already, by another page
    boxes_.erase(it);
    send_all(web::box_gone_message(id));
    changed_.notify_all();
}

void WebFrontend::send(Client& c, Message m) {
    if (c.broken) return;
    if (c.bytes + m->size() > kMaxQueuedBytes) {
        // A page this far behind gets the current state instead.
        c.out.clear();
        c.bytes = 0;
        greet(c);
        return;
    }
    c.bytes += m->size();
    c.out.push_back(std::move(m));
    to_send_.notify_one();
}

void WebFrontend::send_all(std::string message) {
    if (clients_.empty()) return;
    auto m = std::make_shared<const std::string>(std::move(message));
    for (Client& c : clients_) send(c, m);
}

void WebFrontend::greet(Client& c) {
    auto push = [&](std::string s) {
        c.bytes += s.size();
        c.out.push_back(std::make_shared<const std::string>(std::move(s)));
    };
    push(web::title_message(title_));
    push(web::picture_message(shown_, {0, 0, web::kWidth, web::kHeight}));
    for (const std::string& line : paper_) push(web::paper_message(line.data(), line.size()));
    for (const Box& b : boxes_) push(web::box_message(b.id, b.caption, b.text));
    to_send_.notify_one();
}

void WebFrontend::send_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Client* next = nullptr;
        to_send_.wait(lock, [&] {
            for (Client& c : clients_)
                if (!c.out.empty() && !c.broken) {
                    next = &c;
                    return true;
                }
            return false;
        });
        std::deque<Message> out;
        out.swap(next->out);
        next->bytes = 0;
        next->busy = true;
        lock.unlock();
        bool ok = true;
        for (const Message& m : out)
            if (ok)
                ok = mg_websocket_write(next->conn, MG_WEBSOCKET_OPCODE_BINARY, m->data(),
                                        m->size()) > 0;
        lock.lock();
        next->busy = false;
        if (!ok) next->broken = true;
        changed_.notify_all();
    }
}

void WebFrontend::set_title(const char* title) {
    std::lock_guard lock(mutex_);
    title_ = title;
    send_all(web::title_message(title_));
}

void WebFrontend::present(const uint8_t* dots, int left, int top, int right, int bottom) {
    std::lock_guard lock(mutex_);
    // Only the dots that changed, and only what the page does not have.
    const DotRect r = web::changed_dots(shown_, dots, {left, top, right, bottom});
    if (r.empty()) return;
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(shown_ + y * web::kWidth + r.left, dots + y * web::kWidth + r.left,
                    static_cast<size_t>(r.right - r.left));
    send_all(web::picture_message(shown_, r));
}

// Nothing comes in on the window thread: keys and the close request are
// handed over by civetweb's workers. The window thread sleeps until woken.
void WebFrontend::wait(int timeout_ms) {
    std::unique_lock lock(wake_mutex_);
    auto woken = [&] { return woken_; };
    if (timeout_ms < 0)
        wake_cv_.wait(lock, woken);
    else
        wake_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), woken);
    woken_ = false;
}

void WebFrontend::wake() {
    std::lock_guard lock(wake_mutex_);
    woken_ = true;
    wake_cv_.notify_one();
}

// The calling thread waits until a page answers; with no page open, until
// one connects and answers.
void WebFrontend::message_box(const char* caption, const char* text) {
    std::unique_lock lock(mutex_);
    const uint32_t id = ++last_box_;
    boxes_.push_back({id, caption, text});
    send_all(web::box_message(id, caption, text));
    changed_.wait(lock, [&] {
        return std::none_of(boxes_.begin(), boxes_.end(), [&](const Box& b) { return b.id == id; });
    });
}

void WebFrontend::beep(unsigned frequency, unsigned ms) {
    {
        std::lock_guard lock(mutex_);
        send_all(web::tone_message(frequency, ms));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WebFrontend::print_line(const char* bytes, size_t size) {
    std::lock_guard lock(mutex_);
    paper_.emplace_back(bytes, size);
    if (paper_.size() > kPaperKept) paper_.pop_front();
    send_all(web::paper_message(bytes, size));
}

}  // namespace
}  // namespace pw

// The module's one entry: a started web front-end, or null with the reason
// (a bad address, a port that cannot be had).
extern "C" __attribute__((visibility("default"))) pw::Frontend* mirtel_web_frontend(char* why,
                                                                                    unsigned size) {
    auto frontend = std::make_unique<pw::WebFrontend>();
    std::string reason;
    if (!frontend->start(&reason)) {
        if (why && size) std::snprintf(why, size, "%s", reason.c_str());
        return nullptr;
    }
    return frontend.release();
}
