/*
 * Supplies the program's labels and messages by numeric id, in the language the user chose or from
 * built-in tables. The constructor does the work in a fixed order: it lists the language files,
 * picks one by the saved setting, loads its texts and sorts both tables, because the lookups are
 * binary searches. Packs in the Lang folder take precedence over plain XML files in the Language
 * folder, and the built-in texts step in when neither yields a usable language. Choosing a
 * language from the menu saves the setting but does not reload the texts; the setting is read when
 * a manager is constructed.
 */
#include "app/language_manager.h"

#include "app/built_in_texts.h"
#include "app/quenta2_app.h"
#include "base/pack.h"
#include "base/scramble.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "base/utilities.h"
#include "base/xmldocument.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

namespace app {

namespace {

// Points to the manager built last and does not own it. The constructor sets it and the destructor
// clears it.
std::atomic<LanguageManager*> g_instance{nullptr};

// Returned for an unknown id, so callers get a printable string and never a null pointer.
constexpr char16_t kBlank[] = u" ";
constexpr int32_t kTextChars = 1024; // 1023 characters and the terminator

// A built-in table as users read it: character references decoded, in ascending id order.
std::vector<LanguageEntry> DecodedTable(const BuiltInText* table, size_t count) {
    std::vector<LanguageEntry> out;
    out.reserve(count);
    // The order is kept and nothing is sorted here, so the built-in tables must already be in
    // ascending id order for FindBuiltIn to work.
    for (size_t i = 0; i < count; ++i)
        out.push_back({table[i].id, DecodeCharacterReferences(table[i].text)});
    return out;
}

const std::vector<LanguageEntry>& DecodedLabels() {
    // Decoded once, on first use, and kept until the program ends, so the text pointers
    // FindBuiltIn hands out stay valid.
    static const std::vector<LanguageEntry> table = DecodedTable(kBuiltInLabels, kBuiltInLabelCount);
    return table;
}

const std::vector<LanguageEntry>& DecodedMessages() {
    static const std::vector<LanguageEntry> table = DecodedTable(kBuiltInMessages, kBuiltInMessageCount);
    return table;
}

const char16_t* FindBuiltIn(const std::vector<LanguageEntry>& table, int32_t id) {
    // lower_bound stops at the first id that is not smaller, which may be a different one: with
    // ids 3 and 7, looking for 5 stops at 7. Hence the comparison before the text is used.
    const auto it = std::lower_bound(table.begin(), table.end(), id,
                                     [](const LanguageEntry& t, int32_t v) { return t.id < v; });
    return it != table.end() && it->id == id ? it->text.c_str() : kBlank;
}

std::u16string AttributeText(const XmlAttributes& map, const char16_t* name, int32_t length) {
    std::u16string buffer(static_cast<size_t>(length), u'\0');
    XmlDocument::GetAttributeText(map, name, buffer.data(), length);
    // Cuts the string at the first terminator. Without it the zero padding would count as text,
    // and a six-letter name would have a length of 260.
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return buffer;
}

// Reads the root's attributes into info; false when the document has no Language root.
bool ReadLanguageInfo(const uint8_t* data, int32_t size, LanguageInfo* info) {
    XmlDocument doc(data, size);
    if (doc.Load() != 1)
        return false;
    XmlNode root;
    if (doc.SelectSingleNode(XmlNode(), u"Language", &root) != kXmlOk)
        return false;
    const XmlAttributes map = XmlDocument::GetAttributes(root);
    info->id = XmlDocument::GetAttributeInt(map, u"ID", -1);
    info->name = AttributeText(map, u"Name", 260);
    info->code = AttributeText(map, u"Code", 5);
    XmlDocument::GetAttributeParts(map, u"Version", info->version);
    return true;
}

// Fills table from the elements section/element under the root; false when there are none.
bool ReadTable(const XmlDocument& doc, const XmlNode& root, const char16_t* section, const char16_t* element,
               std::vector<LanguageEntry>* table) {
    // The table is cleared only once elements have been found, so a false result leaves the
    // caller's entries untouched.
    XmlNode holder;
    if (doc.SelectSingleNode(root, section, &holder) != kXmlOk)
        return false;
    XmlNodeList nodes;
    if (doc.SelectNodes(holder, element, &nodes) != kXmlOk || nodes.empty())
        return false;
    table->clear();
    table->reserve(nodes.size());
    for (const XmlNode& node : nodes) {
        const XmlAttributes map = XmlDocument::GetAttributes(node);
        LanguageEntry entry;
        entry.id = XmlDocument::GetAttributeInt(map, u"ID", -1);
        entry.text = AttributeText(map, u"text", kTextChars);
        table->push_back(std::move(entry));
    }
    return true;
}

// ext must be given in lower case with its dot, as the file's extension is lowered before the
// comparison: ".DAT" matches ".dat". A folder that is missing or cannot be read gives an empty
// list and no exception.
std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder, const char* ext) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        std::string e = p.extension().string();
        std::transform(e.begin(), e.end(), e.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e == ext && it->is_regular_file(ec))
            files.push_back(p);
    }
    // The file system's order is arbitrary; name order makes the menu and the fallback
    // choice the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

