// The desktop host: one native window showing the built-in page, the command bridge
// between the page and the backend, downloads and dialogs. This header is all the
// rest of the program sees of it; each platform implements it in one file
// (gtk_host.cpp on Linux), so no toolkit type appears outside that file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova::host {

// The host could not be built or started (no display, a failed initialisation), or it
// could not resolve a path it was asked for. what() is the host's own description.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;  // initial inner size, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

// The static configuration the host is built from.
struct AppConfig {
    std::string name;
    std::string version;
    // One line about the application, shown in its About dialog.
    std::string description;
    // Reverse-domain identifier; names the per-user application data directory, the
    // application on the session bus (one running instance per identifier), its icon and
    // its desktop entry.
    std::string identifier;
    // Entry document of the built-in page files.
    std::string entry;
    // Sent as Content-Security-Policy with every response of the page's origin.
    std::string content_security_policy;
    WindowConfig window;
};

struct HostOptions {
    // Lets a WebDriver session drive the window, which is then never handed over to a
    // running instance. Off for every normal start.
    bool automation = false;
};

// Answers one message of the page's bridge: the message's text in, the answer's text
// out. Called on the window's thread, one message at a time. The host wipes its own
// copy of the message once answered (it may carry the master password).
using MessageHandler = std::function<std::string(std::string_view message)>;

class Host;
// The one-time set-up step: called once, after the window exists and before the first
// command is handled. It may throw; the exception leaves Host::run.
using SetupStep = std::function<void(Host&)>;

class Host {
public:
    virtual ~Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The per-user application data directory for the configured identifier; not
    // created. Throws HostError when it cannot be determined.
    virtual std::filesystem::path app_data_dir() const = 0;

    // Registers the application under the configured identifier. When another process
    // already runs it, asks that one to raise and focus its window and returns at once,
    // without creating a window or calling `setup`. Otherwise creates the window (which
    // begins loading the entry document), runs `setup`, then runs the event loop, handing
    // every bridge message to `messages` on this thread one at a time, until the window is
    // closed. Throws HostError when the window cannot be created; exceptions from `setup`
    // propagate after the window is torn down. No exception ever passes through the
    // toolkit: every callback the toolkit makes catches what it raises.
    virtual void run(const SetupStep& setup, const MessageHandler& messages) = 0;

protected:
    Host() = default;
};

// Builds the platform's host. Throws HostError when the platform cannot be initialised
// (for example, no display).
std::unique_ptr<Host> create_host(const AppConfig& config, const HostOptions& options);

// Shows `text`, the description of a failure that stops the application, in a modal
// error dialog, and returns when it is dismissed. Shows nothing when no display can be
// opened. Never throws. For tests, KESTROVA_ERROR_DIALOG_TIMEOUT_MS=N in the environment
// dismisses the dialog by itself after N milliseconds.
void show_fatal_error(const AppConfig& config, const std::string& text) noexcept;

}  // namespace kestrova::host
