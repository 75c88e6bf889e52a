#pragma once

#include <atomic>

namespace pandrel {

// True the first time it is asked for said, false ever after. A component
// that lacks a service fails the same way at every use; its log says so once
// per process rather than at every click.
inline bool firstTime(std::atomic_flag& said)
{
    return !said.test_and_set(std::memory_order_relaxed);
}

} // namespace pandrel

// Runs the logging statement the first time this line is reached in the
// process, e.g. PANDREL_LOG_ONCE(qCWarning(lcFill, "no %s", what)); each use
// keeps its own flag.
#define PANDREL_LOG_ONCE(statement)                                                                \
    do {                                                                                           \
        static std::atomic_flag pandrelLogOnceSaid_;                                               \
        if (::pandrel::firstTime(pandrelLogOnceSaid_)) statement;                                  \
    } while (false)