std::u16string ProgramFolder() {
    char16_t buffer[4096];
    return GetModuleDirectory(buffer, 4096) ? std::u16string(buffer) : std::u16string();
}

} // namespace

// Decodes numeric references, decimal or hex, with values from 1 to 0xD7FF: both "&#65;" and
// "&#x41;" become "A". Named references are copied unchanged.
std::u16string DecodeCharacterReferences(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 2 < text.size() && text[i + 1] == u'#') {
            const bool hex = text[i + 2] == u'x' || text[i + 2] == u'X';
            size_t j = i + (hex ? 3 : 2);
            uint32_t value = 0;
            size_t digits = 0;
            // Seven digits at most keep value within 32 bits: even seven hex digits reach only
            // 0xFFFFFFF.
            for (; j < text.size() && digits < 7; ++j, ++digits) {
                const char16_t c = text[j];
                int d = c >= u'0' && c <= u'9' ? c - u'0' : -1;
                if (hex && d < 0)
                    d = c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
                if (d < 0)
                    break;
                value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
            }
            // Only a well-formed reference to a character of the basic plane is decoded;
            // anything else stays as written.
            if (digits > 0 && j < text.size() && text[j] == u';' && value > 0 && value < 0xD800) {
                out.push_back(static_cast<char16_t>(value));
                // Leaves i on the semicolon, and the loop's own step then moves past it.
                i = j;
                continue;
            }
        }
        // After a malformed reference just the "&" is copied and scanning goes on with the next
        // character, so "&#&#65;" still becomes "&#A".
        out.push_back(text[i]);
    }
    return out;
}

// Refuses an empty name, separators, a colon, control characters and ".." anywhere, so even
// "a..b.xml" is turned down.
bool IsPlainFileName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u".." || name.find(u"..") != std::u16string::npos)
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c < 0x20)
            return false;
    return true;
}

// Looks in the built-in table whatever language is loaded, so it needs no manager.
const char16_t* BuiltInLabelText(int32_t id) {
    return FindBuiltIn(DecodedLabels(), id);
}

const char16_t* BuiltInMessageText(int32_t id) {
    return FindBuiltIn(DecodedMessages(), id);
}

LanguageManager* LanguageManager::Instance() {
    return g_instance.load();
}

LanguageManager::LanguageManager(int* ok, const std::u16string& programFolder)
    : folder_(programFolder.empty() ? ProgramFolder() : programFolder) {
    currentId_ = -1;
    const bool fromLang = ScanLanguages();
    if (languages_.empty()) {
        LoadBuiltInTexts();
    } else {
        // The choice goes by preference: the saved id, else id 1, else the last eligible one in
        // file name order. With a saved 7, ids 2, 1, 5 give 1, and ids 2, 5 give 5.
        const int32_t wanted = GetRegistryInt(u"Language", -1);
        bool found = false, hasOne = false;
        int32_t last = 0;
        for (const LanguageInfo& info : languages_) {
            if (!info.Eligible())
                continue;
            if (info.id == wanted) {
                found = true;
                break;
            }
            hasOne = hasOne || info.id == 1;
            last = info.id;
        }
        currentId_ = found ? wanted : hasOne ? 1 : last;
        // last starts at 0, so a list without an eligible language ends here with 0 and the
        // built-in texts are used.
        if (currentId_ <= 0 || LoadLanguage(currentId_, fromLang) != 0)
            LoadBuiltInTexts();
    }
    SortById(messages_);
    SortById(labels_);
    // Published last, so Instance() does not hand out a manager whose tables are still unsorted.
    g_instance.store(this);
    if (ok)
        *ok = 1;
}

