// A WebView2 engine for the tests under Wine, built as WebView2Loader.dll from the
// SDK's public header and put beside the window program in its place. It plays what
// the program and wx ask of the engine: the environment, a view and its controller
// and settings, navigations, the page's requests, the page's script messages and
// dialogs; every other method answers E_NOTIMPL. It runs no page: it asks the program
// for the page and the files it names, posts the messages the page's bridge would (one
// with the run's key, taken from the bridge's script, others without it), opens a
// script dialog when asked to, then tries to leave the page, and records all of it
// (record.h).
//
// ZEZO_SIMULATED_WEBVIEW2_FAIL makes it fail as a real runtime can: "runtime" (not
// installed), "environment" (creation refused at once), "environment-callback" (the
// creation's callback reports a failure and no environment, as when the data folder
// cannot be used), "controller" (the view cannot be made).

#include <windows.h>

#include <WebView2.h>

#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "com_object.h"
#include "record.h"

namespace simulated_webview2 {
namespace {

// Read anew at each call, so every entry point sees the current mode. An unset variable becomes an
// empty text, which equals none of the modes and so lets everything succeed.
std::wstring failure() {
    const wchar_t* value = _wgetenv(L"ZEZO_SIMULATED_WEBVIEW2_FAIL");
    return value ? value : L"";
}

// The engine completes and raises its events later, from the thread's message loop.
LRESULT CALLBACK run_posted(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The window's own creation messages pass through here too; only WM_APP carries a task in
    // lparam, so nothing else may be cast to one.
    if (message != WM_APP) return DefWindowProcW(window, message, wparam, lparam);
    // Takes over the function that post allocated, so it is freed once it has run.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
}

// Queues a task for the message loop of the thread that made the first call, since that thread
// owns the window. Tasks run in the order they were posted, and none runs before the caller
// returns to its loop. That lets a method return S_OK first and its callback come afterwards.
void post(std::function<void()> task) {
    // Made once, at the first call, and kept for the life of the process. Being message-only, it
    // is never shown and gets no broadcasts; it exists to receive WM_APP.
    static const HWND window = [] {
        WNDCLASSW type{};
        type.lpfnWndProc = run_posted;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"ZezoSimulatedWebView2";
        RegisterClassW(&type);
        return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                               nullptr);
    }();
    // The heap copy outlives this call; its ownership travels in lparam to run_posted, which
    // deletes it.
    PostMessageW(window, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

// Handlers of one event, by their tokens.
template <class Handler>
class Handlers {
public:
    // Tokens count up from 1 and are not given out again after a removal, so an old token cannot
    // remove a newer handler. The map is ordered by token, hence handlers are raised in the order
    // they were added. The map holds its own reference to each handler.
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        token->value = ++last_;
        handlers_.emplace(token->value, Ref<Handler>::share(handler));
        return S_OK;
    }
    // A token that is not in the map changes nothing and still succeeds.
    HRESULT remove(EventRegistrationToken token) {
        handlers_.erase(token.value);
        return S_OK;
    }
    // Calls each handler in turn, on the caller's stack, and ignores what it returns. When raise
    // comes back, whatever the handlers set in a shared arguments object is final, unless they
    // took a deferral.
    template <class... Arguments>
    void raise(Arguments... arguments) {
        // The copy holds references too: a handler removed during the loop stays alive and is
        // still called this time, and one added during it waits for the next event.
        const auto now = handlers_;  // a handler may add or remove others
        for (const auto& [token, handler] : now) handler->Invoke(arguments...);
    }

private:
    std::map<long long, Ref<Handler>> handlers_;
    long long last_ = 0;
};

// A text out-parameter: the caller frees it with CoTaskMemFree.
HRESULT copy(std::wstring_view text, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = task_memory_copy(text);
    return S_OK;
}

// The view's settings, shared with the program through get_Settings. Each setter writes a
// "setting" record; three of the values are also held so that they can be read back. Of these,
// just the script dialogs' value changes what the engine does: open_dialog reads it to decide
// whether the program hears of a dialog.
class Settings final : public Object<ICoreWebView2Settings> {
public:
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override { return set("IsStatusBarEnabled", value); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override { return set("IsWebMessageEnabled", value); }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override {
        return get(context_menus_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
        context_menus_ = value;
        return set("AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override {
        return get(script_dialogs_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override {
        script_dialogs_ = value;
        return set("AreDefaultScriptDialogsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override { return get(dev_tools_, value); }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
        dev_tools_ = value;
        return set("AreDevToolsEnabled", value);
    }
    NOT_SIMULATED(get_IsScriptEnabled, BOOL*)
    NOT_SIMULATED(put_IsScriptEnabled, BOOL)
    NOT_SIMULATED(get_IsWebMessageEnabled, BOOL*)
    NOT_SIMULATED(get_IsStatusBarEnabled, BOOL*)
    NOT_SIMULATED(get_AreHostObjectsAllowed, BOOL*)
    NOT_SIMULATED(put_AreHostObjectsAllowed, BOOL)
    NOT_SIMULATED(get_IsZoomControlEnabled, BOOL*)
    NOT_SIMULATED(put_IsZoomControlEnabled, BOOL)
    NOT_SIMULATED(get_IsBuiltInErrorPageEnabled, BOOL*)
    NOT_SIMULATED(put_IsBuiltInErrorPageEnabled, BOOL)

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2Settings; }
    // Writes a record at each call, even when the value is the one already held, so the record
    // shows the calls and not merely the changes.
    static HRESULT set(const char* name, BOOL value) {
        Record("setting").text("name", name).flag("value", value).write();
        return S_OK;
    }
    static HRESULT get(BOOL held, BOOL* value) {
        if (!value) return E_POINTER;
        *value = held;
        return S_OK;
    }
    BOOL context_menus_ = TRUE;
    BOOL dev_tools_ = TRUE;
    // Starts on, so the program gets no dialog events until it has turned the engine's own dialogs
    // off.
    BOOL script_dialogs_ = TRUE;
};

// The arguments of one starting event, shared by all its handlers. WebView::navigate makes them,
// raises the event, then reads cancelled() to decide whether to go on, so a handler has to refuse
// before it returns.
class NavigationStarting final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStarting(std::wstring uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
    bool cancelled() const { return cancel_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        if (!uri) return E_POINTER;
        *uri = task_memory_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return answer(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return answer(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return answer(cancel_, value); }
    // The last value put wins: a later handler can undo an earlier one's refusal, and can see it
    // through get_Cancel.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    // The completed event of the same navigation carries the same id, so a handler can pair the
    // two.
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        if (!id) return E_POINTER;
        *id = id_;
        return S_OK;
    }
    NOT_SIMULATED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2NavigationStartingEventArgs; }
    static HRESULT answer(BOOL held, BOOL* value) {
        if (!value) return E_POINTER;
        *value = held;
        return S_OK;
    }
    std::wstring uri_;
    UINT64 id_;
    BOOL cancel_ = FALSE;
};

// The outcome of one navigation. navigate makes it in two ways: refused, with no success and
// OPERATION_CANCELED, or carried out, where success means that the program answered with status
// 200.
class NavigationCompleted final : public Object<ICoreWebView2NavigationCompletedEventArgs> {
public:
    NavigationCompleted(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
        : success_(success), status_(status), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
        if (!value) return E_POINTER;
        *value = success_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        if (!status) return E_POINTER;
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        if (!id) return E_POINTER;
        *id = id_;
        return S_OK;
    }

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2NavigationCompletedEventArgs; }
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    UINT64 id_;
};

// One message from the page, held as UTF-16 and offered in both forms the interface has. As the
// page posts a string and not an object, the JSON form of {"id":1} is a quoted string that
// contains those characters, not the object itself.
class WebMessage final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessage(std::wstring source, std::wstring text) : source_(std::move(source)), text_(std::move(text)) {}
    // The address the view had when the message was posted, taken from source_ by post_message.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return copy(source_, value); }
    // The page posts a string: its JSON is the string quoted.
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        return copy(wide(json_string(utf8(text_))), value);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override { return copy(text_, value); }

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2WebMessageReceivedEventArgs; }
    std::wstring source_;
    std::wstring text_;
};

// A handler's promise to answer later: the dialog's answer is recorded at Complete.
class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> complete) : complete_(std::move(complete)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        // Calling the empty function would throw, so a second Complete is answered with an error
        // instead.
        if (!complete_) return E_FAIL;  // at most once
        // The member is emptied before the function runs, so a Complete made from within the
        // callback already finds it gone and cannot record the answer twice.
        std::exchange(complete_, nullptr)();
        return S_OK;
    }

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2Deferral; }
    std::function<void()> complete_;
};

// The arguments of one script dialog and the answer the handler gives. A handler reads the kind
// and texts, may call Accept and put_ResultText, and either returns, after which open_dialog
// records the answer, or takes a deferral, whose Complete records it. Without Accept the answer is
// a dismissal.
class ScriptDialog final : public Object<ICoreWebView2ScriptDialogOpeningEventArgs> {
public:
    ScriptDialog(std::wstring uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message,
                 std::wstring default_text)
        : uri_(std::move(uri)), kind_(kind), message_(std::move(message)), default_text_(std::move(default_text)) {}
    // Stays true after Complete. A handler that takes the deferral and completes it before
    // returning has therefore recorded its answer already, and open_dialog does not record it
    // again.
    bool deferred() const { return deferred_; }
    void record_answer() const {
        Record("dialog answer").flag("accepted", accepted_).text("text", result_text_).write();
    }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return copy(uri_, value); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* value) override { return copy(message_, value); }
    HRESULT STDMETHODCALLTYPE Accept() override {
        accepted_ = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* value) override { return copy(default_text_, value); }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* value) override { return copy(result_text_, value); }
    // A null leaves the earlier text in place. The result is not filled from the default text:
    // until a handler puts one, it is empty, whatever the dialog offered.
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
        if (!text) return E_INVALIDARG;
        result_text_ = text;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (!deferral) return E_POINTER;
        deferred_ = true;
        // The callback below holds a plain pointer to this dialog, while open_dialog drops its own
        // reference as soon as it returns. This extra reference keeps the dialog alive until
        // Complete.
        AddRef();
        *deferral = make<Deferral>([this] {
                        // The record comes before the Release, which may delete this dialog along
                        // with the answer.
                        record_answer();
                        Release();
                    }).release();
        return S_OK;
    }

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2ScriptDialogOpeningEventArgs; }
    std::wstring uri_;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
    std::wstring message_;
    std::wstring default_text_;
    std::wstring result_text_;
    BOOL accepted_ = FALSE;
    bool deferred_ = false;
};

