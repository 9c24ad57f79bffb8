/* A fault-injection shim, loaded with LD_PRELOAD into a child process that runs the batch. It
 * wraps the file-system calls of the in-place step and counts those that touch one folder; at a
 * chosen count it fails the call, shortens it, makes it move nothing, or kills the process.
 *
 * Driven by the environment:
 *   TAVIK_FAULT_DIR    an absolute folder: only calls on a path in it, or on a descriptor of a
 *                      file or folder in it, are counted (the run time's own files, the loader,
 *                      the C++ library are not, so the numbering is the step's alone)
 *   TAVIK_FAULT_CALLS  the names to count, separated by commas ("write,fdatasync"), or "all"
 *                      (the default). Names: read write close fchmod fchown linkat renameat
 *                      unlinkat fdatasync fsync syncfs sync_file_range openat fsetxattr
 *                      ftruncate. link and linkat count as linkat, rename/renameat/renameat2 as
 *                      renameat, unlink/unlinkat as unlinkat, open/openat as openat, fchmodat
 *                      as fchmod, fchownat as fchown.
 *   TAVIK_FAULT_NAME   only calls on a file of this name count (the path's last part, without the
 *                      " (deleted)" of a removed file); unset: every name
 *   TAVIK_FAULT_AT     the counted call (from 1) that meets the fault; unset or 0: none
 *   TAVIK_FAULT_DO     what it meets: an errno name (EIO ENOSPC EDQUOT EPERM EROFS EINTR EACCES
 *                      EXDEV EMLINK ENOTSUP), "short" (a read or write moves half of what it was
 *                      asked, at least one byte), "zero" (a write returns 0, moving nothing) or
 *                      "kill" (SIGKILL before the call is made) or "stop" (SIGSTOP before the
 *                      call is made, so that the parent can look at the disk, then go on)
 *   TAVIK_FAULT_TIMES  how many counted calls from TAVIK_FAULT_AT on meet it (default 1; 0: all)
 *   TAVIK_FAULT_LOG    a file: each counted call appends "N NAME PATH", each fault "fault N NAME"
 *   TAVIK_FAULT_FS     the folder behaves as a file system that lacks some calls, whatever else
 *                      is chosen above (the calls are still counted): "nolinks=ERRNO" (every
 *                      link fails with ERRNO, EPERM or ENOTSUP, and unnamed O_TMPFILE files are not
 *                      offered, as on FAT and exFAT), "noexchange" (renameat2 refuses
 *                      RENAME_EXCHANGE and RENAME_NOREPLACE with EINVAL), or both, separated by
 *                      a comma
 *
 * Calls that are not counted pass straight to the C library.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

enum action_kind { ACT_NONE, ACT_ERRNO, ACT_SHORT, ACT_ZERO, ACT_KILL, ACT_STOP };

struct action {
    enum action_kind kind;
    int err;
};

struct config {
    int ready;
    char dir[PATH_MAX];
    size_t dir_len;
    char calls[512];
    char name[NAME_MAX + 1];
    long at;
    long times;
    struct action act;
    int log_fd;
    int no_links; /* the errno of every link, 0 when links work */
    int no_exchange;
};

static struct config cfg;
static long counted;

#define REAL(ret, name, params)                                                                    \
    static ret(*real_##name) params;                                                               \
    static void load_##name(void) {                                                                \
        if (!real_##name) {                                                                        \
            *(void**)(&real_##name) = dlsym(RTLD_NEXT, #name);                                     \
        }                                                                                          \
    }

REAL(ssize_t, read, (int, void*, size_t))
REAL(ssize_t, write, (int, const void*, size_t))
REAL(int, close, (int))
REAL(int, fchmod, (int, mode_t))
REAL(int, fchmodat, (int, const char*, mode_t, int))
REAL(int, fchown, (int, uid_t, gid_t))
REAL(int, fchownat, (int, const char*, uid_t, gid_t, int))
REAL(int, link, (const char*, const char*))
REAL(int, linkat, (int, const char*, int, const char*, int))
REAL(int, rename, (const char*, const char*))
REAL(int, renameat, (int, const char*, int, const char*))
REAL(int, renameat2, (int, const char*, int, const char*, unsigned int))
REAL(int, unlink, (const char*))
REAL(int, unlinkat, (int, const char*, int))
REAL(int, fdatasync, (int))
REAL(int, fsync, (int))
REAL(int, syncfs, (int))
REAL(int, sync_file_range, (int, off_t, off_t, unsigned int))
REAL(int, open, (const char*, int, ...))
REAL(int, open64, (const char*, int, ...))
REAL(int, openat, (int, const char*, int, ...))
REAL(int, openat64, (int, const char*, int, ...))
REAL(int, fsetxattr, (int, const char*, const void*, size_t, int))
REAL(int, ftruncate, (int, off_t))

static const struct {
    const char* name;
    int err;
} errno_names[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC},   {"EDQUOT", EDQUOT}, {"EPERM", EPERM},
    {"EROFS", EROFS},   {"EINTR", EINTR},     {"EACCES", EACCES}, {"EXDEV", EXDEV},
    {"EMLINK", EMLINK}, {"ENOTSUP", ENOTSUP},
};

