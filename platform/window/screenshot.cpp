#include "screenshot.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

namespace pw {
namespace {

constexpr uint8_t kUnlit[3] = {160, 208, 112};
constexpr uint8_t kLit[3] = {0, 0, 0};

void put32(std::string* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string* out, const char type[4], const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    *out += body;
    put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string screenshot_png(const uint8_t dots[128 * 64], int scale) {
    const int width = 128 * scale, height = 64 * scale;
    // One filter byte (none) before each row of RGB pixels.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + width * 3));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = dots[(y / scale) * 128 + x / scale] ? kLit : kUnlit;
            raw.insert(raw.end(), c, c + 3);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, raw.data(),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return "";
    packed.resize(size);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(&header, static_cast<uint32_t>(width));
    put32(&header, static_cast<uint32_t>(height));
    header +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", packed);
    chunk(&png, "IEND", "");
    return png;
}

std::string save_screenshot(const uint8_t dots[128 * 64], int scale) {
    const std::string png = screenshot_png(dots, scale);
    if (png.empty()) return "Screenshot not saved: the picture could not be packed";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name;
    int fd = -1;
    for (int n = 1; n <= 100 && fd < 0; ++n) {
        name = std::string("screenshot-") + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::string("Screenshot not saved: ") + std::strerror(errno);
    bool written = write_all(fd, png);
    int saved_errno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved_errno = errno;
    }
    if (!written) {
        unlink(name.c_str());
        return std::string("Screenshot not saved: ") + std::strerror(saved_errno);
    }
    char folder[PATH_MAX];
    std::string path = getcwd(folder, sizeof folder) ? std::string(folder) + "/" + name : name;
    return "Screenshot: " + path;
}

}  // namespace pw