// What the engine asks for, as the program's handler sees it: a fixed address and always a GET, as
// pages and the files they name are loaded.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
public:
    explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        if (!uri) return E_POINTER;
        *uri = task_memory_copy(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        if (!method) return E_POINTER;
        *method = task_memory_copy(L"GET");
        return S_OK;
    }
    NOT_SIMULATED(put_Uri, LPCWSTR)
    NOT_SIMULATED(put_Method, LPCWSTR)
    NOT_SIMULATED(get_Content, IStream**)
    NOT_SIMULATED(put_Content, IStream*)
    NOT_SIMULATED(get_Headers, ICoreWebView2HttpRequestHeaders**)

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceRequest; }
    std::wstring uri_;
};

// The program's answer to a request, made by Environment::CreateWebResourceResponse. It shares the
// content stream instead of copying it, so the bytes are read only when WebView::body_of asks for
// them. The headers stay one text, as given, because they are only recorded.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
public:
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : content_(Ref<IStream>::share(content)),
          status_(status),
          reason_(std::move(reason)),
          headers_(std::move(headers)) {}
    const std::wstring& headers() const { return headers_; }

    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        if (!content) return E_POINTER;
        *content = nullptr;
        // An answer without content is valid, but hand_out reports E_FAIL for an empty reference,
        // so that case succeeds here with the null set above.
        return content_ ? content_.hand_out(content) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        // The assignment swaps the new reference in and releases the old one afterwards, so
        // putting the same stream again does no harm; a null leaves the response without content.
        content_ = Ref<IStream>::share(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        if (!status) return E_POINTER;
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        status_ = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        if (!reason) return E_POINTER;
        *reason = task_memory_copy(reason_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        reason_ = reason ? reason : L"";
        return S_OK;
    }
    NOT_SIMULATED(get_Headers, ICoreWebView2HttpResponseHeaders**)

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceResponse; }
    Ref<IStream> content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;
};

