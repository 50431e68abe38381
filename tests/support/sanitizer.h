// sanitizer.h - UNDER_ADDRESS_SANITIZER is defined in builds with the address
// sanitizer (g++ and clang alike). Its shadow memory does not fit under an
// address-space limit, so the tests that set one skip there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
