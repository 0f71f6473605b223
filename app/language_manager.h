#pragma once
// LanguageManager: the label and message tables every shown text is looked up in, the
// installed language packs, the Language menu and the stored choice (settings value
// "Language"). One instance exists for the process: start-up creates it before the
// application object and deletes it after; everything else reaches it through Instance().
// Without an instance, BuiltInLabelText / BuiltInMessageText give the built-in English texts.
//
// Packs come from the program folder: "Lang/*.dat" (a pack whose first entry is the language
// document), else "Language/*.xml". The tables are read-only once the constructor returns,
// so any thread may read texts.

#include "platform/controls/popup_menu.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class Quenta2App;

inline constexpr uint32_t kLanguageCommandFirst = 0x8600;
inline constexpr uint32_t kLanguageCommandLast = 0x86FF;

struct LanguageEntry {
    int32_t id = -1;
    std::u16string text; // at most 1023 characters
};

struct LanguageInfo {
    // Lang folder: the entry name inside the pack; Language folder: the file's full path.
    std::u16string file;
    std::u16string name; // menu text, at most 259 characters
    std::u16string code; // language code, at most 4 characters
    int32_t id = -1;
    int32_t version[4] = {};
    // A pack is offered only when the fourth version number, unsigned, is above 65.
    bool Eligible() const { return static_cast<uint32_t>(version[3]) > 65; }
};

class LanguageManager {
public:
    // Scans the packs of programFolder (empty: the running program's folder), chooses and
    // loads a language or the built-in tables, sorts both tables and sets *ok to 1.
    explicit LanguageManager(int* ok, const std::u16string& programFolder = {});
    ~LanguageManager();
    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    // The process-wide instance, or null.
    static LanguageManager* Instance();

    // The application through which the two language messages are shown (null: none shown).
    void SetApplication(Quenta2App* application) { application_ = application; }
    Quenta2App* GetApplication() const { return application_; }

    // The text of an id; " " when the table lacks it. Valid for the manager's life.
    const char16_t* LabelText(int32_t id) const;
    const char16_t* MessageText(int32_t id) const;

    // The code of the first listed language with that id (id 0 or below: the current one);
    // "en" when none is listed.
    std::u16string GetLanguageCode(int32_t id) const;

    // Appends the Language submenu (one checked-when-current item per listed language,
    // command 0x8600 + id) to menu; nothing when no language is listed.
    void AppendLanguageMenu(plat::Menu& menu) const;

    // A Language menu command: the same language shows message 0; another stores its id and
    // shows message 1 (the texts change at the next start). Returns 0.
    int SelectLanguage(uint32_t command);

    int32_t CurrentLanguage() const { return currentId_; }
    const std::vector<LanguageInfo>& Languages() const { return languages_; }
    size_t LabelCount() const { return labels_.size(); }
    size_t MessageCount() const { return messages_.size(); }

    // Sorts by ascending id (ids compared unsigned; equal ids keep their order).
    static void SortById(std::vector<LanguageEntry>& table);
    // Binary search with signed comparisons; the index or -1.
    static int FindById(const std::vector<LanguageEntry>& table, int32_t id);

private:
    bool ScanLanguages();
    // 0 on success, else 1 (unknown id or nothing read), 3 (empty file), 4 (short read) or
    // 5 (the pack's entry name is not a plain file name).
    int LoadLanguage(int32_t id, bool fromLang);
    void LoadBuiltInTexts();

    std::vector<LanguageEntry> messages_;
    std::vector<LanguageEntry> labels_;
    std::vector<LanguageInfo> languages_;
    Quenta2App* application_ = nullptr;
    int32_t currentId_ = -1;
    std::u16string folder_;
};

// The built-in English texts (" " for an id they lack), their character references
// ("&#45;&#62;", "&#13;") decoded as a language pack's XML decodes them.
const char16_t* BuiltInLabelText(int32_t id);
const char16_t* BuiltInMessageText(int32_t id);

// Decimal and hexadecimal character references replaced by their characters; a malformed
// one stays as written.
std::u16string DecodeCharacterReferences(std::u16string_view text);

// Whether a name taken from a pack may name a file in the Lang folder: a plain file name,
// no folder separators, not "." or "..", no ".." inside, no control characters.
bool IsPlainFileName(const std::u16string& name);

} // namespace app