// The arguments of one request event. WebView::request makes them, raises the event and then looks
// for a response; if no handler has put one, the request counts as not answered. The response is
// kept as the concrete class, with its references counted by hand, since the engine needs its
// headers().
class ResourceRequested final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    ResourceRequested(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        : request_(make<Request>(std::move(uri))), context_(context) {}
    // Borrowed, without a reference of its own: valid while these arguments live and no other
    // response is put. Null when the program did not answer.
    Response* response() const { return response_; }

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return request_.hand_out(request);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        if (!response) return E_POINTER;
        *response = response_;
        // Having no response yet is not an error, so this does not go through hand_out, which
        // would report E_FAIL.
        if (response_) response_->AddRef();
        return S_OK;
    }
    // Only responses of this engine's environment: as the real one, which takes no others.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        if (response_) response_->Release();
        // The cast is not checked at run time. It holds because CreateWebResourceResponse, where
        // the program gets its responses, makes nothing but this class.
        response_ = static_cast<Response*>(response);
        // A null takes back an earlier response and leaves the request unanswered.
        if (response_) response_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        if (!context) return E_POINTER;
        *context = context_;
        return S_OK;
    }
    NOT_SIMULATED(GetDeferral, ICoreWebView2Deferral**)

private:
    // Gives back the reference that put_Response took.
    ~ResourceRequested() override {
        if (response_) response_->Release();
    }
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2WebResourceRequestedEventArgs; }
    Ref<ICoreWebView2WebResourceRequest> request_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
    Response* response_ = nullptr;
};

