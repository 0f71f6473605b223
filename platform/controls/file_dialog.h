#pragma once
// Open and save file dialogs. Where a desktop file chooser (zenity) is installed it is run
// by argv, never through a shell; without one (the headless display) the dialog answers
// "cancelled" and says so on stderr. Tests install a ScriptedFileDialogs, which answers
// from its script and records each request.
//
// The save dialog asks before an existing file is replaced; a "No" counts as cancelled.

#include "platform/window/types.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct FileDialogRequest {
    Hwnd owner = 0;
    bool save = false;
    std::string title;
    // One filter: its description ("Setup Files (*.vxm)") and its extension (".vxm").
    std::string filterName;
    std::string extension;
};

// The path with the extension: any other extension (compared case-sensitively) is replaced.
std::string WithExtension(const std::string& path, const std::string& extension);

// The chosen path, with the request's extension, or nothing when the user cancelled. The
// overwrite question of a save is asked for the path as it is returned.
std::optional<std::string> RunFileDialog(const FileDialogRequest& request);

class ScriptedFileDialogs {
public:
    struct Answer {
        std::optional<std::string> path; // nothing: cancel
        bool overwrite = true;           // the answer to the overwrite question
    };
    ScriptedFileDialogs();
    ~ScriptedFileDialogs();
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    void Push(Answer answer);
    std::vector<FileDialogRequest> Requests() const;
    // The paths the overwrite question was asked for.
    std::vector<std::string> OverwriteQuestions() const;

    std::optional<std::string> Run(const FileDialogRequest& request);

private:
    mutable std::mutex lock_;
    std::deque<Answer> script_;
    std::vector<FileDialogRequest> requests_;
    std::vector<std::string> asked_;
};

} // namespace plat
