// SerialDeviceSource over libudev: the "tty" subsystem's devices and its monitor.
#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/serial_devices.h"

namespace {

// The fallback also serves when the preferred property exists but is empty. With neither set the
// result is "", never a std::string built from null.
std::string Property(udev_device* device, const char* preferred, const char* fallback) {
    const char* value = udev_device_get_property_value(device, preferred);
    if (value == nullptr || *value == '\0')
        value = udev_device_get_property_value(device, fallback);
    return value != nullptr ? value : "";
}

// Null text counts as no match, so List can pass a device's node straight in even when the device
// has none.
bool StartsWith(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Order of the list: by-id links, then USB adapters, then modems, then built-in ports.
int Rank(const SerialDeviceInfo& info) {
    // The link is looked for in path and the rest in node, because Describe puts the link over
    // path: /dev/ttyUSB0 ranks 0 with a by-id link and 1 without one.
    if (StartsWith(info.path.c_str(), "/dev/serial/by-id/")) return 0;
    if (StartsWith(info.node.c_str(), "/dev/ttyUSB")) return 1;
    if (StartsWith(info.node.c_str(), "/dev/ttyACM")) return 2;
    return 3;
}

// A ttyS* whose parent is the 8250 driver's placeholder platform device stands for no port.
bool IsRealPort(udev_device* device) {
    udev_device* parent = udev_device_get_parent(device);
    // Leaving here on a null driver is what lets the strcmp below take driver unchecked. The
    // parent belongs to the child device, so it is not unreferenced.
    if (parent == nullptr || udev_device_get_driver(parent) == nullptr) return false;
    const char* subsystem = udev_device_get_subsystem(parent);
    const char* driver = udev_device_get_driver(parent);
    return !(subsystem != nullptr && std::strcmp(subsystem, "platform") == 0 &&
             std::strcmp(driver, "serial8250") == 0);
}

// Either handle may be null. A non-null m_monitor implies a non-null m_udev and a monitor that is
// already receiving, so the event methods test m_monitor alone while List and Announces test
// m_udev.
class UdevSerialDevices final : public SerialDeviceSource {
  public:
    UdevSerialDevices() : m_udev(udev_new()) {
        if (m_udev == nullptr) return;
        // "udev" selects the events sent after the udev daemon has run its rules, so the by-id
        // links and properties are in place when a notice arrives; "kernel" events would come
        // before that.
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor == nullptr) return;
        // The filter goes in before receiving starts, so no other subsystem's events get queued. A
        // null devtype matches every tty.
        if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(m_monitor) < 0) {
            // A half-set-up monitor is dropped, so EventFd answers -1 and callers fall back to
            // looking now and then.
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
        }
    }
    ~UdevSerialDevices() override {
        if (m_monitor != nullptr) udev_monitor_unref(m_monitor);
        if (m_udev != nullptr) udev_unref(m_udev);
    }

    std::vector<SerialDeviceInfo> List() override {
        std::vector<SerialDeviceInfo> found;
        if (m_udev == nullptr) return found;
        udev_enumerate* enumerate = udev_enumerate_new(m_udev);
        if (enumerate == nullptr) return found;
        udev_enumerate_add_match_subsystem(enumerate, "tty");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            // Gives a reference of our own, released at the end of the pass. Null means the device
            // could not be opened, for instance because it went away after the scan; it is
            // skipped.
            udev_device* device =
                udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
            if (device == nullptr) continue;
            const char* node = udev_device_get_devnode(device);
            const bool wanted = StartsWith(node, "/dev/ttyUSB") ||
                                StartsWith(node, "/dev/ttyACM") ||
                                (StartsWith(node, "/dev/ttyS") && IsRealPort(device));
            // node points into the device, so Describe has to copy it before the unref below.
            if (wanted) found.push_back(Describe(device, node));
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        // Equal ranks are ordered by path as text, not by number: /dev/ttyUSB10 comes before
        // /dev/ttyUSB2.
        std::stable_sort(found.begin(), found.end(),
                         [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) {
                             const int ra = Rank(a), rb = Rank(b);
                             return ra != rb ? ra < rb : a.path < b.path;
                         });
        return found;
    }

    int EventFd() override { return m_monitor != nullptr ? udev_monitor_get_fd(m_monitor) : -1; }

    bool TakeEvents() override {
        if (m_monitor == nullptr) return true;
        bool added = false;
        // The monitor's socket is non-blocking: this returns null once the notices are read.
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            const char* action = udev_device_get_action(device);
            // Removals and other actions are taken off the queue but do not count. One "add" among
            // them is enough, so a remove followed by an add gives true.
            added = added || (action != nullptr && std::strcmp(action, "add") == 0);
            udev_device_unref(device);
        }
        return added;
    }

    // stat follows links, so a by-id path is judged by the tty it leads to. A path that is missing
    // at the moment, such as an unplugged adapter's, gives false.
    bool Announces(const std::string& devicePath) override {
        struct stat st;
        if (m_udev == nullptr || ::stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            return false;
        // Looked up by device number rather than by name, so it does not matter which link or
        // alias the caller used.
        udev_device* device = udev_device_new_from_devnum(m_udev, 'c', st.st_rdev);
        if (device == nullptr) return false;
        const bool announced = !StartsWith(udev_device_get_devnode(device), "/dev/pts/");
        udev_device_unref(device);
        return announced;
    }

  private:
    static SerialDeviceInfo Describe(udev_device* device, const char* node) {
        SerialDeviceInfo info;
        info.node = node;
        // The node is the default path; the first by-id link found below replaces it, while node
        // keeps the real device name.
        info.path = node;
        udev_list_entry* link;
        udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device)) {
            const char* name = udev_list_entry_get_name(link);
            if (StartsWith(name, "/dev/serial/by-id/")) {
                info.path = name;
                break;
            }
        }
        // The hardware database's readable name is preferred to the string the device itself
        // reports.
        info.vendor = Property(device, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR");
        info.model = Property(device, "ID_MODEL_FROM_DATABASE", "ID_MODEL");
        info.serial = Property(device, "ID_SERIAL_SHORT", "ID_SERIAL");
        return info;
    }

    udev* m_udev;
    udev_monitor* m_monitor = nullptr;
};

}  // namespace

std::unique_ptr<SerialDeviceSource> MakeUdevSerialDevices() {
    return std::make_unique<UdevSerialDevices>();
}
