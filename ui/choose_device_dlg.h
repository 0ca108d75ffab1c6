// ChooseDeviceDlg (CommPort > Choose Device...): the serial devices present, with vendor,
// model and serial number, following hot-plug while it is open; the user picks one, or types
// any device path under "Other path...", and the COM number it is to be. OK writes the port
// link COMn (to the device's stable by-id path where it has one); the caller then opens COMn.
//
// Modal, made on the caller's stack; `devices` must outlive it. Window's thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_devices.h"

class QLineEdit;
class QListWidget;
class QSocketNotifier;
class QSpinBox;

class ChooseDeviceDlg : public QDialog {
  public:
    ChooseDeviceDlg(SerialDeviceSource& devices, int port, QWidget* parent);
    ~ChooseDeviceDlg() override;

    // After OK: the COM number whose link now points at target().
    int port() const { return m_port; }
    const std::string& target() const { return m_target; }

    // The widgets, for the tests.
    QListWidget* deviceList() const { return m_list; }
    QSpinBox* portBox() const { return m_portBox; }
    QLineEdit* otherPath() const { return m_otherPath; }

    // OK: writes the link; stays open with a box when it cannot.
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
