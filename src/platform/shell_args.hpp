// platform/shell_args.hpp — the argument records of the shell's own services ("shell:…" calls), read
// with the strict record reader, and the pieces of them that need no GTK (file-name patterns, dialog kind).
#pragma once
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/json/record_value.hpp"
#include "core/result.hpp"

namespace qv::platform::shell_args {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any file

    static constexpr std::string_view json_name = "FileFilter";
    static constexpr auto json_fields() {
        return std::tuple{json::required("name", &FileFilter::name),
                          json::required("extensions", &FileFilter::extensions)};
    }
};

// One record serves every dialog; each service reads the fields it uses and checks `message` itself.
struct DialogArgs {
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::optional<std::string> kind;  // "info" (default), "warning" or "error"
    std::optional<std::string> default_path;
    std::optional<std::vector<FileFilter>> filters;
    std::optional<std::string> ok_label;  // confirm: the words on its OK button ("OK" when none)

    static constexpr std::string_view json_name = "DialogOptions";
    static constexpr auto json_fields() {
        using D = DialogArgs;
        return std::tuple{json::optional("title", &D::title),     json::optional("message", &D::message),
                          json::optional("kind", &D::kind),       json::optional("defaultPath", &D::default_path),
                          json::optional("filters", &D::filters), json::optional("okLabel", &D::ok_label)};
    }
};

struct UrlArgs {
    std::string url;
    static constexpr std::string_view json_name = "OpenUrlArgs";
    static constexpr auto json_fields() { return std::tuple{json::required("url", &UrlArgs::url)}; }
};

struct PathArgs {
    std::string path;
    static constexpr std::string_view json_name = "RevealArgs";
    static constexpr auto json_fields() { return std::tuple{json::required("path", &PathArgs::path)}; }
};

struct ListenCloseArgs {
    bool listening = false;
    static constexpr std::string_view json_name = "ListenCloseArgs";
    static constexpr auto json_fields() { return std::tuple{json::required("listening", &ListenCloseArgs::listening)}; }
};

// "invalid args for command `<command>`: <detail>".
std::string invalid_args(std::string_view command, std::string_view detail);

// Reads the call's arguments into T; a call that carried raw bytes instead of an object is refused.
template <class T>
Result<T> read(std::string_view command, const std::optional<boost::json::value>& args) {
    if (!args) return fail(invalid_args(command, "the call carried bytes instead of an argument object"));
    json::ValueReader reader;
    T value{};
    if (!json::read_value(reader, *args, value)) return fail(invalid_args(command, reader.error()));
    return value;
}

// The record with its paths (a dialog's `defaultPath`, the item to reveal) turned from the page's carried
// form (core/fs/path_text.hpp) into their bytes; a text that is not a carried path is refused. Records
// without a path come back as they are.
Result<DialogArgs> take_path_bytes(std::string_view command, DialogArgs args);
Result<PathArgs> take_path_bytes(std::string_view command, PathArgs args);
template <class T>
Result<T> take_path_bytes(std::string_view, T args) {
    return args;
}

// Glob patterns matching the filter's extensions in any letter case ("csv" gives "*.[cC][sS][vV]").
std::vector<std::string> filter_patterns(const FileFilter& filter);

// The folder a folder dialog opens in: `defaultPath` when it is an absolute path, else none (the
// dialog's own choice).
std::optional<std::string> start_folder(const std::optional<std::string>& default_path);

// The folder a save dialog opens in: the folder of `defaultPath` when that is an absolute path; else the
// folder of the last file chosen in a save dialog while the program runs, when it is still a folder;
// else the home folder. Never the program's working folder, which the dialog would take by itself.
std::string save_start_folder(const std::optional<std::string>& default_path,
                              const std::optional<std::string>& last_saved_in, const std::string& home);

// A button's label shown as it is written: GTK reads "_" as the mark of the access key.
std::string plain_button_label(std::string_view label);

enum class MessageKind { Info, Warning, Error };
MessageKind message_kind(const std::optional<std::string>& kind);

}  // namespace qv::platform::shell_args
