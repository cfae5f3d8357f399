// The floor for start-up and memory: one wxWebView window of the program's size,
// showing a one-line page, with nothing else of ours in the process.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/webview.h>

namespace {

class BareApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare web view");
        auto* view = wxWebView::New(frame, wxID_ANY, "data:text/html,<!doctype html><title>bare</title><p>bare");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(frame->FromDIP(wxSize(1100, 700)));
        frame->Centre();
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