// The result of one request as the engine got it. The body is also empty when the program answered
// without content, so the status alone tells whether there was an answer.
struct Served {
    int status = 0;  // 0: not answered by the program (the engine would go to the network)
    std::string body;
};

// The view, and the course of a run. Navigate posts a task; navigate then raises the starting
// event, asks the program for the page through request, and raises the completed event. The first
// page that loads with status 200 is played by play_page: its files, its messages, perhaps a
// dialog, then another navigation. The program must have added its handlers, filters and document
// scripts before that task runs. Nothing is locked: the tasks run on the one thread that owns
// post's window.
class WebView final : public Object<ICoreWebView2_2> {
public:
    // The view keeps its environment alive. The environment holds nothing in return, so the
    // references form no circle.
    explicit WebView(ICoreWebView2Environment* environment)
        : environment_(Ref<ICoreWebView2Environment>::share(environment)), settings_(make<Settings>()) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        return settings_.hand_out(settings);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        if (!uri) return E_POINTER;
        *uri = task_memory_copy(source_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (!uri) return E_INVALIDARG;
        // The program may let go of the view before the task runs; this reference, released at the
        // task's end, keeps it until then.
        AddRef();
        // The address is copied, as the caller's text need not outlive the call.
        post([this, target = std::wstring(uri)] {
            navigate(target);
            Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return starting_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        return starting_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return completed_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
        return completed_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        return messages_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        return messages_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        return dialogs_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override {
        return dialogs_.remove(token);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        if (!uri) return E_INVALIDARG;
        // The context is recorded but not kept: filtered() matches by address alone, so a filter
        // for one kind of resource lets the other kinds through as well.
        Record("filter").text("uri", std::wstring_view(uri)).number("context", context).write();
        filters_.emplace_back(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        return resources_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
        return resources_.remove(token);
    }
    // The script is recorded and kept but not run; bridge_key later searches the kept ones for the
    // key.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        if (!script) return E_INVALIDARG;
        Record("document script").text("text", std::wstring_view(script)).write();
        document_scripts_.emplace_back(script);
        // The size is taken after the script was added, so the first gets "script-1". Scripts are
        // not removed again, so no id comes twice.
        complete_later(handler, L"script-" + std::to_wstring(document_scripts_.size()));
        return S_OK;
    }
    // Records the script without running it. The handler gets the JSON text null, which is what
    // WebView2 reports for a script that yields no value, so a caller that waits for completion
    // goes on.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        if (!script) return E_INVALIDARG;
        Record("script").text("text", std::wstring_view(script)).write();
        complete_later(handler, L"null");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override {
        return environment_.hand_out(environment);
    }
    NOT_SIMULATED(NavigateToString, LPCWSTR)
    NOT_SIMULATED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_ContentLoading, EventRegistrationToken)
    NOT_SIMULATED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_SourceChanged, EventRegistrationToken)
    NOT_SIMULATED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_HistoryChanged, EventRegistrationToken)
    NOT_SIMULATED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_FrameNavigationStarting, EventRegistrationToken)
    NOT_SIMULATED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_FrameNavigationCompleted, EventRegistrationToken)
    NOT_SIMULATED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_PermissionRequested, EventRegistrationToken)
    NOT_SIMULATED(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_ProcessFailed, EventRegistrationToken)
    NOT_SIMULATED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
    NOT_SIMULATED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                  ICoreWebView2CapturePreviewCompletedHandler*)
    NOT_SIMULATED(Reload)
    NOT_SIMULATED(PostWebMessageAsJson, LPCWSTR)
    NOT_SIMULATED(PostWebMessageAsString, LPCWSTR)
    NOT_SIMULATED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                  ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
    NOT_SIMULATED(get_BrowserProcessId, UINT32*)
    NOT_SIMULATED(get_CanGoBack, BOOL*)
    NOT_SIMULATED(get_CanGoForward, BOOL*)
    NOT_SIMULATED(GoBack)
    NOT_SIMULATED(GoForward)
    NOT_SIMULATED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
    NOT_SIMULATED(Stop)
    NOT_SIMULATED(add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_NewWindowRequested, EventRegistrationToken)
    NOT_SIMULATED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_DocumentTitleChanged, EventRegistrationToken)
    NOT_SIMULATED(get_DocumentTitle, LPWSTR*)
    NOT_SIMULATED(AddHostObjectToScript, LPCWSTR, VARIANT*)
    NOT_SIMULATED(RemoveHostObjectFromScript, LPCWSTR)
    NOT_SIMULATED(OpenDevToolsWindow)
    NOT_SIMULATED(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                  EventRegistrationToken*)
    NOT_SIMULATED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
    NOT_SIMULATED(get_ContainsFullScreenElement, BOOL*)
    NOT_SIMULATED(RemoveWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
    NOT_SIMULATED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_WindowCloseRequested, EventRegistrationToken)
    NOT_SIMULATED(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*,
                  EventRegistrationToken*)
    NOT_SIMULATED(remove_WebResourceResponseReceived, EventRegistrationToken)
    NOT_SIMULATED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
    NOT_SIMULATED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_DOMContentLoaded, EventRegistrationToken)
    NOT_SIMULATED(get_CookieManager, ICoreWebView2CookieManager**)

