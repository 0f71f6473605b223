/*
 * Lists fake and hidraw devices together, and opens one through whichever backend its path belongs
 * to.
 */
#include "platform/hid/hid.h"

#include "platform/hid/hid_internal.h"

namespace plat::hid {

std::vector<DeviceInfo> Enumerate(DeviceClass cls) {
    std::vector<DeviceInfo> all = detail::EnumerateFake(cls);
    // In fake-only mode hidraw is never enumerated; otherwise its devices follow the fake ones.
    if (!detail::FakeOnly()) {
        std::vector<DeviceInfo> real = detail::EnumerateHidraw(cls);
        all.insert(all.end(), real.begin(), real.end());
    }
    return all;
}

std::unique_ptr<Device> Open(const std::string& path, int* error) {
    // The path alone decides here; FakeOnly is not consulted.
    if (detail::IsFakePath(path))
        return detail::OpenFake(path, error);
    return detail::OpenHidraw(path, error);
}

} // namespace plat::hid