static void parse_action(const char* text) {
    cfg.act.kind = ACT_NONE;
    if (!text) {
        return;
    }
    if (strcmp(text, "short") == 0) {
        cfg.act.kind = ACT_SHORT;
    } else if (strcmp(text, "zero") == 0) {
        cfg.act.kind = ACT_ZERO;
    } else if (strcmp(text, "kill") == 0) {
        cfg.act.kind = ACT_KILL;
    } else if (strcmp(text, "stop") == 0) {
        cfg.act.kind = ACT_STOP;
    } else {
        for (size_t i = 0; i < sizeof errno_names / sizeof errno_names[0]; ++i) {
            if (strcmp(text, errno_names[i].name) == 0) {
                cfg.act.kind = ACT_ERRNO;
                cfg.act.err = errno_names[i].err;
            }
        }
    }
}

static void configure(void) {
    if (cfg.ready) {
        return;
    }
    cfg.ready = 1;
    cfg.log_fd = -1;
    const char* dir = getenv("TAVIK_FAULT_DIR");
    if (dir && dir[0] == '/' && strlen(dir) < sizeof cfg.dir) {
        strcpy(cfg.dir, dir);
        cfg.dir_len = strlen(cfg.dir);
        while (cfg.dir_len > 1 && cfg.dir[cfg.dir_len - 1] == '/') {
            cfg.dir[--cfg.dir_len] = '\0';
        }
    }
    const char* calls = getenv("TAVIK_FAULT_CALLS");
    snprintf(cfg.calls, sizeof cfg.calls, ",%s,", calls && calls[0] ? calls : "all");
    const char* name = getenv("TAVIK_FAULT_NAME");
    if (name && strlen(name) < sizeof cfg.name) {
        strcpy(cfg.name, name);
    }
    const char* at = getenv("TAVIK_FAULT_AT");
    cfg.at = at ? atol(at) : 0;
    const char* times = getenv("TAVIK_FAULT_TIMES");
    cfg.times = times ? atol(times) : 1;
    parse_action(getenv("TAVIK_FAULT_DO"));
    const char* fs = getenv("TAVIK_FAULT_FS");
    if (fs) {
        const char* links = strstr(fs, "nolinks=");
        if (links) {
            links += strlen("nolinks=");
            for (size_t i = 0; i < sizeof errno_names / sizeof errno_names[0]; ++i) {
                const size_t n = strlen(errno_names[i].name);
                if (strncmp(links, errno_names[i].name, n) == 0 &&
                    (links[n] == '\0' || links[n] == ',')) {
                    cfg.no_links = errno_names[i].err;
                }
            }
        }
        cfg.no_exchange = strstr(fs, "noexchange") != NULL;
    }
    const char* log = getenv("TAVIK_FAULT_LOG");
    if (log && log[0]) {
        load_open();
        cfg.log_fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

static int path_inside(const char* path) {
    if (cfg.dir_len == 0 || !path) {
        return 0;
    }
    return strncmp(path, cfg.dir, cfg.dir_len) == 0 &&
           (path[cfg.dir_len] == '/' || path[cfg.dir_len] == '\0');
}

/* The path a descriptor stands for, from /proc/self/fd (an unnamed O_TMPFILE file shows as
 * "FOLDER/#INODE (deleted)", inside its folder). */
static int fd_path(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n < 0) {
        out[0] = '\0';
        return -1;
    }
    out[n] = '\0';
    return 0;
}

/* The path `name` names relative to `dirfd`, as far as the descriptor's path tells. */
static void at_path(int dirfd, const char* name, char* out, size_t size) {
    if (!name) {
        out[0] = '\0';
        return;
    }
    if (name[0] == '/') {
        snprintf(out, size, "%s", name);
        return;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) {
            base[0] = '\0';
        }
    } else if (fd_path(dirfd, base, sizeof base) != 0) {
        base[0] = '\0';
    }
    if (name[0] == '\0') {
        snprintf(out, size, "%s", base);
    } else {
        snprintf(out, size, "%s/%s", base, name);
    }
}

