// ChooseDeviceWindow (CommPort > Choose Device...): the serial devices present, with vendor,
// model and serial number, following hot-plug while it is open; the user picks one, or types
// any device path under "Other path...", and the COM number it is to be. OK gives the caller
// the COM number and the device (its stable by-id path where it has one); the caller tries it
// and points the port link COMn at it once it opened.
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
    ChooseDeviceWindow(SerialDeviceSource& devices, int port, QWidget* parent);
    ~ChooseDeviceWindow() override;

    // After OK: the COM number and the device path chosen.
    int port() const { return m_port; }
    const std::string& target() const { return m_target; }

    // The widgets, for the tests.
    QListWidget* deviceList() const { return m_list; }
    QSpinBox* portBox() const { return m_portBox; }
    QLineEdit* otherPath() const { return m_otherPath; }

    // OK: takes the choice; stays open with a box when no device is chosen.
    void accept() override;

  private:
    void FillList();

    SerialDeviceSource& m_devices;
    std::vector<SerialDeviceInfo> m_shown;  // in list order
    QListWidget* m_list;
    QSpinBox* m_portBox;
    QLineEdit* m_otherPath;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_port = 0;
    std::string m_target;
};
