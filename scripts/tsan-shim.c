/* Preloaded by scripts/test-tsan.sh into the test programs built with
 * ThreadSanitizer. Qt is not built with the sanitizer, so the sanitizer sees
 * only what passes through the calls below on their way into Qt.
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
 * QRecursiveMutex and QReadWriteLock: Qt's headers tell the sanitizer about
 * QMutex, whose lock and unlock are inline, but these two lock inside
 * libQt6Core, where the sanitizer sees nothing; what one thread writes under
 * such a lock and another reads under it would be reported as a race. Their
 * entry points are wrapped here with the sanitizer's mutex annotations, as
 * Qt's headers do for QMutex. Calls inside libQt6Core do not pass through
 * here, and need not: Qt's own locking is not what is checked.
 *
 * Posted events: an event posted to an object waits in the list of the
 * object's thread, under a lock inside libQt6Core, until that thread takes it
 * out and delivers it; what the poster wrote before posting is seen by the
 * handler. QCoreApplication::postEvent releases on the event, and the
 * handler acquires it when Qt delivers it. A signal queued to another thread,
 * and a call queued by QMetaObject::invokeMethod (with a function or by
 * name), are carried by a call event that Qt makes, fills with its copies of
 * the arguments and posts inside libQt6Core, out of reach; the event's memory
 * is seen being allocated (the sanitizer's allocation hook) while the signal
 * is emitted or the method invoked on this thread, and when Qt, having posted
 * it, wakes the receiving thread's glib loop (or as the emission or
 * invocation ends), this thread releases on each call event it made there.
 * Its delivery acquires on the same event: one emission or invocation hands
 * over to its own calls only, never to another one of the same sender or
 * receiver. (Qt wakes the loop just after it unlocks the list: a receiving
 * thread already busy may deliver the event before the release, and the
 * sanitizer then reports the hand-over as a race; it never hides one.)
 * invokeMethod with a function hands Qt an object holding the function,
 * which Qt calls on the receiving thread and destroys on whichever thread
 * lets go of it last, both inside libQt6Core: the object's function pointer
 * is routed here, so that the call acquires what the caller released before
 * handing it over and releases when it returns (a blocking call hands back),
 * and the destruction acquires.
 *
 * A connection made on another thread than the emitting one: Qt keeps the
 * connection's function object (a functor or a member function) in the
 * sender's list under a lock inside libQt6Core, and calls it from there. Its
 * function pointer is routed here as invokeMethod's is: the connecting thread
 * releases on the object, and each call acquires it (no release after a
 * call: calls of one connection from two threads are not ordered).
 *
 * A thread's end: a QThread runs detached and QThread::wait waits for it under
 * Qt's locks. The thread releases as Qt takes down its event dispatcher (the
 * last step before it counts as finished), and a wait that saw it finish, or
 * isFinished() saying so, acquires.
 *
 * Futures: a task handed to Qt's thread pool (QtConcurrent::run) is started
 * through its future's reportStarted() and first asks, on the pool's thread,
 * whether it was cancelled; it ends with reportFinished(), which a wait for
 * it follows. The start is keyed one byte into the future's shared state,
 * the end on the state itself. Qt reads the state for isFinished() and
 * isCanceled() relaxed: a thread that only polls is not ordered after the
 * task's end, so isFinished() is no hand-over, and isCanceled() takes only
 * the start. The state is freed by the last future to let go of it (see
 * letGoOfFuture). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>

/* Weak: a child started by a test may be a program without the sanitizer. */
void __tsan_mutex_pre_lock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_lock(void* addr, unsigned flags, int recursion) __attribute__((weak));
int __tsan_mutex_pre_unlock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_mutex_post_unlock(void* addr, unsigned flags) __attribute__((weak));
void __tsan_acquire(void* addr) __attribute__((weak));
void __tsan_release(void* addr) __attribute__((weak));
void __tsan_ignore_thread_begin(void) __attribute__((weak));
void __tsan_ignore_thread_end(void) __attribute__((weak));
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));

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