/* True when the path's last part is the chosen name, or when no name was chosen. */
static int counts_file(const char* path) {
    if (cfg.name[0] == '\0') {
        return 1;
    }
    const char* last = strrchr(path, '/');
    last = last ? last + 1 : path;
    const size_t n = strlen(cfg.name);
    return strncmp(last, cfg.name, n) == 0 &&
           (last[n] == '\0' || strcmp(last + n, " (deleted)") == 0);
}

static int counts_name(const char* name) {
    if (strstr(cfg.calls, ",all,")) {
        return 1;
    }
    char key[64];
    snprintf(key, sizeof key, ",%s,", name);
    return strstr(cfg.calls, key) != NULL;
}

static void log_line(const char* line) {
    if (cfg.log_fd >= 0) {
        load_write();
        (void)!real_write(cfg.log_fd, line, strlen(line));
    }
}

/* Counts the call when it touches the folder and says what it meets. */
static struct action decide(const char* name, const char* path) {
    struct action none = {ACT_NONE, 0};
    configure();
    if (!path_inside(path) || !counts_name(name) || !counts_file(path)) {
        return none;
    }
    const long n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
    char line[PATH_MAX + 128];
    snprintf(line, sizeof line, "%ld %s %s\n", n, name, path);
    log_line(line);
    if (cfg.at <= 0 || n < cfg.at || (cfg.times > 0 && n >= cfg.at + cfg.times)) {
        return none;
    }
    snprintf(line, sizeof line, "fault %ld %s\n", n, name);
    log_line(line);
    if (cfg.act.kind == ACT_KILL) {
        raise(SIGKILL);
    }
    if (cfg.act.kind == ACT_STOP) {
        raise(SIGSTOP);
        return none;
    }
    return cfg.act;
}

static struct action decide_fd(const char* name, int fd) {
    char path[PATH_MAX];
    configure();
    if (cfg.dir_len == 0 || fd_path(fd, path, sizeof path) != 0) {
        struct action none = {ACT_NONE, 0};
        return none;
    }
    return decide(name, path);
}

static struct action decide_at(const char* name, int dirfd, const char* path) {
    char full[PATH_MAX];
    configure();
    if (cfg.dir_len == 0) {
        struct action none = {ACT_NONE, 0};
        return none;
    }
    at_path(dirfd, path, full, sizeof full);
    return decide(name, full);
}

/* Two paths: the call counts once, when either is in the folder. */
static struct action decide_two(const char* name, int fd1, const char* p1, int fd2,
                                const char* p2) {
    char a[PATH_MAX];
    char b[PATH_MAX];
    configure();
    if (cfg.dir_len == 0) {
        struct action none = {ACT_NONE, 0};
        return none;
    }
    at_path(fd1, p1, a, sizeof a);
    at_path(fd2, p2, b, sizeof b);
    return decide(name, path_inside(b) ? b : a);
}

/* A fault that is an errno; -1 when the call is to fail, 0 otherwise. */
static int fails(struct action a) {
    if (a.kind == ACT_ERRNO) {
        errno = a.err;
        return -1;
    }
    return 0;
}

/* What the file system of the folder lacks, for a call on `a` or `b` (either may be NULL). */
static int lacks_links(int fd1, const char* p1, int fd2, const char* p2) {
    char a[PATH_MAX];
    char b[PATH_MAX];
    configure();
    if (cfg.no_links == 0) {
        return 0;
    }
    at_path(fd1, p1, a, sizeof a);
    at_path(fd2, p2, b, sizeof b);
    if (path_inside(a) || path_inside(b)) {
        errno = cfg.no_links;
        return 1;
    }
    return 0;
}

static int lacks_rename_flags(int fd1, const char* p1, int fd2, const char* p2,
                              unsigned int flags) {
    char a[PATH_MAX];
    char b[PATH_MAX];
    configure();
    if (!cfg.no_exchange || (flags & (RENAME_EXCHANGE | RENAME_NOREPLACE)) == 0) {
        return 0;
    }
    at_path(fd1, p1, a, sizeof a);
    at_path(fd2, p2, b, sizeof b);
    if (path_inside(a) || path_inside(b)) {
        errno = EINVAL;
        return 1;
    }
    return 0;
}

static int lacks_tmpfile(int dirfd, const char* path, int flags) {
    configure();
    if (cfg.no_links == 0 || (flags & O_TMPFILE) != O_TMPFILE) {
        return 0;
    }
    char full[PATH_MAX];
    at_path(dirfd, path, full, sizeof full);
    if (path_inside(full)) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return 0;
}

