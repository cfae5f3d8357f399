#pragma once
// The little COM that talking to WebView2 takes: a reference released on scope exit,
// and a handler object around a function (the engine's completion and event handlers
// have one method, Invoke). Windows only (the MSW backend).

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zezo::shell::webview2 {

struct Release {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using Ref = std::unique_ptr<Interface, Release>;

// What an out-parameter hands over, owned: `Ref<X> x; call(out(x));`.
template <class Interface>
class Out {
public:
    explicit Out(Ref<Interface>& target) : target_(target) {}
    ~Out() { target_.reset(raw_); }
    operator Interface**() { return &raw_; }

private:
    Ref<Interface>& target_;
    Interface* raw_ = nullptr;
};
template <class Interface>
Out<Interface> out(Ref<Interface>& target) {
    return Out<Interface>(target);
}

// A handler of interface `Interface` (identified by `iid`) whose Invoke calls `invoke`.
template <class Interface, class... Arguments>
class Handler final : public Interface {
public:
    Handler(const IID& iid, std::function<HRESULT(Arguments...)> invoke) : iid_(iid), invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid != IID_IUnknown && iid != iid_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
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
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return invoke_(arguments...); }

private:
    ~Handler() = default;
    std::atomic<ULONG> references_{1};
    const IID& iid_;
    std::function<HRESULT(Arguments...)> invoke_;
};

// make_handler<ICoreWebView2XHandler, Argument...>(IID_ICoreWebView2XHandler, function)
template <class Interface, class... Arguments>
Ref<Interface> make_handler(const IID& iid, std::type_identity_t<std::function<HRESULT(Arguments...)>> invoke) {
    return Ref<Interface>(new Handler<Interface, Arguments...>(iid, std::move(invoke)));
}

}  // namespace zezo::shell::webview2
