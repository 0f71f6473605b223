/*
 * Holds modal templates in a mutex-guarded map shared by the whole process; a lookup hands out a
 * copy, so a later replacement or removal leaves the caller's template unchanged.
 */
#include "toolkit/frame/modal_templates.h"

#include <map>
#include <mutex>

namespace toolkit {

namespace {

struct TemplateRegistry {
    std::mutex lock;
    std::map<int32_t, ModalTemplate> templates;
};

TemplateRegistry& Templates() {
    // Built on first use, so a registration made during another file's static initialisation finds
    // it ready.
    static TemplateRegistry registry;
    return registry;
}

} // namespace

void RegisterModalTemplate(int32_t id, const ModalTemplate& tmpl) {
    TemplateRegistry& r = Templates();
    std::lock_guard<std::mutex> lock(r.lock);
    r.templates[id] = tmpl;
}

void UnregisterModalTemplate(int32_t id) {
    TemplateRegistry& r = Templates();
    std::lock_guard<std::mutex> lock(r.lock);
    r.templates.erase(id);
}

std::optional<ModalTemplate> FindModalTemplate(int32_t id) {
    TemplateRegistry& r = Templates();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.templates.find(id);
    if (it == r.templates.end())
        return std::nullopt;
    return it->second;
}

} // namespace toolkit
