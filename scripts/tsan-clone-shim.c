/* Preloaded by scripts/test-tsan.sh into the test programs built with
 * ThreadSanitizer. QProcess starts a child with clone(CLONE_VM | CLONE_VFORK):
 * the child runs on the parent's memory until it calls exec. The sanitizer's
 * own clone interceptor treats that child like a forked one and undoes, in
 * the shared memory, the parent thread's state it set up before the call; the
 * parent thread then ignores its locks and drops its reports from there on.
 * Such calls go straight to the C library here (the child only calls exec or
 * _exit); every other clone goes on to the sanitizer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

typedef int (*clone_function)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    static clone_function libc, next;
    va_list more;
    va_start(more, arg);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);
    const int shared = CLONE_VM | CLONE_VFORK;
    if ((flags & shared) == shared) {
        if (!libc) {
            void* c = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
            libc = c ? (clone_function)dlsym(c, "clone") : NULL;
        }
        if (libc)
            return libc(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    if (!next)
        next = (clone_function)dlsym(RTLD_NEXT, "clone");
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
