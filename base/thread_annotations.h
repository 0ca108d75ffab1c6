// Clang's thread-safety annotations, so a -Wthread-safety build checks that shared fields are
// touched only under their lock. Other compilers see empty macros.
#pragma once

#if defined(__clang__)
#define ORV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORV_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (std::mutex is annotated only in libc++, so ours wraps it).
#define CAPABILITY(name) ORV_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY ORV_THREAD_ANNOTATION(scoped_lockable)
// The field may be read or written only while `lock` is held.
#define GUARDED_BY(lock) ORV_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) ORV_THREAD_ANNOTATION(pt_guarded_by(lock))
// The function must be called with `lock` held / not held.
#define REQUIRES(...) ORV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ORV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes / releases the lock.
#define ACQUIRE(...) ORV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ORV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// For the few places the analysis cannot follow (condition-variable waits on a held lock).
#define NO_THREAD_SAFETY_ANALYSIS ORV_THREAD_ANNOTATION(no_thread_safety_analysis)
