#pragma once
// COM objects of the simulated engine: reference counting, QueryInterface over the
// interfaces a class implements, and the methods it does not simulate.

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <initializer_list>
#include <utility>

namespace simulated_webview2 {

// A method of the interface that the program and wx do not use.
#define NOT_SIMULATED(name, ...) \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }

template <class Interface>
class Object : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && !implements(iid)) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Object() = default;
    virtual bool implements(REFIID iid) const = 0;

private:
    std::atomic<ULONG> references_{1};
};

// An owned reference: made with a reference, or given one by adopt/share.
template <class Interface>
class Ref {
public:
    Ref() = default;
    static Ref adopt(Interface* object) { return Ref(object); }
    static Ref share(Interface* object) {
        if (object) object->AddRef();
        return Ref(object);
    }
    Ref(const Ref& other) : Ref(share(other.object_)) {}
    // A reference to a class, as one to an interface it implements.
    template <class Derived>
    Ref(Ref<Derived> other) : object_(other.release()) {}
    Ref& operator=(Ref other) {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) object_->Release();
    }
    Interface* get() const { return object_; }
    Interface* release() { return std::exchange(object_, nullptr); }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // A reference for the caller of a method with an out-parameter.
    template <class Out>
    HRESULT hand_out(Out** out) const {
        if (!out) return E_POINTER;
        *out = object_;
        if (object_) object_->AddRef();
        return object_ ? S_OK : E_FAIL;
    }

private:
    explicit Ref(Interface* object) : object_(object) {}
    Interface* object_ = nullptr;
};

template <class Class, class... Arguments>
Ref<Class> make(Arguments&&... arguments) {
    return Ref<Class>::adopt(new Class(std::forward<Arguments>(arguments)...));
}

inline bool one_of(REFIID iid, std::initializer_list<const IID*> iids) {
    for (const IID* candidate : iids)
        if (iid == *candidate) return true;
    return false;
}

}  // namespace simulated_webview2
