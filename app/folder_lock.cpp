#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace app {

bool folder_lock_take() {
    // The descriptor stays open for the process's life: the lock goes with it.
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return true;
    char here[4096];
    std::fprintf(stderr,
                 "korvant: another korvant is running in this folder (%s): it alone may use "
                 "its files\n",
                 ::getcwd(here, sizeof here) ? here : ".");
    return false;
}

}  // namespace app
