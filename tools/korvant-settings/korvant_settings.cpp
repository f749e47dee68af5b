// korvant-settings: the terminal's settings file "CSET" for technicians.
//
//   korvant-settings dump FILE          the file (any version 1 ... 7) as JSON
//   korvant-settings build JSON OUT     a version-7 file OUT from such JSON
//   korvant-settings check FILE         exit 0 for a whole file, 1 with its damage
//   korvant-settings diff A B           the fields that differ, by name
//   korvant-settings schema             the JSON Schema of the format
//
// "-" names standard input or output. --ini PATH names the Terminal.ini whose
// section "Operator" gives the defaults of new IP and PPP connections; by
// default the one beside the settings file (as the program reads it from its
// own folder). The JSON itself: settings_json.h and the README.
//
// Exit codes: 0 done (diff: no difference); 1 refused (the file damaged or
// not a settings file, JSON refused, a dump that would not build back; diff:
// differences); 2 wrong use, or a file that cannot be read or written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "connections.h"
#include "file_replace.h"
#include "settings_json.h"

using namespace settings_tool;

// The tool edits nothing and saves nothing itself; the library of its work
// leaves the connections' editors to the program that links it.
namespace ConnEditors {
int32_t TDialup_Connection::Edit(int32_t) {
    return 0;
}
int32_t TIP_Connection::Edit(int32_t) {
    return 0;
}
int32_t TPPP_Connection::Edit(int32_t) {
    return 0;
}
}  // namespace ConnEditors

namespace {

const char kUsage[] =
    "usage: korvant-settings [--ini PATH] dump FILE\n"
    "       korvant-settings [--ini PATH] build JSON-FILE OUT\n"
    "       korvant-settings [--ini PATH] check FILE\n"
    "       korvant-settings [--ini PATH] diff A B\n"
    "       korvant-settings schema\n";

const char kHelp[] =
    "Looks into a Korvant terminal's settings file (CSET) and prepares the same\n"
    "configuration for many terminals.\n"
    "\n"
    "Commands:\n"
    "  dump FILE             the settings file (any version 1 ... 7) as JSON on\n"
    "                        standard output, as the program would load it; a\n"
    "                        damaged file with a \"damage\" list, one that would\n"
    "                        not build back the same with \"not_built\"\n"
    "  build JSON-FILE OUT   a version-7 settings file from JSON, every value\n"
    "                        checked against what the terminal's entries leave\n"
    "  check FILE            whether the file is whole: loads without damage and\n"
    "                        builds back to the same bytes\n"
    "  diff A B              the fields that differ, by name; A and B are settings\n"
    "                        files or JSON\n"
    "  schema                the JSON Schema of the format\n"
    "  --help                print this help\n"
    "\n"
    "Options:\n"
    "  --ini PATH            the Terminal.ini whose section Operator gives the\n"
    "                        defaults of new IP and PPP connections (by default\n"
    "                        the one beside the settings file)\n"
    "  -                     as FILE, JSON-FILE, A or B: standard input; as OUT:\n"
    "                        standard output\n"
    "\n"
    "Texts are UTF-8 in the JSON and DOS-866 in the file; times of day are\n"
    "\"HH:MM\" or \"HH:MM:SS\", line speeds bits per second, data bits 5 ... 8\n"
    "(the codes are taken too). The README's section on the settings tool lists\n"
    "the keys.\n"
    "\n"
    "Exit codes:\n"
    "  0    done (diff: no difference)\n"
    "  1    the file damaged, no settings file or one that would not build back;\n"
    "       the JSON refused; input over 16 MiB (diff: differences)\n"
    "  2    wrong arguments, or a file cannot be read or written\n";

struct Failed {
    int code;
};

void say(const std::string& text) {
    std::fprintf(stderr, "korvant-settings: %s\n", text.c_str());
}

std::string name_of(const std::string& path) {
    return path == "-" ? "standard input" : printable(path);
}

// A whole file, or standard input, of at most the input limit; a larger one
// is refused without being read further (/dev/zero, say).
Bytes read_input(const std::string& path) {
    const int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        say("cannot read " + name_of(path) + ": " + std::strerror(errno));
        throw Failed{2};
    }
    Bytes bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            if (fd != 0) ::close(fd);
            say("cannot read " + name_of(path) + ": " + std::strerror(e));
            throw Failed{2};
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > kMaxInputBytes) {
            if (fd != 0) ::close(fd);
            say(name_of(path) + ": more than " + std::to_string(kMaxInputBytes >> 20) +
                " MiB, far more than settings take; not read further");
            throw Failed{1};
        }
    }
    if (fd != 0) ::close(fd);
    return bytes;
}

// The Terminal.ini beside a file ("-": in the current folder).
std::string ini_beside(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (path == "-" || slash == std::string::npos) return "Terminal.ini";
    return path.substr(0, slash + 1) + "Terminal.ini";
}

