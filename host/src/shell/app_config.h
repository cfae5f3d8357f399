#pragma once
// The application's fixed configuration, decided at build time.

#include <string>

namespace zezo::shell {

struct WindowConfig {
    std::string label;
    std::string title;
    int width;  // logical pixels
    int height;
    int min_width;
    int min_height;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // also names the web view's data folder
    WindowConfig window;
    std::string page_entry;  // a file of page_files()
};

}  // namespace zezo::shell
