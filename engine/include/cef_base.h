/*
 * Intrusive reference counting for objects the engine and the program share. Interfaces derive
 * virtually from CefBaseRefCounted, concrete classes get the four operations from
 * IMPLEMENT_REFCOUNTING over one CefRefCount, and each CefRefPtr holds one reference. An object
 * starts at 0: the first CefRefPtr takes it to 1, and the Release that brings it back to 0 deletes
 * it. A raw pointer handed to CefRefPtr gains a reference of its own rather than taking over an
 * existing one.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// Intrusive reference counting for every object the engine and the program share.
class CefBaseRefCounted {
public:
    virtual void AddRef() const = 0;
    // True when this call dropped the last reference and destroyed the object.
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;
    virtual bool HasAtLeastOneRef() const = 0;

protected:
    // Protected, so a delete through an interface pointer does not compile; objects end only
    // through Release, which deletes through the concrete class.
    virtual ~CefBaseRefCounted() = default;
};

// The count itself: signed 32 bits, atomic, 0 after construction.
class CefRefCount {
public:
    // Relaxed ordering for the increment is enough only while the caller already holds the object
    // alive, as every CefRefPtr copy does.
    void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
    // True when the count fell from 1 to 0.
    bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // Acquire loads, so a caller that sees a count of 1 also sees what other holders wrote before
    // releasing.
    bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }
    bool HasAtLeastOneRef() const { return count_.load(std::memory_order_acquire) != 0; }

private:
    // Mutable because counting goes through const pointers, matching the const AddRef and Release
    // of the interface.
    mutable std::atomic<std::int32_t> count_{0};
};

// Gives a class the four counting operations over one CefRefCount member.
#define IMPLEMENT_REFCOUNTING(ClassName)                 \
public:                                                  \
    void AddRef() const override                         \
    {                                                    \
        ref_count_.AddRef();                             \
    }                                                    \
    bool Release() const override                        \
    {                                                    \
        if (ref_count_.Release()) {                      \
            delete static_cast<const ClassName *>(this); \
            return true;                                 \
        }                                                \
        return false;                                    \
    }                                                    \
    bool HasOneRef() const override                      \
    {                                                    \
        return ref_count_.HasOneRef();                   \
    }                                                    \
    bool HasAtLeastOneRef() const override               \
    {                                                    \
        return ref_count_.HasAtLeastOneRef();            \
    }                                                    \
                                                         \
private:                                                 \
    CefRefCount ref_count_

// Smart pointer holding one counted reference.
template <class T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    // Adds a reference: for example, a fresh `new SimpleHandler(true)` assigned to a CefRefPtr
    // goes from 0 to 1.
    CefRefPtr(T *p) : ptr_(p)
    {
        if (ptr_)
            ptr_->AddRef();
    }
    CefRefPtr(const CefRefPtr &other) : CefRefPtr(other.ptr_) {}
    template <class U>
    CefRefPtr(const CefRefPtr<U> &other) : CefRefPtr(other.get())
    {}
    // The reference moves over with the count unchanged; the source is left null and releases
    // nothing.
    CefRefPtr(CefRefPtr &&other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    // When this was the last reference the object is deleted, so any pointer taken earlier with
    // get() dangles.
    ~CefRefPtr()
    {
        if (ptr_)
            ptr_->Release();
    }

    CefRefPtr &operator=(T *p)
    {
        // Take the new reference before dropping the old: p may be kept alive only by us.
        if (p)
            p->AddRef();
        T *old = std::exchange(ptr_, p);
        if (old)
            old->Release();
        return *this;
    }
    // Assigning a pointer to itself adds then releases the same object, so a count of n goes n+1
    // and back to n and the object survives.
    CefRefPtr &operator=(const CefRefPtr &other) { return *this = other.ptr_; }
    template <class U>
    CefRefPtr &operator=(const CefRefPtr<U> &other)
    {
        return *this = other.get();
    }
    CefRefPtr &operator=(CefRefPtr &&other) noexcept
    {
        if (this != &other) {
            // Takes the other's reference without counting and drops only the one this pointer
            // held before.
            T *old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }

    // No reference is added; the pointer lives only as long as some CefRefPtr holds it.
    T *get() const { return ptr_; }
    T *operator->() const { return ptr_; }
    T &operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Equality is by address only.
    template <class U>
    bool operator==(const CefRefPtr<U> &other) const
    {
        return ptr_ == other.get();
    }
    template <class U>
    bool operator!=(const CefRefPtr<U> &other) const
    {
        return ptr_ != other.get();
    }
    bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return ptr_ != nullptr; }

private:
    T *ptr_ = nullptr;
};