/* QRecursiveMutex: lock() is inline and calls tryLock(-1). */
typedef bool (*try_lock_function)(void*, int);
typedef void (*unlock_function)(void*);

bool _ZN15QRecursiveMutex7tryLockEi(void* m, int timeout)
{
    NEXT(try_lock_function, _ZN15QRecursiveMutex7tryLockEi);
    preLock(m, writeReentrant, timeout);
    return postLock(m, writeReentrant, timeout, real(m, timeout));
}

void _ZN15QRecursiveMutex6unlockEv(void* m)
{
    NEXT(unlock_function, _ZN15QRecursiveMutex6unlockEv);
    if (annotating())
        __tsan_mutex_pre_unlock(m, 0);
    real(m);
    if (annotating())
        __tsan_mutex_post_unlock(m, 0);
}

/* QReadWriteLock: unlock() does not say whether it ends a read or a write,
 * so each thread keeps what it holds (Qt never lets a thread hold the lock
 * both ways: asking for one while holding the other waits for ever). In
 * Qt's recursive mode a thread may lock again the way it holds it. A hold
 * that finds no room here goes unannotated at both ends. */
typedef struct
{
    void* lock;
    int reads, writes;
} Hold;
static __thread Hold held[16];

static Hold* holdOf(void* lock)
{
    Hold* room = NULL;
    for (size_t i = 0; i < sizeof held / sizeof held[0]; ++i) {
        if (held[i].lock == lock)
            return &held[i];
        if (!room && !held[i].lock)
            room = &held[i];
    }
    if (room)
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

/* Posted events (see the top). */
enum { metaCallEvent = 43 };

/* Called by Qt before it delivers any event: { receiver, event, &result }.
 * An event posted by our code, and the call event of a signal or of
 * QMetaObject::invokeMethod, were released on the event's own address. */
static void awaitRelease(const void* block);
static bool delivering(void** data)
{
    if (data[1]) {
        awaitRelease(data[1]);
        __tsan_acquire(data[1]);
    }
    return false;
}

/* The call events this thread makes while it emits a signal or invokes a
 * method through QMetaObject::invokeMethod: the blocks allocated meanwhile
 * (a ring: a call event comes last, just before Qt posts it), newest last,
 * and the sender its call events carry (none for invokeMethod's). */
enum { madeRoom = 64 };
static __thread struct
{
    void* block;
    size_t size;
} made[madeRoom];
static __thread unsigned madeCount;
static __thread bool posting;
static __thread const void* poster;
static __thread bool blocking; /* a blocking queued call: Qt waits for it */

/* The blocks allocated while a thread posts, until it has released them:
 * Qt adds a call event to the receiving thread's list, unlocks the list and
 * only then wakes that thread's loop, where the event is released; a
 * receiver already awake may take the event in between. Its delivery waits
 * (a little, never for good: an emission may go on to block) until the
 * poster has released what it made. A table of pointers, one slot a hash;
 * a block whose slot is taken is not waited for. */
enum { pendingRoom = 1 << 16 };
static void* pending[pendingRoom];
static size_t pendingSlot(const volatile void* block) { return ((size_t)block >> 4) * 0x9E3779B1u % pendingRoom; }
static void markPending(const volatile void* block)
{
    void* none = NULL;
    __atomic_compare_exchange_n(&pending[pendingSlot(block)], &none, (void*)block, false, __ATOMIC_RELEASE,
                                __ATOMIC_RELAXED);
}
static void clearPending(const volatile void* block)
{
    void* expected = (void*)block;
    __atomic_compare_exchange_n(&pending[pendingSlot(block)], &expected, NULL, false, __ATOMIC_RELEASE,
                                __ATOMIC_RELAXED);
}
static void awaitRelease(const void* block)
{
    void** slot = &pending[pendingSlot(block)];
    for (long i = 0; i < 200000 && __atomic_load_n(slot, __ATOMIC_ACQUIRE) == block; ++i)
        sched_yield();
}

static void allocated(const volatile void* block, size_t size)
{
    if (posting) {
        markPending(block);
        made[madeCount % madeRoom].block = (void*)block;
        made[madeCount++ % madeRoom].size = size;
    }
}

/* A block counted by an atomic reference count at its start (Qt's shared
 * data: QArrayData, a QPointer's or QSharedPointer's count) is freed by the
 * thread that drops the last reference, ordered after every other drop; the
 * count is dropped in our code, seen, or inside Qt, unseen: the free
 * acquires what the drops seen released on the block's start. */
static void freed(const volatile void* block)
{
    if (__tsan_acquire && block)
        __tsan_acquire((void*)block);
    if (block)
        clearPending(block);
    if (!posting)
        return;
    for (unsigned i = 0; i < madeRoom; ++i)
        if (made[i].block == block)
            made[i].block = NULL;
}

/* Qt 6.4's call event (QAbstractMetaCallEvent) holds, after the QEvent (its
 * type at 8), a semaphore and then, at 24, its sender. */
enum { senderAt = 3 * sizeof(void*) };
static bool isCallEventOf(const void* block, size_t size, const void* sender)
{
    const char* e = (const char*)block;
    return size >= senderAt + sizeof(void*) && *(const unsigned short*)(e + sizeof(void*)) == metaCallEvent
           && *(void* const*)(e + senderAt) == sender;
}

/* Releases, once, on each call event this thread made for the emission or
 * invocation under way: each is its own hand-over, acquired as it is
 * delivered. */
static void releaseCallEvents(void)
{
    for (unsigned i = 0; i < madeRoom; ++i)
        if (made[i].block && isCallEventOf(made[i].block, made[i].size, poster)) {
            __tsan_release(made[i].block);
            clearPending(made[i].block);
            made[i].block = NULL;
        }
}

/* An emission or invocation over: what it made and did not release (its
 * arguments, blocks of Qt's) is not waited for. */
static void forgetMade(void)
{
    for (unsigned i = 0; i < madeRoom; ++i)
        if (made[i].block)
            clearPending(made[i].block);
    madeCount = 0;
    memset(made, 0, sizeof made);
}

enum { blockingQueued = 3 /* Qt::BlockingQueuedConnection */ };

/* Runs `call` as an emission of `sender` (or an invocation: NULL, with its
 * connection type); the call
 * events of one posted to a thread without a glib loop (not woken) are
 * released as it ends. */
#define POSTING(sender, type, call)                                                                                          \
    const bool outerPosting = posting;                                                                                 \
    const void* outerPoster = poster;                                                                                  \
    const bool outerBlocking = blocking;                                                                               \
    posting = true;                                                                                                    \
    poster = (sender);                                                                                                 \
    blocking = (type) == blockingQueued;                                                                               \
    call;                                                                                                              \
    if (__tsan_release)                                                                                                \
        releaseCallEvents();                                                                                           \
    posting = outerPosting;                                                                                            \
    poster = outerPoster;                                                                                              \
    blocking = outerBlocking;                                                                                          \
    if (!outerPosting)                                                                                                 \
    forgetMade()

typedef bool (*register_function)(int which, bool (*callback)(void**));

__attribute__((constructor)) static void watchDeliveries(void)
{
    if (!__tsan_acquire)
        return;
    register_function reg = (register_function)dlsym(RTLD_DEFAULT, "_ZN9QInternal16registerCallbackENS_8CallbackEPFbPPvE");
    if (reg)
        reg(0 /* QInternal::EventNotifyCallback */, delivering);
    if (__sanitizer_install_malloc_and_free_hooks)
        __sanitizer_install_malloc_and_free_hooks(allocated, freed);
}

/* Qt's own work on its own memory, where no code of ours runs (posting an
 * event or a call of a function object to another thread, queueing a task
 * for a thread pool): the list of the receiving thread's posted events and
 * the pool's queue, and the blocks Qt allocates there, change under Qt's own
 * locks, from any thread that posts, unseen; the sanitizer does not watch
 * this thread's memory accesses meanwhile (the hand-over itself, the
 * releases above and the locks the sanitizer sees, still counts). Code of
 * ours that Qt may run inside a call (a slot called directly, the copy of an
 * argument by name or of a signal's) never runs under this: a call by name
 * is left unwatched only without arguments. */
#define QT_ONLY(call)                                                                                                  \
    do {                                                                                                               \
        if (__tsan_ignore_thread_begin)                                                                                \
            __tsan_ignore_thread_begin();                                                                              \
        call;                                                                                                          \
        if (__tsan_ignore_thread_end)                                                                                  \
            __tsan_ignore_thread_end();                                                                                \
    } while (0)

enum { autoConnection = 0, queuedConnection = 2 };
typedef void* (*thread_of_function)(const void* object);
static void* currentThread(void);

/* Whether invokeMethod posts the call rather than making it here. */
static bool queuedTo(const void* object, int type)
{
    if (type == queuedConnection || type == blockingQueued)
        return true;
    if (type != autoConnection || !object)
        return false;
    NEXT(thread_of_function, _ZNK7QObject6threadEv);
    return real(object) != currentThread();
}

typedef void (*post_function)(void* receiver, void* event, int priority);

void _ZN16QCoreApplication9postEventEP7QObjectP6QEventi(void* receiver, void* event, int priority)
{
    NEXT(post_function, _ZN16QCoreApplication9postEventEP7QObjectP6QEventi);
    if (__tsan_release && event)
        __tsan_release(event);
    QT_ONLY(real(receiver, event, priority));
}

/* The functions of the objects handed to invokeMethod or connected, by
 * object, while they live (see the top), and whether a call releases as it
 * returns (invokeMethod's: its caller may wait for it). An object that finds
 * no room keeps its own. */
typedef void (*slot_function)(int which, void* slot, void* receiver, void** args, bool* ret);
enum { destroySlot = 0, slotRoom = 1 << 16 };
static struct
{
    void* slot;
    slot_function impl;
    bool handsBack;
} slots[slotRoom];
static int slotsBusy;

static void lockSlots(void)
{
    while (__atomic_exchange_n(&slotsBusy, 1, __ATOMIC_ACQUIRE))
        sched_yield();
}
static void unlockSlots(void)
{
    __atomic_store_n(&slotsBusy, 0, __ATOMIC_RELEASE);
}

static size_t slotHash(const void* slot)
{
    return ((size_t)slot >> 4) % slotRoom;
}

static slot_function implOf(void* slot, bool forget, bool* handsBack)
{
    slot_function impl = NULL;
    lockSlots();
    for (size_t i = slotHash(slot), n = 0; n < slotRoom && slots[i].slot; i = (i + 1) % slotRoom, ++n)
        if (slots[i].slot == slot) {
            impl = slots[i].impl;
            *handsBack = slots[i].handsBack;
            if (forget) /* mark the entry free but keep the probe chain */
                slots[i].impl = NULL, slots[i].slot = (void*)1;
            break;
        }
    unlockSlots();
    return impl;
}

static void slotCalled(int which, void* slot, void* receiver, void** args, bool* ret)
{
    bool handsBack = false;
    slot_function impl = implOf(slot, which == destroySlot, &handsBack);
    __tsan_acquire(slot);
    impl(which, slot, receiver, args, ret);
    if (which != destroySlot && handsBack)
        __tsan_release(slot);
}

/* QSlotObjectBase: a reference count, then the function. An object already
 * routed keeps its entry. */
static void routeSlot(void* slot, bool handsBack)
{
    slot_function* impl = (slot_function*)((char*)slot + sizeof(void*));
    lockSlots();
    if (*impl != slotCalled)
        for (size_t i = slotHash(slot), n = 0; n < slotRoom; i = (i + 1) % slotRoom, ++n)
            if (!slots[i].slot || slots[i].slot == (void*)1) {
                slots[i].slot = slot;
                slots[i].impl = *impl;
                slots[i].handsBack = handsBack;
                *impl = slotCalled;
                break;
            }
    unlockSlots();
}

typedef bool (*invoke_function)(void* object, void* slot, int type, void* ret);

bool _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(void* object,
                                                                                                       void* slot,
                                                                                                       int type,
                                                                                                       void* ret)
{
    NEXT(invoke_function,
         _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv);
    if (__tsan_release && slot) {
        routeSlot(slot, true);
        __tsan_release(slot);
    }
    bool invoked;
    if (queuedTo(object, type)) {
        QT_ONLY(POSTING(NULL, type, invoked = real(object, slot, type, ret)));
    } else {
        POSTING(NULL, type, invoked = real(object, slot, type, ret));
    }
    return invoked;
}

/* QMetaObject::invokeMethod and QMetaMethod::invoke by name: Qt copies the
 * arguments into a call event of its own, posted inside libQt6Core. */
typedef struct
{
    const void* data;
    const char* name;
} Argument; /* QGenericArgument and QGenericReturnArgument, by value */
typedef bool (*invoke_by_name_function)(void* object, const char* member, int type, Argument ret, Argument a0,
                                        Argument a1, Argument a2, Argument a3, Argument a4, Argument a5, Argument a6,
                                        Argument a7, Argument a8, Argument a9);
typedef bool (*method_invoke_function)(const void* method, void* object, int type, Argument ret, Argument a0,
                                       Argument a1, Argument a2, Argument a3, Argument a4, Argument a5, Argument a6,
                                       Argument a7, Argument a8, Argument a9);

bool _ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_(
    void* object, const char* member, int type, Argument ret, Argument a0, Argument a1, Argument a2, Argument a3,
    Argument a4, Argument a5, Argument a6, Argument a7, Argument a8, Argument a9)
{
    NEXT(invoke_by_name_function,
         _ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_);
    bool invoked;
    if (!a0.data && !a0.name && queuedTo(object, type)) {
        QT_ONLY(POSTING(NULL, type, invoked = real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9)));
    } else {
        POSTING(NULL, type, invoked = real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9));
    }
    return invoked;
}

