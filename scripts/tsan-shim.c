/* Preloaded by scripts/test-tsan.sh into the test programs built with
 * ThreadSanitizer, which run on Qt's Core, Network, DBus and Concurrent
 * built with it too (scripts/build-qt-tsan.sh): Qt's own locks, atomics and
 * waits, and so its hand-overs between threads, are seen as they are.
 *
 * clone: QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the
 * child runs on the parent's memory until it calls exec. The sanitizer's own
 * clone interceptor treats that child like a forked one and undoes, in the
 * shared memory, the parent thread's state it set up before the call; the
 * parent thread then ignores its locks and drops its reports from there on.
 * Such calls go straight to the C library here (the child only calls exec or
 * _exit); every other clone goes on to the sanitizer.
 *
 * spd_close: libspeechd ends a connection by cancelling its reader thread,
 * and a thread cancelled under the sanitizer unwinds past the sanitizer's
 * bookkeeping; as it ends, the sanitizer frees one of its blocks through the
 * wrong allocator and hangs on its own failed check. Here a connection is
 * left open instead: its reader ends with the test program (the daemon the
 * tests start goes with the test).
 *
 * QReadWriteLock: Qt orders every lock after the last unlock through its own
 * atomics, whichever way either locked it, so a write made under a read lock
 * would pass unseen. Its entry points are wrapped here with the sanitizer's
 * mutex annotations (as Qt's headers do for QMutex), which tell it a read
 * from a write hold; Qt's atomics inside them are not counted then.
 * Calls inside libQt6Core do not pass through here, and need not: Qt's own
 * locking is not what is checked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

/* Weak: a child started by a test may be a program without the sanitizer. */
void __tsan_mutex_pre_lock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_lock(void* addr, unsigned flags, int recursion) __attribute__((weak));
int __tsan_mutex_pre_unlock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_unlock(void* addr, unsigned flags) __attribute__((weak));

/* The sanitizer's flags (sanitizer/tsan_interface.h). */
enum { writeReentrant = 1 << 1, readLock = 1 << 3, tryLock = 1 << 4, tryLockFailed = 1 << 5 };

