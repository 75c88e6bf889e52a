#pragma once

#include "platform/Services.h"

#include <atomic>
#include <utility>

namespace pandrel {

// A reference-counted component object. The last release runs the class's
// final-release work, then destroys the object.
class Component {
public:
    explicit Component(const Services& services) : m_services(services) {}
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    void addRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            finalRelease();
            delete this;
        }
    }
    // The named interface of this object, or nullptr. Interface names are the
    // IID constants next to each interface.
    virtual void* queryInterface(const char* iid)
    {
        (void)iid;
        return nullptr;
    }

protected:
    virtual ~Component() = default;
    virtual void finalRelease() {}
    const Services& services() const { return m_services; }

private:
    std::atomic<int> m_refs{1};
    Services m_services;
};

// Owning pointer to a component: one reference.
template <class T = Component> class ComPtr {
public:
    ComPtr() = default;
    // Adopts a reference the caller already holds.
    explicit ComPtr(T* adopted) : m_p(adopted) {}
    ComPtr(const ComPtr& o) : m_p(o.m_p)
    {
        if (m_p) m_p->addRef();
    }
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Typed view of an interface of this object (no extra reference).
    template <class I> I* as(const char* iid) const
    {
        return m_p ? static_cast<I*>(m_p->queryInterface(iid)) : nullptr;
    }

private:
    T* m_p = nullptr;
};

} // namespace pandrel

// A function a library exports unmangled; the component entries are declared
// in platform/ComponentEntry.h.
#define PANDREL_EXPORT extern "C" __attribute__((visibility("default")))