LanguageManager::~LanguageManager() {
    // Clears the pointer only if it still names this manager; one built later stays registered.
    LanguageManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

// Returns which kind was scanned, and LoadLanguage must be told the same: true means file holds an
// entry name from a pack, false a full path. An existing Lang folder decides it even if it has no
// usable pack, and the Language folder is then not searched.
bool LanguageManager::ScanLanguages() {
    languages_.clear();
    const std::filesystem::path base(Utf16ToUtf8(folder_));
    const std::u16string langFolder = folder_ + u"/Lang";
    if (IsDirectory(langFolder.c_str())) {
        for (const std::filesystem::path& file : FilesWithExtension(base / "Lang", ".dat")) {
            uint8_t* raw = nullptr;
            const int64_t length = ReadWholeFile(Utf8ToUtf16(file.string()).c_str(), &raw);
            std::unique_ptr<uint8_t[]> hold(raw);
            if (length <= 4 || !raw)
                continue;
            // The first four bytes are not scrambled and are left as they are; the rest is decoded
            // in place. That is why a file of four bytes or fewer is skipped above.
            Unscramble(raw + 4, static_cast<size_t>(length - 4));
            const std::vector<PackEntryView> entries = ListPackEntries(raw, static_cast<size_t>(length));
            if (entries.empty())
                continue;
            LanguageInfo info;
            // Just the first entry of a pack is read, so a pack's language document must come
            // first.
            info.file = entries.front().name;
            // A pack that cannot be parsed is left out of the list.
            if (ReadLanguageInfo(entries.front().data, entries.front().size, &info))
                languages_.push_back(std::move(info));
        }
        return true;
    }
    for (const std::filesystem::path& file : FilesWithExtension(base / "Language", ".xml")) {
        const std::u16string path = Utf8ToUtf16(file.string());
        uint8_t* raw = nullptr;
        const int64_t length = ReadWholeFile(path.c_str(), &raw);
        std::unique_ptr<uint8_t[]> hold(raw);
        LanguageInfo info;
        info.file = path;
        if (length > 0 && raw && ReadLanguageInfo(raw, static_cast<int32_t>(length), &info))
            languages_.push_back(std::move(info));
    }
    return false;
}

// Returns 0 on success and a non-zero code otherwise: 1 in general, 3 for an empty and 4 for an
// unreadable XML file, 5 for a refused name. The new texts are gathered in local tables, so a
// failure leaves the current ones in place. If two files share an id, the first in name order is
// loaded.
int LanguageManager::LoadLanguage(int32_t id, bool fromLang) {
    const auto it =
        std::find_if(languages_.begin(), languages_.end(), [&](const LanguageInfo& l) { return l.id == id; });
    if (it == languages_.end())
        return 1;
    uint8_t* raw = nullptr;
    int64_t length = 0;
    int failure = 1;
    if (fromLang) {
        // The pack's file name comes from the entry name stored inside the pack, so it must
        // be a plain name: anything else could point outside the Lang folder.
        // Our pack writer stores names with one leading separator ("\\name.xml").
        const bool rooted = !it->file.empty() && (it->file[0] == u'\\' || it->file[0] == u'/');
        const std::u16string name = rooted ? it->file.substr(1) : it->file;
        if (!IsPlainFileName(name))
            return 5;
        // The pack is found by its entry's name: "\German.xml" gives the stem "German" and opens
        // Lang/German.dat. A pack must therefore be named after its first entry.
        const size_t dot = name.find_last_of(u'.');
        const std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
        const std::u16string pack = folder_ + u"/Lang/" + stem + u".dat";
        length = ReadPackEntry(pack.c_str(), name.c_str(), &raw);
    } else {
        length = ReadWholeFile(it->file.c_str(), &raw);
        if (length == 0)
            failure = 3;
        else if (length < 0)
            failure = 4;
    }
    std::unique_ptr<uint8_t[]> hold(raw);
    if (length <= 0 || !raw)
        return failure;
    XmlDocument doc(raw, static_cast<int32_t>(length));
    if (doc.Load() != 1)
        return 1;
    XmlNode root;
    if (doc.SelectSingleNode(XmlNode(), u"Language", &root) != kXmlOk)
        return 1;
    std::vector<LanguageEntry> labels, messages;
    const bool gotLabels = ReadTable(doc, root, u"Labels", u"Label", &labels);
    const bool gotMessages = ReadTable(doc, root, u"Messages", u"Message", &messages);
    if (!gotLabels && !gotMessages)
        return 1;
    // A pack replaces the built-in texts entirely; a section it lacks stays empty.
    labels_ = std::move(labels);
    messages_ = std::move(messages);
    return 0;
}

void LanguageManager::LoadBuiltInTexts() {
    labels_.clear();
    messages_.clear();
    // Copies, so the sort that follows does not touch the shared decoded tables.
    labels_ = DecodedLabels();
    messages_ = DecodedMessages();
}

void LanguageManager::SortById(std::vector<LanguageEntry>& table) {
    // Stable, so equal ids keep their pack order, as the lookup has always seen them.
    std::stable_sort(table.begin(), table.end(), [](const LanguageEntry& a, const LanguageEntry& b) {
        return static_cast<uint32_t>(a.id) < static_cast<uint32_t>(b.id);
    });
}

// Returns the index or -1, and an empty table skips the loop. The table must have been sorted
// first. With ids 1, 3, 5, 7, looking for 5 tests 3, then 5, and returns 2.
int LanguageManager::FindById(const std::vector<LanguageEntry>& table, int32_t id) {
    int low = 0, high = static_cast<int>(table.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (id < table[middle].id)
            high = middle - 1;
        else if (id > table[middle].id)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

// The pointer refers to the manager's own table and is valid until the texts are loaded again or
// the manager is destroyed.
const char16_t* LanguageManager::LabelText(int32_t id) const {
    const int i = FindById(labels_, id);
    return i < 0 ? kBlank : labels_[i].text.c_str();
}

const char16_t* LanguageManager::MessageText(int32_t id) const {
    const int i = FindById(messages_, id);
    return i < 0 ? kBlank : messages_[i].text.c_str();
}

std::u16string LanguageManager::GetLanguageCode(int32_t id) const {
    // Zero or a negative id asks for the current language. When the list has no match, as when no
    // language file was found, the code is "en".
    const int32_t wanted = id <= 0 ? currentId_ : id;
    for (const LanguageInfo& info : languages_)
        if (info.id == wanted)
            return info.code;
    return u"en";
}

void LanguageManager::AppendLanguageMenu(plat::Menu& menu) const {
    if (languages_.empty())
        return;
    auto popup = std::make_shared<plat::Menu>();
    for (const LanguageInfo& info : languages_) {
        // Only ids that fit the command range can be chosen.
        if (info.id < 0 || info.id > static_cast<int32_t>(kLanguageCommandLast - kLanguageCommandFirst))
            continue;
        // The command number carries the id as its offset from kLanguageCommandFirst, which
        // SelectLanguage subtracts again, so the two must change together.
        popup->AppendItem(kLanguageCommandFirst + static_cast<uint32_t>(info.id), info.name,
                          info.id == currentId_);
    }
    menu.AppendSubmenu(LabelText(13), popup);
}

int LanguageManager::SelectLanguage(uint32_t command) {
    if (command < kLanguageCommandFirst || command > kLanguageCommandLast)
        return 0;
    // The whole offset is the id: ids of 16 and above are stored as they are.
    const int32_t id = static_cast<int32_t>(command - kLanguageCommandFirst);
    // Message 0 answers a choice of the language already in use, message 1 a different one. The id
    // is saved before that message is shown.
    const int message = id == currentId_ ? 0 : 1;
    if (message == 1)
        SetRegistryInt(u"Language", id);
    if (application_)
        application_->ShowMessage(message, kIconInformation, 0, MessageText(message), LabelText(13));
    return 0;
}

} // namespace app
