#pragma once
// The registry of modal frame templates. A modal frame is shown only through command 46,
// which names a template by id; the template gives the window that the modal loop runs on.

#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {

struct ModalTemplate {
    std::string title;
    uint32_t style = 0; // window style bits (ws::)
    uint32_t exStyle = 0;
};

// Process-wide; registering an id again replaces its template.
void RegisterModalTemplate(int32_t id, const ModalTemplate& tmpl);
void UnregisterModalTemplate(int32_t id);
std::optional<ModalTemplate> FindModalTemplate(int32_t id);

} // namespace toolkit
