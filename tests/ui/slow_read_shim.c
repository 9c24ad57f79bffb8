/* A shim loaded with LD_PRELOAD into the real program to make a conversion slow enough to watch,
 * whatever the machine's speed: every read of a regular file inside one folder first sleeps.
 *
 * Driven by the environment:
 *   TAVIK_SLOW_READ_DIR  an absolute folder: reads (read, pread) of a regular file whose path lies
 *                        in it sleep; every other read (the window system's socket, fonts, the
 *                        program's own files) passes straight to the C library. Unset: none.
 *   TAVIK_SLOW_READ_MS   how long each such read sleeps, in milliseconds (default 3)
 *
 * With the run time's 64 KiB reads and 3 ms, a 1 GiB file takes at least 49 seconds however fast
 * the machine is.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pread64)(int, void*, size_t, off_t);

static int ready;
static char dir[PATH_MAX];
static size_t dir_len;
static long delay_ms = 3;

static void configure(void) {
    if (ready) {
        return;
    }
    ready = 1;
    const char* folder = getenv("TAVIK_SLOW_READ_DIR");
    if (folder && folder[0] == '/' && strlen(folder) < sizeof dir) {
        strcpy(dir, folder);
        dir_len = strlen(dir);
        while (dir_len > 1 && dir[dir_len - 1] == '/') {
            dir[--dir_len] = '\0';
        }
    }
    const char* ms = getenv("TAVIK_SLOW_READ_MS");
    if (ms && atol(ms) >= 0) {
        delay_ms = atol(ms);
    }
}

/* True when fd is a regular file whose path lies in the folder. */
static int slowed(int fd) {
    configure();
    struct stat st;
    if (dir_len == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) {
        return 0;
    }
    path[n] = '\0';
    return strncmp(path, dir, dir_len) == 0 && path[dir_len] == '/';
}

static void pause_if_slowed(int fd) {
    if (slowed(fd)) {
        const struct timespec pause = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (!real_read) {
        *(void**)(&real_read) = dlsym(RTLD_NEXT, "read");
    }
    pause_if_slowed(fd);
    return real_read(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (!real_pread) {
        *(void**)(&real_pread) = dlsym(RTLD_NEXT, "pread");
    }
    pause_if_slowed(fd);
    return real_pread(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    if (!real_pread64) {
        *(void**)(&real_pread64) = dlsym(RTLD_NEXT, "pread64");
    }
    pause_if_slowed(fd);
    return real_pread64(fd, buffer, count, offset);
}
