/*
 * Every send here funnels through Dispatch into the application's SendCommand, with the value
 * argument fixed at 0. Change wraps such a send in the steps of a setting edit.
 */
#include "app/unit_commands.h"

#include "app/quenta2_app.h"

namespace app::unit {

int detail::Dispatch(Quenta2App& app, Code code, int channel, int* inout, int arg, void* data) {
    return app.SendCommand(0, code, channel, inout, arg, data);
}

int Send(Quenta2App& app, Code code, int arg) {
    return detail::Dispatch(app, code, 0, nullptr, arg, nullptr);
}

int SendOn(Quenta2App& app, Code code, int memory, int arg) {
    return detail::Dispatch(app, code, memory, nullptr, arg, nullptr);
}

int SendItem(Quenta2App& app, Code code, int memory, int item, int arg) {
    return detail::Dispatch(app, code, memory, &item, arg, nullptr);
}

int Change(Quenta2App& app, const std::function<void()>& change, const std::function<int()>& send,
           const std::function<void()>& refresh) {
    if (!app.GetModel())
        return kNothingSent;
    if (change)
        change();
    // The result is kept but not tested: after a failed send the setup is still marked modified
    // and refreshed, because the model has already changed.
    const int result = send ? send() : kNothingSent;
    app.MarkModified();
    if (refresh)
        refresh();
    return result;
}

} // namespace app::unit