bool _ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_(
    const void* method, void* object, int type, Argument ret, Argument a0, Argument a1, Argument a2, Argument a3,
    Argument a4, Argument a5, Argument a6, Argument a7, Argument a8, Argument a9)
{
    NEXT(method_invoke_function,
         _ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_);
    bool invoked;
    POSTING(NULL, type, invoked = real(method, object, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9));
    return invoked;
}

typedef void (*wakeup_function)(void* context);

void g_main_context_wakeup(void* context)
{
    NEXT(wakeup_function, g_main_context_wakeup);
    if (__tsan_release && posting)
        releaseCallEvents();
    real(context);
}

/* A blocking queued call (Qt::BlockingQueuedConnection) waits on a QSemaphore
 * after posting, a futex wait inside libQt6Core; the thread may not have woken
 * a glib loop (one not yet made), so its call events are released before
 * any futex wait. */
typedef long (*syscall_function)(long number, ...);

long syscall(long number, ...)
{
    NEXT(syscall_function, syscall);
    va_list more;
    va_start(more, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(more, long);
    va_end(more);
    if (number == SYS_futex && blocking && posting && __tsan_release)
        releaseCallEvents();
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

typedef void* (*connect_function)(void* result, const void* sender, void** signal, const void* receiver,
                                  void** slotPointer, void* slot, int type, const int* types, const void* meta);

/* QObject::connectImpl (see the top); its QMetaObject::Connection comes back
 * through the hidden first argument. */
void* _ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
    void* result, const void* sender, void** signal, const void* receiver, void** slotPointer, void* slot, int type,
    const int* types, const void* meta)
{
    NEXT(connect_function, _ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject);
    if (__tsan_release && slot) {
        routeSlot(slot, false);
        __tsan_release(slot);
    }
    return real(result, sender, signal, receiver, slotPointer, slot, type, types, meta);
}

typedef void (*activate_function)(void* sender, const void* meta, int index, void** argv);
typedef void (*activate_index_function)(void* sender, int index, void** argv);
typedef void (*activate_offset_function)(void* sender, int offset, int index, void** argv);

void _ZN11QMetaObject8activateEP7QObjectPKS_iPPv(void* sender, const void* meta, int index, void** argv)
{
    NEXT(activate_function, _ZN11QMetaObject8activateEP7QObjectPKS_iPPv);
    POSTING(sender, 0, real(sender, meta, index, argv));
}
void _ZN11QMetaObject8activateEP7QObjectiPPv(void* sender, int index, void** argv)
{
    NEXT(activate_index_function, _ZN11QMetaObject8activateEP7QObjectiPPv);
    POSTING(sender, 0, real(sender, index, argv));
}
void _ZN11QMetaObject8activateEP7QObjectiiPPv(void* sender, int offset, int index, void** argv)
{
    NEXT(activate_offset_function, _ZN11QMetaObject8activateEP7QObjectiiPPv);
    POSTING(sender, 0, real(sender, offset, index, argv));
}

/* A thread's end (see the top): keyed one byte into its QThread, apart from
 * the calls queued to the thread, which are keyed on the QThread itself. */
typedef void* (*current_thread_function)(void);
typedef void (*context_function)(void* context);

static void* currentThread(void)
{
    NEXT(current_thread_function, _ZN7QThread13currentThreadEv);
    return real ? real() : NULL;
}
typedef struct {
    long long t1, t2;
} Deadline; /* QDeadlineTimer, passed by value in two registers */
typedef bool (*wait_function)(void* thread, Deadline deadline);
typedef bool (*finished_function)(const void* thread);

static void* endOf(const void* thread)
{
    return thread ? (char*)thread + 1 : NULL;
}

void g_main_context_pop_thread_default(void* context)
{
    NEXT(context_function, g_main_context_pop_thread_default);
    void* thread = __tsan_release ? currentThread() : NULL;
    if (thread)
        __tsan_release(endOf(thread));
    real(context);
}

bool _ZN7QThread4waitE14QDeadlineTimer(void* thread, Deadline deadline)
{
    NEXT(wait_function, _ZN7QThread4waitE14QDeadlineTimer);
    const bool ended = real(thread, deadline);
    if (ended && __tsan_acquire)
        __tsan_acquire(endOf(thread));
    return ended;
}

bool _ZNK7QThread10isFinishedEv(const void* thread)
{
    NEXT(finished_function, _ZNK7QThread10isFinishedEv);
    const bool ended = real(thread);
    if (ended && __tsan_acquire)
        __tsan_acquire(endOf(thread));
    return ended;
}

/* Futures (see the top): the QFutureInterfaceBase's shared state, the
 * pointer after its virtual table; the start one byte into it. */
static char* stateOf(const void* future)
{
    return *(char* const*)((const char*)future + sizeof(void*));
}

typedef void (*future_function)(void* future);
typedef bool (*future_query_function)(const void* future);

enum { futureEnd = 0, futureStart = 1 };

static void releaseFuture(const void* future, int which)
{
    char* key = __tsan_release ? stateOf(future) : NULL;
    if (key)
        __tsan_release(key + which);
}
static void acquireFuture(const void* future, int which)
{
    char* key = __tsan_acquire ? stateOf(future) : NULL;
    if (key)
        __tsan_acquire(key + which);
}

void _ZN20QFutureInterfaceBase13reportStartedEv(void* future)
{
    NEXT(future_function, _ZN20QFutureInterfaceBase13reportStartedEv);
    releaseFuture(future, futureStart);
    real(future);
}
bool _ZNK20QFutureInterfaceBase10isCanceledEv(const void* future)
{
    NEXT(future_query_function, _ZNK20QFutureInterfaceBase10isCanceledEv);
    acquireFuture(future, futureStart);
    return real(future);
}
void _ZN20QFutureInterfaceBase14reportFinishedEv(void* future)
{
    NEXT(future_function, _ZN20QFutureInterfaceBase14reportFinishedEv);
    releaseFuture(future, futureEnd);
    real(future);
}
void _ZN20QFutureInterfaceBase15waitForFinishedEv(void* future)
{
    NEXT(future_function, _ZN20QFutureInterfaceBase15waitForFinishedEv);
    real(future);
    acquireFuture(future, futureEnd);
}

/* A future's shared state is counted by its futures, atomically inside
 * libQt6Core, and freed by whichever lets go of it last: each destruction
 * releases on the state, two bytes into it, and then acquires there (as the
 * sanitizer does for a std::shared_ptr), so that the one that frees it comes
 * after every other. */
static void letGoOfFuture(const void* future)
{
    char* state = __tsan_release ? stateOf(future) : NULL;
    if (state) {
        __tsan_release(state + 2);
        __tsan_acquire(state + 2);
    }
}

void _ZN20QFutureInterfaceBaseD2Ev(void* future)
{
    NEXT(future_function, _ZN20QFutureInterfaceBaseD2Ev);
    letGoOfFuture(future);
    real(future);
}
void _ZN20QFutureInterfaceBaseD1Ev(void* future)
{
    NEXT(future_function, _ZN20QFutureInterfaceBaseD1Ev);
    letGoOfFuture(future);
    real(future);
}

/* A thread pool's start (see QT_ONLY): Qt wraps the function in a task and
 * queues it, or hands it to an idle thread, under the pool's lock. */
typedef void (*pool_start_function)(void* pool, void* task, int priority);
typedef bool (*pool_try_function)(void* pool, void* task);

void _ZN11QThreadPool5startEP9QRunnablei(void* pool, void* task, int priority)
{
    NEXT(pool_start_function, _ZN11QThreadPool5startEP9QRunnablei);
    QT_ONLY(real(pool, task, priority));
}
void _ZN11QThreadPool5startESt8functionIFvvEEi(void* pool, void* function, int priority)
{
    NEXT(pool_start_function, _ZN11QThreadPool5startESt8functionIFvvEEi);
    QT_ONLY(real(pool, function, priority));
}
bool _ZN11QThreadPool8tryStartEP9QRunnable(void* pool, void* task)
{
    NEXT(pool_try_function, _ZN11QThreadPool8tryStartEP9QRunnable);
    bool started;
    QT_ONLY(started = real(pool, task));
    return started;
}
bool _ZN11QThreadPool8tryStartESt8functionIFvvEE(void* pool, void* function)
{
    NEXT(pool_try_function, _ZN11QThreadPool8tryStartESt8functionIFvvEE);
    bool started;
    QT_ONLY(started = real(pool, function));
    return started;
}

/* The application's teardown: QCoreApplication's destructor waits for the
 * global thread pool and frees what Qt's threads (the pool's, which may have
 * ended long before, unseen) allocated for its own bookkeeping, behind Qt's
 * own waits. The main thread's memory accesses there are not watched (the
 * other threads', still running, are); code of ours runs there only as the
 * destruction of events still posted. */
typedef void (*app_function)(void* app);

void _ZN16QCoreApplicationD2Ev(void* app)
{
    NEXT(app_function, _ZN16QCoreApplicationD2Ev);
    QT_ONLY(real(app));
}
