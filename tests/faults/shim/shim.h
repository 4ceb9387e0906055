// What the libraries the fault tests preload into cad_client share: the call
// each one stands in for, the test for a regular file, and the mode argument
// of open.
#pragma once

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace shim {

// The definition of `name` that this library's own one hides.
template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

inline bool regular_file(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The mode argument of open, passed only with O_CREAT or O_TMPFILE. The bits
// of O_TMPFILE include O_DIRECTORY's, so a directory's open passes none.
inline mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

} // namespace shim