private:
    // ICoreWebView2_2 derives from ICoreWebView2, so the one pointer QueryInterface hands out
    // serves for both.
    bool implements(REFIID iid) const override { return one_of(iid, {&IID_ICoreWebView2, &IID_ICoreWebView2_2}); }

    template <class Handler>
    void complete_later(Handler* handler, std::wstring result) {
        // The handler is optional: a caller that gives none just hears nothing of the completion.
        if (!handler) return;
        // The task holds its own reference to the handler and its own copy of the text, both of
        // which must last until the loop runs it.
        post([handler = Ref<Handler>::share(handler), result] { handler->Invoke(S_OK, result.c_str()); });
    }

    // One navigation from start to end, run from a posted task. Handlers are called directly, so
    // each step sees what they did in the step before.
    void navigate(const std::wstring& uri) {
        const UINT64 id = ++navigations_;
        auto starting = make<NavigationStarting>(uri, id);
        starting_.raise(static_cast<ICoreWebView2*>(this), starting.get());
        const bool allowed = !starting->cancelled();
        // Written for refused navigations too, so the record tells the attempts the program
        // blocked from those it let through.
        Record("navigation").text("uri", uri).flag("allowed", allowed).write();
        // A refused navigation still ends in a completed event, but the page is not requested and
        // source_ keeps naming the page before it.
        if (!allowed) {
            auto completed = make<NavigationCompleted>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
            completed_.raise(static_cast<ICoreWebView2*>(this), completed.get());
            return;
        }
        // Set before the request and the completed event, so a handler that calls get_Source, and
        // each message posted later, gets the new address.
        source_ = uri;
        const Served page = request(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        // Success takes exactly 200; no answer (0) and an error such as 404 both count as failure.
        // The error status is UNKNOWN in each case, so IsSuccess is the value that tells them
        // apart.
        auto completed = make<NavigationCompleted>(page.status == 200, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id);
        completed_.raise(static_cast<ICoreWebView2*>(this), completed.get());
        if (page.status != 200 || played_) return;
        // Set before playing, because a handler may run a message loop of its own, and a
        // navigation handled there must not start the play a second time. Later pages are loaded
        // but not played.
        played_ = true;
        play_page(uri, page.body);
    }

    // What loading the page and its bridge would do, then a try to leave the page.
    void play_page(const std::wstring& uri, const std::string& html) {
        // Everything up to and including the last slash: ui/index.html gives ui/, to which the
        // names found in the page are added.
        const std::wstring folder = uri.substr(0, uri.rfind(L'/') + 1);
        // Finds double-quoted src and href values. Colons are excluded, so a value with a scheme,
        // such as a data: one, is passed over and what remains is a name to put after the folder.
        // The raw string needs its own delimiter because the pattern itself contains a parenthesis
        // followed by a quote.
        static const std::regex named(R"re((?:src|href)="([^":]+)")re");
        for (auto match = std::sregex_iterator(html.begin(), html.end(), named); match != std::sregex_iterator();
             ++match) {
            const std::string name = (*match)[1];
            // Only the .css ending is told apart; everything else named, whatever its type, is
            // asked for as a script. Each request is recorded, with or without an answer.
            request(folder + wide(name), name.ends_with(".css") ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET
                                                                : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT);
        }
        request(folder + L"favicon.ico", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);  // as a browser asks

        const std::string key = bridge_key();
        std::string other_key = key;
        // A key of the same length that surely differs: the last character becomes 0, or 1 if it
        // was 0, so ab0 gives ab1 and abc gives ab0. With no key found, both stay empty, as back()
        // needs at least one character.
        if (!other_key.empty()) other_key.back() = other_key.back() == '0' ? '1' : '0';
        // The ready message comes first, with the key. The same command then follows three times:
        // without a key (id 1), with the wrong key (id 2) and with the right one (id 3). The ids
        // let an answer be matched to the call that caused it.
        post_message(R"({"key":")" + key + R"(","ready":true})");
        post_message(R"({"id":1,"cmd":"get_settings","args":{}})");
        post_message(R"({"key":")" + other_key + R"(","id":2,"cmd":"get_settings","args":{}})");
        post_message(R"({"key":")" + key + R"(","id":3,"cmd":"get_settings","args":{}})");
        open_dialog(uri);

        // Holds the view for the posted task, as in Navigate.
        AddRef();
        // Posted, not called, so that this page's navigation has ended and tasks queued before
        // this one have run. The outcome shows as the allowed flag of its navigation record; even
        // if allowed, the page is not played, as played_ is already set.
        post([this] {
            navigate(L"https://example.com/");
            Release();
        });
    }

    // ZEZO_SIMULATED_WEBVIEW2_DIALOG: the page opens a script dialog of that kind
    // ("alert", "confirm", "prompt", "beforeunload"). With the engine's own dialogs
    // on, the engine shows it and the program hears nothing, as the real one does.
    void open_dialog(const std::wstring& uri) {
        const wchar_t* wanted = _wgetenv(L"ZEZO_SIMULATED_WEBVIEW2_DIALOG");
        if (!wanted || !*wanted) return;
        // Each kind with the message the page would show; beforeunload has none of its own.
        static const std::map<std::wstring, std::pair<COREWEBVIEW2_SCRIPT_DIALOG_KIND, std::wstring>> kinds{
            {L"alert", {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, L"Saved."}},
            {L"confirm", {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, L"Discard?"}},
            {L"prompt", {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, L"Name?"}},
            {L"beforeunload", {COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, L""}},
        };
        const auto kind = kinds.find(wanted);
        // An unknown name opens no dialog and writes no record.
        if (kind == kinds.end()) return;
        BOOL engine_shows = TRUE;
        settings_->get_AreDefaultScriptDialogsEnabled(&engine_shows);
        // Written before the program is told, so it precedes the answer's record, and also written
        // when the engine shows the dialog itself, in which case no answer follows.
        Record("dialog")
            .text("kind", kind->first)
            .text("message", kind->second.second)
            .flag("byEngine", engine_shows)
            .write();
        if (engine_shows) return;
        // The default text goes with every kind, not just the prompt.
        auto dialog = make<ScriptDialog>(uri, kind->second.first, kind->second.second, L"Layer 1");
        dialogs_.raise(static_cast<ICoreWebView2*>(this), dialog.get());
        // Without a deferral the answer is complete once the handlers have returned. With one,
        // Complete records it, perhaps much later, and the dialog's extra reference keeps it alive
        // meanwhile.
        if (!dialog->deferred()) dialog->record_answer();
    }

    // The run's key, as the bridge's document script is given it: ...)("key", "name");
    std::string bridge_key() const {
        // Looks for the last )(" in each script, as the call stands at its end and the code before
        // it may contain the same characters. If that is at 10, the key begins at 13; with the
        // next quote at 15, its length is 15 - 10 - 3 = 2. The first script with such a call
        // decides; with none, the key is empty.
        for (const auto& script : document_scripts_) {
            const auto call = script.rfind(L")(\"");
            if (call == std::wstring::npos) continue;
            const auto end = script.find(L'"', call + 3);
            if (end != std::wstring::npos) return utf8(script.substr(call + 3, end - call - 3));
        }
        return {};
    }

    // Records the message, then raises it at once, so all that the handlers do directly is done
    // before the next message goes out.
    void post_message(const std::string& text) {
        Record("message").text("text", text).write();
        auto message = make<WebMessage>(source_, wide(text));
        messages_.raise(static_cast<ICoreWebView2*>(this), message.get());
    }

    bool filtered(const std::wstring& uri) const {
        for (const auto& filter : filters_) {
            if (!filter.empty() && filter.back() == L'*' ? uri.starts_with(filter.substr(0, filter.size() - 1))
                                                         : uri == filter)
                return true;
        }
        return false;
    }

    // Asks the program for one address and returns its answer. The status stays 0 when no filter
    // matches or no handler puts a response; the request is recorded in those cases too.
    Served request(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
        Served served;
        Record record("request");
        record.text("uri", uri);
        if (filtered(uri)) {
            auto args = make<ResourceRequested>(uri, context);
            // The response must be there when this returns: the arguments' GetDeferral is not
            // simulated, so a handler cannot answer later.
            resources_.raise(static_cast<ICoreWebView2*>(this), args.get());
            if (Response* response = args->response()) {
                response->get_StatusCode(&served.status);
                served.body = body_of(*response);
                record.text("headers", response->headers());
            }
        }
        record.number("status", served.status).bytes("body", served.body).write();
        return served;
    }

    // Reads from the stream's current position to its end, without seeking back, so the program
    // has to hand over a stream that stands at its start, and the bytes are used up afterwards.
    static std::string body_of(Response& response) {
        IStream* raw = nullptr;
        if (FAILED(response.get_Content(&raw)) || !raw) return {};
        // get_Content has already added a reference for the caller, so it is adopted; share would
        // add one that nobody releases.
        const auto content = Ref<IStream>::adopt(raw);
        std::string body;
        char chunk[65536];
        ULONG read = 0;
        while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) body.append(chunk, read);
        return body;
    }

    Ref<ICoreWebView2Environment> environment_;
    Ref<ICoreWebView2Settings> settings_;
    std::wstring source_;
    Handlers<ICoreWebView2NavigationStartingEventHandler> starting_;
    Handlers<ICoreWebView2NavigationCompletedEventHandler> completed_;
    Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> resources_;
    Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> dialogs_;
    std::vector<std::wstring> filters_;
    std::vector<std::wstring> document_scripts_;
    UINT64 navigations_ = 0;
    // Whether play_page has had its turn; never reset, so one view plays one page.
    bool played_ = false;
};

// Owns the view and stands between it and the parent window. Nothing is drawn: visibility and
// bounds are merely held so that the program reads back what it put.
class Controller final : public Object<ICoreWebView2Controller> {
public:
    Controller(HWND parent, ICoreWebView2Environment* environment)
        : parent_(parent), view_(make<WebView>(environment)) {}

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        if (!visible) return E_POINTER;
        *visible = visible_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        visible_ = visible;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        if (!bounds) return E_POINTER;
        *bounds = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        bounds_ = bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
    // Only recorded. The view is not released or stopped here; it lives until the last reference
    // to it goes, and tasks already posted still run.
    HRESULT STDMETHODCALLTYPE Close() override {
        Record("controller closed").write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override { return view_.hand_out(view); }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        if (!parent) return E_POINTER;
        *parent = parent_;
        return S_OK;
    }
    NOT_SIMULATED(get_ZoomFactor, double*)
    NOT_SIMULATED(put_ZoomFactor, double)
    NOT_SIMULATED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_ZoomFactorChanged, EventRegistrationToken)
    NOT_SIMULATED(SetBoundsAndZoomFactor, RECT, double)
    NOT_SIMULATED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_MoveFocusRequested, EventRegistrationToken)
    NOT_SIMULATED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_GotFocus, EventRegistrationToken)
    NOT_SIMULATED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_LostFocus, EventRegistrationToken)
    NOT_SIMULATED(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*)
    NOT_SIMULATED(remove_AcceleratorKeyPressed, EventRegistrationToken)
    NOT_SIMULATED(put_ParentWindow, HWND)
    NOT_SIMULATED(NotifyParentWindowPositionChanged)

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2Controller; }
    HWND parent_;
    Ref<WebView> view_;
    BOOL visible_ = FALSE;
    RECT bounds_{};
};

