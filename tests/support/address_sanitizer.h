// Whether this build runs under AddressSanitizer: it reserves far more address space than a test
// that caps the address space of a child allows, so such tests skip themselves there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KAVRIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRIN_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(KAVRIN_ADDRESS_SANITIZER)
#define KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER()                                                      \
    GTEST_SKIP() << "an address-sanitized build cannot run under a cap on its address space"
#else
#define KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER() static_cast<void>(0)
#endif

#if defined(KAVRIN_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

// What is allocated while the object lives is not reported as leaked: for a test that throws
// through Qt's own code on purpose (built without exceptions, its frames release nothing they
// hold). Nothing outside the sanitizer.
class ScopedLeaksUnreported
{
  public:
#if defined(KAVRIN_ADDRESS_SANITIZER)
    ScopedLeaksUnreported() { __lsan_disable(); }
    ~ScopedLeaksUnreported() { __lsan_enable(); }
#else
    // Provided, so that an object held only for its scope is not taken for an unused one.
    ScopedLeaksUnreported() {}
    ~ScopedLeaksUnreported() {}
#endif
    ScopedLeaksUnreported(const ScopedLeaksUnreported &) = delete;
    ScopedLeaksUnreported &operator=(const ScopedLeaksUnreported &) = delete;
};