// The built file to OUT, or to standard output for "-".
void write_output(const std::string& out_path, const Bytes& bytes) {
    if (out_path == "-") {
        std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) {
            say("cannot write standard output");
            throw Failed{2};
        }
        return;
    }
    // OUT is replaced as the program replaces its own files: a link followed to
    // its target, the old mode and owner kept (0600 for a new file, since it
    // holds PINs and passwords), anything but a regular file refused.
    file_replace::Replacement out;
    if (!file_replace::begin(out, out_path.c_str()) ||
        !file_replace::write(out, bytes.data(), bytes.size()) || !file_replace::commit(out)) {
        file_replace::abandon(out);
        say("cannot write " + printable(out_path) + ": " + file_replace::reason(out.error));
        throw Failed{2};
    }
}

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Tells the damage of a dump on standard error; the exit code it means.
int report(const std::string& path, const Dump& d) {
    if (!d.settings) {
        say(name_of(path) + " is not a settings file: " + d.why);
        return 1;
    }
    for (const Json& x : d.damage)
        say(name_of(path) + ": damaged at byte " + std::to_string(x["offset"].get<long>()) + " (" +
            x["part"].get<std::string>() + "): " + x["what"].get<std::string>());
    if (!d.not_built.empty())
        say(name_of(path) + ": would not build back: " + printable(d.not_built));
    return d.whole() ? 0 : 1;
}

int dump(const std::string& path) {
    const Dump d = dump_bytes(read_input(path));
    if (d.settings) std::cout << d.json.dump(2) << "\n";
    return report(path, d);
}

int check(const std::string& path) {
    const Dump d = dump_bytes(read_input(path));
    const int code = report(path, d);
    if (code == 0) {
        const size_t count = d.json["connections"].size();
        std::cout << name_of(path) << ": whole, version " << d.json["version"] << ", " << count
                  << (count == 1 ? " connection\n" : " connections\n");
    }
    return code;
}

Json parsed(const std::string& path, const Bytes& bytes) {
    try {
        return parse_json(text_of(bytes));
    } catch (const Refused& r) {
        say(name_of(path) + ": " + r.what);
        throw Failed{1};
    }
}

int build(const std::string& json_path, const std::string& out_path) {
    const Json j = parsed(json_path, read_input(json_path));
    Bytes bytes;
    try {
        bytes = build_json(j);
    } catch (const Refused& r) {
        say(name_of(json_path) + ": " + r.what);
        return 1;
    }
    write_output(out_path, bytes);
    return 0;
}

// A settings file or JSON, as the JSON a dump of it shows.
Json settings_of(const std::string& path) {
    const Bytes bytes = read_input(path);
    size_t first = 0;
    while (first < bytes.size() && std::strchr(" \t\r\n", bytes[first])) ++first;
    if (first < bytes.size() && bytes[first] == '{') {
        try {
            const Dump d = dump_bytes(build_json(parsed(path, bytes)));
            return d.json;
        } catch (const Refused& r) {
            say(name_of(path) + ": " + r.what);
            throw Failed{1};
        }
    }
    const Dump d = dump_bytes(bytes);
    if (!d.settings) {
        say(name_of(path) + " is not a settings file: " + d.why);
        throw Failed{1};
    }
    return d.json;
}

int diff(const std::string& a, const std::string& b) {
    if (a == "-" && b == "-") {
        say("only one of A and B can be standard input");
        return 2;
    }
    const Json ja = settings_of(a);
    const Json jb = settings_of(b);
    const std::vector<std::string> lines = diff_json(ja, jb);
    for (const std::string& line : lines) std::cout << line << "\n";
    return lines.empty() ? 0 : 1;
}

int usage(bool asked) {
    if (asked) {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

int run(std::vector<std::string> args) {
    std::string ini;
    bool ini_given = false;
    if (args.size() >= 2 && args[0] == "--ini") {
        ini = args[1];
        ini_given = true;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return usage(true);
    if (args.empty()) return usage(false);
    const std::string& command = args[0];
    const size_t n = args.size() - 1;
    auto defaults_beside = [&](const std::string& path) {
        use_operator_defaults(ini_given ? ini : ini_beside(path));
    };
    if (command == "dump" && n == 1) return defaults_beside(args[1]), dump(args[1]);
    if (command == "check" && n == 1) return defaults_beside(args[1]), check(args[1]);
    if (command == "build" && n == 2) return defaults_beside(args[2]), build(args[1], args[2]);
    if (command == "diff" && n == 2) return defaults_beside(args[1]), diff(args[1], args[2]);
    if (command == "schema" && n == 0) {
        std::cout << schema().dump(2) << "\n";
        return 0;
    }
    return usage(false);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failed& f) {
        return f.code;
    } catch (const std::exception& e) {
        say(std::string("failed: ") + printable(e.what()));
        return 2;
    }
}