// Makes controllers and responses. It holds no state of its own; views share it for
// get_Environment.
class Environment final : public Object<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        if (!handler) return E_POINTER;
        const bool fails = failure() == L"controller";
        Record("controller").flag("created", !fails).write();
        auto done = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
        // The method itself still succeeds; the failure arrives through the callback with a null
        // controller, so the caller has to check the callback's result.
        if (fails) {
            post([done] { done->Invoke(E_ABORT, nullptr); });
        } else {
            auto controller = make<Controller>(parent, this);
            // The task's reference keeps the controller alive up to the callback. A handler that
            // wants to keep it must add its own, or the controller goes when the task is freed.
            post([done, controller] { done->Invoke(S_OK, controller.get()); });
        }
        return S_OK;
    }
    // The new response starts with one reference, which becomes the caller's. Null reason and
    // header texts are turned into empty ones, since a std::wstring cannot be made from a null
    // pointer.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        if (!response) return E_POINTER;
        *response = new Response(content, status, reason ? reason : L"", headers ? headers : L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        if (!version) return E_POINTER;
        *version = task_memory_copy(L"0.0.0.0 simulated");
        return S_OK;
    }
    NOT_SIMULATED(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                  EventRegistrationToken*)
    NOT_SIMULATED(remove_NewBrowserVersionAvailable, EventRegistrationToken)

