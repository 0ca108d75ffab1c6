// ChooseDeviceWindow (CommPort > Choose Device...): the serial devices present, with vendor,
// model and serial number, following hot-plug while it is open; the user picks one, or types
// any device path under "Other path...", and the COM number it is to be. It opens on the
// device COMn leads to now (its row, or its path under "Other path..." when it is not listed),
// so OK at once changes nothing. OK gives the caller the COM number and the device (its
// stable by-id path where it has one); the caller tries it and points the port link COMn at
// it once it opened, unless it is where COMn leads already.
//
// Modal, made on the caller's stack; `devices` must outlive it. Window's thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "session/source_switch.h"

class QLineEdit;
class QListWidget;
class QSocketNotifier;
class QSpinBox;

class ChooseDeviceWindow : public QDialog {
    Q_OBJECT

  public:
    // `port` is the COM number the port menu marks, `current` the device it leads to now
    // (links followed; empty when it is not open).
    ChooseDeviceWindow(SerialDeviceSource& devices, int port, const std::string& current,
                       QWidget* parent);
    ~ChooseDeviceWindow() override;

    // After OK: the COM number and the device path chosen, and whether that is another port
    // or another device than the one open (a link to the same node is the same device).
    int port() const { return m_port; }
    const std::string& target() const { return m_target; }
    bool changed() const;

    // The widgets, for the tests.
    QListWidget* deviceList() const { return m_list; }
    QSpinBox* portBox() const { return m_portBox; }
    QLineEdit* otherPath() const { return m_otherPath; }

    // OK: takes the choice; stays open with a box when no device is chosen.
    void accept() override;

  private:
    // The devices present again; `opening`: the first time, on the device open now.
    void FillList(bool opening);

    SerialDeviceSource& m_devices;
    const int m_openPort;
    const std::string m_current;
    std::vector<SerialDeviceInfo> m_shown;  // in list order
    QListWidget* m_list;
    QSpinBox* m_portBox;
    QLineEdit* m_otherPath;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_port = 0;
    std::string m_target;
};