ssize_t read(int fd, void* buf, size_t n) {
    load_read();
    const struct action a = decide_fd("read", fd);
    if (fails(a)) {
        return -1;
    }
    if (a.kind == ACT_SHORT && n > 1) {
        n /= 2;
    }
    return real_read(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    load_write();
    const struct action a = decide_fd("write", fd);
    if (fails(a)) {
        return -1;
    }
    if (a.kind == ACT_ZERO) {
        return 0;
    }
    if (a.kind == ACT_SHORT && n > 1) {
        n /= 2;
    }
    return real_write(fd, buf, n);
}

int close(int fd) {
    load_close();
    const struct action a = decide_fd("close", fd);
    if (a.kind == ACT_ERRNO) {
        /* Linux releases the descriptor whatever close reports. */
        real_close(fd);
        errno = a.err;
        return -1;
    }
    return real_close(fd);
}

int fchmod(int fd, mode_t mode) {
    load_fchmod();
    return fails(decide_fd("fchmod", fd)) ? -1 : real_fchmod(fd, mode);
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
    load_fchmodat();
    return fails(decide_at("fchmod", dirfd, path)) ? -1 : real_fchmodat(dirfd, path, mode, flags);
}

int fchown(int fd, uid_t uid, gid_t gid) {
    load_fchown();
    return fails(decide_fd("fchown", fd)) ? -1 : real_fchown(fd, uid, gid);
}

int fchownat(int dirfd, const char* path, uid_t uid, gid_t gid, int flags) {
    load_fchownat();
    return fails(decide_at("fchown", dirfd, path)) ? -1
                                                   : real_fchownat(dirfd, path, uid, gid, flags);
}

int link(const char* from, const char* to) {
    load_link();
    return fails(decide_two("linkat", AT_FDCWD, from, AT_FDCWD, to)) ||
                   lacks_links(AT_FDCWD, from, AT_FDCWD, to)
               ? -1
               : real_link(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
    load_linkat();
    return fails(decide_two("linkat", fromfd, from, tofd, to)) ||
                   lacks_links(fromfd, from, tofd, to)
               ? -1
               : real_linkat(fromfd, from, tofd, to, flags);
}

int rename(const char* from, const char* to) {
    load_rename();
    return fails(decide_two("renameat", AT_FDCWD, from, AT_FDCWD, to)) ? -1 : real_rename(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    load_renameat();
    return fails(decide_two("renameat", fromfd, from, tofd, to))
               ? -1
               : real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
    load_renameat2();
    return fails(decide_two("renameat", fromfd, from, tofd, to)) ||
                   lacks_rename_flags(fromfd, from, tofd, to, flags)
               ? -1
               : real_renameat2(fromfd, from, tofd, to, flags);
}

int unlink(const char* path) {
    load_unlink();
    return fails(decide_at("unlinkat", AT_FDCWD, path)) ? -1 : real_unlink(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    load_unlinkat();
    return fails(decide_at("unlinkat", dirfd, path)) ? -1 : real_unlinkat(dirfd, path, flags);
}

int fdatasync(int fd) {
    load_fdatasync();
    return fails(decide_fd("fdatasync", fd)) ? -1 : real_fdatasync(fd);
}

int fsync(int fd) {
    load_fsync();
    return fails(decide_fd("fsync", fd)) ? -1 : real_fsync(fd);
}

int syncfs(int fd) {
    load_syncfs();
    return fails(decide_fd("syncfs", fd)) ? -1 : real_syncfs(fd);
}

int sync_file_range(int fd, off_t offset, off_t bytes, unsigned int flags) {
    load_sync_file_range();
    return fails(decide_fd("sync_file_range", fd)) ? -1
                                                   : real_sync_file_range(fd, offset, bytes, flags);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    load_fsetxattr();
    return fails(decide_fd("fsetxattr", fd)) ? -1 : real_fsetxattr(fd, name, value, size, flags);
}

int ftruncate(int fd, off_t length) {
    load_ftruncate();
    return fails(decide_fd("ftruncate", fd)) ? -1 : real_ftruncate(fd, length);
}

static mode_t mode_arg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    load_open();
    return fails(decide_at("openat", AT_FDCWD, path)) || lacks_tmpfile(AT_FDCWD, path, flags)
               ? -1
               : real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    load_open64();
    return fails(decide_at("openat", AT_FDCWD, path)) || lacks_tmpfile(AT_FDCWD, path, flags)
               ? -1
               : real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    load_openat();
    return fails(decide_at("openat", dirfd, path)) || lacks_tmpfile(dirfd, path, flags)
               ? -1
               : real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    load_openat64();
    return fails(decide_at("openat", dirfd, path)) || lacks_tmpfile(dirfd, path, flags)
               ? -1
               : real_openat64(dirfd, path, flags, mode);
}
