// A notice on the desktop, and what shows one: the seam between the alarms' notices
// (ui/alarm_notices.h) and the desktop's notification service (desktop_notifier.h). Windows
// are given a Notifier by whoever makes them; without one nothing reaches the desktop, so a
// test sees notices only through a double of its own or a notifier on a bus of its own.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

struct DesktopNotice {
    enum class Urgency : uint8_t { kLow = 0, kNormal = 1, kCritical = 2 };
    // Notices of one key take each other's place on the desktop (an alarm rule's id); empty:
    // each one is a notice of its own.
    std::string key;
    QString summary;
    QString body;
    Urgency urgency = Urgency::kNormal;
    // Offers the action "Acknowledge" (kAcknowledgeAction).
    bool acknowledge = false;
};

inline constexpr char kAcknowledgeAction[] = "acknowledge";

class Notifier {
  public:
    // The user chose `action` on the notice of `key`. Called on the thread that made the
    // notifier, from its event loop.
    using ActionHandler = std::function<void(const std::string& key, const std::string& action)>;

    virtual ~Notifier() = default;
    // Shows `notice` in place of the last one of its key; returns at once.
    virtual void Notify(const DesktopNotice& notice) = 0;
    virtual void SetActionHandler(ActionHandler handler) = 0;
};
