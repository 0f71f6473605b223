/*
 * Loads settings and ten item lists from an XML file and answers queries on them. Both
 * constructors settle the program folder and then load the default file through Read, which
 * overwrites only what the file supplies, so members keep their earlier values where an element is
 * absent. Lists are stored in one order and queried in another, and List translates between the
 * two. A single global pointer lets other code reach a registered instance.
 */
#include "app/admin_config.h"

#include "base/utilities.h"
#include "base/xmldocument.h"

#include <algorithm>
#include <cstring>

namespace app {

namespace {

AdminConfig* g_config = nullptr;

// Field order of the lists and the element each is read from.
enum Field {
    // These values are subscripts of lists_. Filling and querying both go through the names, so
    // the reading order in kReadOrder has no effect on where a list ends up.
    kFPcbCore,
    kFPcbBoard,
    kFDspModel,
    kFMcuModel,
    kFFlashModel,
    kFClockAudio,
    kFAmplifier,
    kFCodecDa,
    kFCodecAd,
    kFManufacturer
};

// Reading order of the lists.
struct ListSource {
    const char16_t* element;
    int field;
};
constexpr ListSource kReadOrder[] = {
    {u"PCBCore", kFPcbCore},           {u"PCBBoard", kFPcbBoard},     {u"DSPModel", kFDspModel},
    {u"MCUModel", kFMcuModel},         {u"FlashModel", kFFlashModel}, {u"ClockAudio", kFClockAudio},
    {u"Amplifier", kFAmplifier},       {u"CodecAD", kFCodecAd},       {u"CodecDA", kFCodecDa},
    {u"Manufacturer", kFManufacturer},
};

// Query index to field.
constexpr int kFieldOfIndex[AdminConfig::kListCount] = {
    kFPcbCore,    kFPcbBoard,  kFDspModel,     kFMcuModel, kFFlashModel,
    kFClockAudio, kFAmplifier, kFManufacturer, kFCodecAd,  kFCodecDa};

// A missing element leaves the list as it was, while an element that is present replaces the list,
// even if no items can be read from it. Items without attributes are skipped.
void ReadItemList(const XmlDocument& doc, const XmlNode& root, const char16_t* element,
                  ZeBiStructList<AdminItem>& list) {
    XmlNode node;
    if (doc.SelectSingleNode(root, element, &node) != kXmlOk)
        return;
    list.RemoveAll();
    XmlNodeList items;
    if (doc.SelectNodes(node, u"Item", &items) != kXmlOk)
        return;
    for (const XmlNode& itemNode : items) {
        const XmlAttributes map = XmlDocument::GetAttributes(itemNode);
        if (!map)
            continue;
        AdminItem item;
        // A longer text is cut to the item's 499 units.
        XmlDocument::GetAttributeText(map, u"String", item.text, AdminItem::kTextUnits);
        item.tag = XmlDocument::GetAttributeInt(map, u"Tag", 0);
        list.AddTail(item);
    }
}

} // namespace

AdminConfig* GetAdminConfig() {
    return g_config;
}

// Takes no ownership: the previous instance is not deleted, and the destructor does not clear the
// pointer. Pass null before destroying a registered instance.
void SetAdminConfig(AdminConfig* config) {
    g_config = config;
}

// If the module directory can't be found, the folder stays empty and LoadDefaultFile records 0
// without looking for a file.
AdminConfig::AdminConfig() {
    char16_t folder[261] = {};
    if (GetModuleDirectory(folder, 261))
        programFolder_ = folder;
    LoadDefaultFile();
}

AdminConfig::AdminConfig(const std::u16string& programFolder) : programFolder_(programFolder) {
    LoadDefaultFile();
}

AdminConfig::~AdminConfig() {
    for (ItemList& list : lists_)
        list.RemoveAll();
}

// loaded_ holds the result of this call only; calling Read directly does not update it.
int32_t AdminConfig::LoadDefaultFile() {
    if (programFolder_.empty())
        return loaded_ = 0;
    const std::u16string path = programFolder_ + u"/Config/VOZuzi_admin.info";
    return loaded_ = Read(path.c_str());
}

// Returns 1 once the root element is found, even if every section below it is absent. Each return
// of 0 comes before the first assignment to a setting or list, so a failed read changes nothing.
int32_t AdminConfig::Read(const char16_t* path) {
    if (!FileExists(path) || IsDirectory(path))
        return 0;
    uint8_t* bytes = nullptr;
    const int64_t length = ReadWholeFile(path, &bytes);
    // The upper limit protects the cast to int32_t below. The buffer belongs to this method, so
    // the failure path frees it too; delete[] accepts null.
    if (length <= 0 || !bytes || length > INT32_MAX) {
        delete[] bytes;
        return 0;
    }
    XmlDocument doc(bytes, static_cast<int32_t>(length));
    delete[] bytes;
    if (!doc.Load())
        return 0;
    XmlNode root;
    if (doc.SelectSingleNode(XmlNode(), u"VOZuziAdmin", &root) != kXmlOk)
        return 0;
    XmlNode node;
    if (doc.SelectSingleNode(root, u"AdminFlag", &node) == kXmlOk) {
        if (const XmlAttributes map = XmlDocument::GetAttributes(node)) {
            // The current value is passed as the fallback for an absent attribute.
            infiniteTimeout_ = XmlDocument::GetAttributeBool(map, u"InfiniteTimeout", infiniteTimeout_);
            checkMultiInstance_ =
                XmlDocument::GetAttributeBool(map, u"CheckMultiIstance", checkMultiInstance_);
            showMsgOnStatusBar_ =
                XmlDocument::GetAttributeBool(map, u"ShowMsgOnStatusBar", showMsgOnStatusBar_);
            attemptSleepMsg_ = XmlDocument::GetAttributeInt(map, u"AttemptSleepMsg", attemptSleepMsg_);
            useRvox_ = XmlDocument::GetAttributeBool(map, u"UseRVOX", useRvox_);
            showLogRvox_ = XmlDocument::GetAttributeBool(map, u"ShowLogRVOX", showLogRvox_);
        }
    }
    if (doc.SelectSingleNode(root, u"COMSettings", &node) == kXmlOk) {
        if (const XmlAttributes map = XmlDocument::GetAttributes(node))
            boundRate_ = XmlDocument::GetAttributeInt(map, u"BoundRate", boundRate_);
    }
    for (const ListSource& source : kReadOrder)
        ReadItemList(doc, root, source.element, lists_[source.field]);
    return 1;
}

// Even with infiniteTimeout_ set the wait stays finite: a shorter timeout is raised to
// kGuiThreadWaitCapMs and a longer one is kept.
uint32_t AdminConfig::GuiThreadWaitMs(uint32_t ownTimeoutMs) const {
    if (!infiniteTimeout_)
        return ownTimeoutMs;
    return std::max(ownTimeoutMs, kGuiThreadWaitCapMs);
}

// Query order differs from storage order at the end: index 7 reads lists_[9], 8 reads lists_[8]
// and 9 reads lists_[7]. An index out of range gives null, which the callers check.
AdminConfig::ItemList* AdminConfig::List(int32_t index) const {
    if (index < 0 || index >= kListCount)
        return nullptr;
    return &lists_[kFieldOfIndex[index]];
}

// An invalid list number also gives 0, so it can't be told apart from an empty list.
int32_t AdminConfig::GetItemCount(int32_t list) const {
    const ItemList* l = List(list);
    return l ? l->GetCount() : 0;
}

bool AdminConfig::GetItem(int32_t list, int32_t index, char16_t* text, int32_t* tag) const {
    const ItemList* l = List(list);
    if (!l)
        return false;
    const auto* node = l->GetAt(index);
    if (!node)
        return false;
    // Copies the whole fixed-size array whatever the string's length, so the caller's buffer must
    // be as large as AdminItem's text. Either output may be null, and neither is written when the
    // result is false.
    if (text)
        std::memcpy(text, node->text, sizeof node->text);
    if (tag)
        *tag = node->tag;
    return true;
}

} // namespace app