private:
    bool implements(REFIID iid) const override { return iid == IID_ICoreWebView2Environment; }
};

}  // namespace
}  // namespace simulated_webview2

using namespace simulated_webview2;

// Tells whether a runtime is installed. In "runtime" mode the version is set to null and the
// result is the file-not-found error; otherwise the caller gets a text to free with CoTaskMemFree.
// The folder argument is ignored. C linkage keeps C++ name mangling off the exported name.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    if (!version) return E_POINTER;
    const bool installed = failure() != L"runtime";
    Record("version asked").flag("installed", installed).write();
    *version = installed ? task_memory_copy(L"0.0.0.0 simulated") : nullptr;
    return installed ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The start of a run: records the folders, then fails or posts the new environment to the handler.
// The callback comes from the thread's message loop, so a caller that does not run one waits in
// vain.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    // The variable, when set, is the folder the runtime uses, whatever the argument says.
    const wchar_t* variable = _wgetenv(L"WEBVIEW2_USER_DATA_FOLDER");
    const std::wstring mode = failure();
    // Written before the mode is looked at, so a creation that fails also shows which folders it
    // was given. Null and unset both appear as an empty text.
    Record("environment")
        .text("userDataFolder", std::wstring_view(user_data_folder ? user_data_folder : L""))
        .text("WEBVIEW2_USER_DATA_FOLDER", std::wstring_view(variable ? variable : L""))
        .write();
    // Refused at once: the handler is never called, and the return value is all the caller learns.
    if (mode == L"environment") return E_UNEXPECTED;
    auto done = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    // The call itself succeeds and the error comes later, with no environment. Modes that concern
    // other calls, such as "controller", take the other branch, so the environment is made and the
    // failure comes at its own step.
    if (mode == L"environment-callback") {
        post([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr); });
    } else {
        auto environment = make<Environment>();
        post([done, environment] { done->Invoke(S_OK, environment.get()); });
    }
    return S_OK;
}
