// Loaded into the built program (LD_PRELOAD) by the tests of a program whose threads cannot be
// started from some moment on, as under an address-space cap that memory has filled: once the
// program opens a file whose path ends with the text of KAVRIN_TEST_NO_THREADS_AFTER (from its
// very start when the text is empty), every thread it starts fails as one whose stack cannot be
// had (EAGAIN). Every start before then, and every start when the variable is unset, is the
// system's own.
//
// KAVRIN_TEST_FAIL_THREAD_STARTS="LIBRARY:FIRST" or "LIBRARY:FIRST-" makes only the starts of
// threads that run code of LIBRARY (a part of its file name: "libQt6Core" for Qt's threads,
// "kavrin" for the program's own work threads; "*" for any library) fail, counted from 1 in the
// order they are made: the FIRST one alone, or with a "-" every one from the FIRST on. Every
// other start is the system's own. A test program may link this file in to do the same in its
// own process.
//
// KAVRIN_TEST_THREAD_START_LOG=FILE adds a line to FILE for each start, failed or not: its number
// (counted from 1 in the order they are made), the file name of the library whose code the thread
// runs, and "failed" when it was made to fail. A test counts the starts of a run with it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_int gFailing;

static void noteOpened(const char *path)
{
    const char *tail = getenv("KAVRIN_TEST_NO_THREADS_AFTER");
    if (!tail || !*tail || !path)
        return;
    const size_t n = strlen(path), m = strlen(tail);
    if (n >= m && strcmp(path + n - m, tail) == 0)
        atomic_store(&gFailing, 1);
}

__attribute__((constructor)) static void failFromTheStart(void)
{
    const char *tail = getenv("KAVRIN_TEST_NO_THREADS_AFTER");
    if (tail && !*tail)
        atomic_store(&gFailing, 1);
}

static atomic_int gLibraryStarts;

// For a test program that links this file in (its pthread_create then stands for the system's
// in the whole program): the starts are counted from 1 again.
void kavrinRestartThreadStartCount(void)
{
    atomic_store(&gLibraryStarts, 0);
}

// The file name of the library (or program) whose code start is.
static const char *libraryOf(void *(*start)(void *))
{
    Dl_info info;
    if (!dladdr((void *)start, &info) || !info.dli_fname)
        return "?";
    const char *base = strrchr(info.dli_fname, '/');
    return base ? base + 1 : info.dli_fname;
}

// Whether this start of a thread running start is one KAVRIN_TEST_FAIL_THREAD_STARTS fails.
static int failsAsAsked(void *(*start)(void *))
{
    const char *asked = getenv("KAVRIN_TEST_FAIL_THREAD_STARTS");
    const char *colon = asked ? strrchr(asked, ':') : NULL;
    if (!colon || colon == asked)
        return 0;
    const int anyLibrary = colon - asked == 1 && asked[0] == '*';
    if (!anyLibrary && strncmp(libraryOf(start), asked, (size_t)(colon - asked)) != 0)
        return 0;
    char *end = NULL;
    const long first = strtol(colon + 1, &end, 10);
    const int n = atomic_fetch_add(&gLibraryStarts, 1) + 1;
    return n == first || (n > first && end && *end == '-');
}

typedef int (*CreateFn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

typedef int (*OpenFn)(const char *, int, ...);

static atomic_int gStarts;

static void logStart(void *(*start)(void *), int failed)
{
    const char *file = getenv("KAVRIN_TEST_THREAD_START_LOG");
    if (!file || !*file)
        return;
    OpenFn realOpen = (OpenFn)dlsym(RTLD_NEXT, "open");
    const int fd = realOpen(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[512];
    const int n = snprintf(line, sizeof line, "%d %s%s\n", atomic_fetch_add(&gStarts, 1) + 1,
                           libraryOf(start), failed ? " failed" : "");
    if (n > 0)
        (void)!write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    close(fd);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    const int fail = atomic_load(&gFailing) || failsAsAsked(start);
    logStart(start, fail);
    if (fail)
        return EAGAIN;
    static CreateFn real;
    if (!real)
        real = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
    return real(thread, attr, start, arg);
}

// The mode is there only when the flags create a file.
static mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

typedef int (*OpenAtFn)(int, const char *, int, ...);

static int forwardOpen(const char *name, const char *path, int flags, mode_t mode)
{
    noteOpened(path);
    OpenFn real = (OpenFn)dlsym(RTLD_NEXT, name);
    return real(path, flags, mode);
}

static int forwardOpenAt(const char *name, int dir, const char *path, int flags, mode_t mode)
{
    noteOpened(path);
    OpenAtFn real = (OpenAtFn)dlsym(RTLD_NEXT, name);
    return real(dir, path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return forwardOpen("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return forwardOpen("open64", path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return forwardOpenAt("openat", dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return forwardOpenAt("openat64", dir, path, flags, mode);
}
