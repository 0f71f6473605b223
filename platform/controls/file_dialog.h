#pragma once
// Open and save file dialogs. Where the desktop's file chooser (zenity) is on PATH and the
// display is X11 it is run by argv, never through a shell, while the caller's windows keep
// painting; otherwise, or when the environment variable QHD_FILE_DIALOG or the setting
// "FileDialog" says "drawn", our own drawn dialog opens (on the headless display too, where
// input is injected). Tests install a ScriptedFileDialogs, which answers from its script
// and records each request.
//
// A dialog opens in the folder the last dialog of its kind was confirmed in (the setting
// "LastFolder<kind>"), else in the user's documents folder, else in the home folder.
//
// The save dialog asks before an existing file is replaced; a "No" counts as cancelled.

#include "platform/draw/geometry.h"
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
    // Further extensions the same filter lists (".txt" beside ".crv"); a chosen name still gets
    // `extension` unless keepChosenExtension is set.
    std::vector<std::string> moreExtensions;
    // Dialogs of one kind share their last folder; an empty kind shares "LastFolder".
    std::string folderKind;
    // The path exactly as chosen: the extension only filters what the dialog lists.
    bool keepChosenExtension = false;
};

// Whether the request's filter lists a file of that name: it ends in one of its extensions
// (compared case-sensitively), or the filter has none.
bool FilterLists(const FileDialogRequest& request, const std::string& name);

// The path with the extension: any other extension (compared case-sensitively) is replaced.
std::string WithExtension(const std::string& path, const std::string& extension);

// The chosen path, with the request's extension, or nothing when the user cancelled. The
// overwrite question of a save is asked for the path as it is returned.
std::optional<std::string> RunFileDialog(const FileDialogRequest& request);

enum class FileDialogBackend { Desktop, Drawn };
// Which dialog RunFileDialog shows now (a script aside).
FileDialogBackend ChooseFileDialogBackend();
// The folder a dialog of that kind opens in.
std::string FileDialogStartFolder(const std::string& folderKind);

// ---- the drawn dialog ----

inline constexpr char kFileDialogClassName[] = "QHD_FILEDIALOG";

// Runs the drawn dialog modally on the calling thread, starting in folder. The result has
// the request's extension; a save has already asked about replacing an existing file.
std::optional<std::string> RunDrawnFileDialog(const FileDialogRequest& request, const std::string& folder);

struct FileDialogEntry {
    std::string name;
    bool folder = false;
};

// What a test reads of an open drawn dialog; rectangles in the dialog's client pixels.
struct FileDialogState {
    std::string folder;
    std::vector<FileDialogEntry> entries; // folders first, then files, each sorted
    int32_t selected = -1;
    int32_t firstVisible = 0;
    std::u16string name; // the file-name field
    int32_t filter = 0;  // 0 the request's filter, 1 all files
    bool confirming = false;
    std::string message; // an error or the overwrite question, "" for none
    Rect list;           // the rows, without the scroll bar
    int32_t rowHeight = 0;
    Rect up, filterChoice, ok, cancel;
    Hwnd nameField = 0;
};
bool GetFileDialogState(Hwnd hwnd, FileDialogState* out);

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
