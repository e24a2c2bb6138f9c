// The affinity backend in use, shared by both systems.
#include "affinity.h"

#include <atomic>

namespace os {

namespace detail {
AffinityBackend& systemAffinity();
} // namespace detail

namespace {

std::atomic<AffinityBackend*> gBackend{nullptr};

} // namespace

AffinityBackend& affinity()
{
    AffinityBackend* backend = gBackend.load(std::memory_order_acquire);
    return backend ? *backend : detail::systemAffinity();
}

AffinityBackend* setAffinityBackend(AffinityBackend* backend)
{
    AffinityBackend* previous = gBackend.exchange(backend, std::memory_order_acq_rel);
    return previous ? previous : &detail::systemAffinity();
}

} // namespace os