static void* next(void** slot, const char* name)
{
    void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!f) {
        f = dlsym(RTLD_NEXT, name);
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}
#define NEXT(type, name)                                                                                               \
    static void* name##_slot;                                                                                          \
    type real = (type)next(&name##_slot, #name)

static bool annotating(void)
{
    return __tsan_mutex_pre_lock != NULL;
}

static void* libcFunction(void** slot, const char* name)
{
    void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!f) {
        void* lib = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        f = lib ? dlsym(lib, name) : NULL;
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}

typedef int (*clone_function)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    static void* libc;
    va_list more;
    va_start(more, arg);
    pid_t* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    pid_t* childTid = va_arg(more, pid_t*);
    va_end(more);
    const int shared = CLONE_VM | CLONE_VFORK;
    if ((flags & shared) == shared) {
        clone_function c = (clone_function)libcFunction(&libc, "clone");
        if (c)
            return c(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    NEXT(clone_function, clone);
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}

void spd_close(void* connection)
{
    (void)connection;
}

/* A lock of either kind that failed or timed out holds nothing. */
static void preLock(void* m, unsigned flags, int timeout)
{
    if (annotating())
        __tsan_mutex_pre_lock(m, timeout < 0 ? flags : flags | tryLock);
}
static bool postLock(void* m, unsigned flags, int timeout, bool locked)
{
    if (annotating())
        __tsan_mutex_post_lock(m, (timeout < 0 ? flags : flags | tryLock) | (locked ? 0 : tryLockFailed), 0);
    return locked;
}

typedef bool (*try_lock_function)(void*, int);
typedef void (*unlock_function)(void*);

/* QReadWriteLock: unlock() does not say whether it ends a read or a write,
 * so each thread keeps what it holds (Qt never lets a thread hold the lock
 * both ways: asking for one while holding the other waits for ever). In
 * Qt's recursive mode a thread may lock again the way it holds it. A thread
 * holding more locks at once than the table has room for stops the run: an
 * unannotated hold would hide the races under it. */
typedef struct
{
    void* lock;
    int reads, writes;
} Hold;
static __thread Hold held[64];

static Hold* holdOf(void* lock)
{
    Hold* room = NULL;
    for (size_t i = 0; i < sizeof held / sizeof held[0]; ++i) {
        if (held[i].lock == lock)
            return &held[i];
        if (!room && !held[i].lock)
            room = &held[i];
    }
    if (!room) {
        fprintf(stderr, "tsan-shim: a thread holds more than %zu read-write locks at once\n",
                sizeof held / sizeof held[0]);
        abort();
    }
    room->lock = lock;
    return room;
}

typedef bool (*rw_call)(void* lock, int timeout);

static bool lockRW(void* l, bool write, int timeout, rw_call call)
{
    Hold* h = holdOf(l);
    const unsigned flags = write ? writeReentrant : readLock;
    if (h)
        preLock(l, flags, timeout);
    const bool locked = call(l, timeout);
    if (h) {
        postLock(l, flags, timeout, locked);
        if (locked)
            ++*(write ? &h->writes : &h->reads);
        if (!h->writes && !h->reads)
            h->lock = NULL;
    }
    return locked;
}

typedef void (*lock_function)(void*);
typedef bool (*try_now_function)(void*);

static bool lockForRead(void* l, int timeout)
{
    (void)timeout;
    NEXT(lock_function, _ZN14QReadWriteLock11lockForReadEv);
    real(l);
    return true;
}
static bool tryLockForReadNow(void* l, int timeout)
{
    (void)timeout;
    NEXT(try_now_function, _ZN14QReadWriteLock14tryLockForReadEv);
    return real(l);
}
static bool tryLockForRead(void* l, int timeout)
{
    NEXT(try_lock_function, _ZN14QReadWriteLock14tryLockForReadEi);
    return real(l, timeout);
}
static bool lockForWrite(void* l, int timeout)
{
    (void)timeout;
    NEXT(lock_function, _ZN14QReadWriteLock12lockForWriteEv);
    real(l);
    return true;
}
static bool tryLockForWriteNow(void* l, int timeout)
{
    (void)timeout;
    NEXT(try_now_function, _ZN14QReadWriteLock15tryLockForWriteEv);
    return real(l);
}
static bool tryLockForWrite(void* l, int timeout)
{
    NEXT(try_lock_function, _ZN14QReadWriteLock15tryLockForWriteEi);
    return real(l, timeout);
}

void _ZN14QReadWriteLock11lockForReadEv(void* l)
{
    lockRW(l, false, -1, lockForRead);
}
bool _ZN14QReadWriteLock14tryLockForReadEv(void* l)
{
    return lockRW(l, false, 0, tryLockForReadNow);
}
bool _ZN14QReadWriteLock14tryLockForReadEi(void* l, int t)
{
    return lockRW(l, false, t, tryLockForRead);
}
void _ZN14QReadWriteLock12lockForWriteEv(void* l)
{
    lockRW(l, true, -1, lockForWrite);
}
bool _ZN14QReadWriteLock15tryLockForWriteEv(void* l)
{
    return lockRW(l, true, 0, tryLockForWriteNow);
}
bool _ZN14QReadWriteLock15tryLockForWriteEi(void* l, int t)
{
    return lockRW(l, true, t, tryLockForWrite);
}

void _ZN14QReadWriteLock6unlockEv(void* l)
{
    NEXT(unlock_function, _ZN14QReadWriteLock6unlockEv);
    Hold* h = NULL;
    for (size_t i = 0; !h && i < sizeof held / sizeof held[0]; ++i)
        if (held[i].lock == l)
            h = &held[i];
    const unsigned flags = h && h->writes > 0 ? 0 : readLock;
    if (h && annotating())
        __tsan_mutex_pre_unlock(l, flags);
    real(l);
    if (h) {
        if (annotating())
            __tsan_mutex_post_unlock(l, flags);
        --*(flags ? &h->reads : &h->writes);
        if (!h->writes && !h->reads)
            h->lock = NULL;
    }
}
