// ShareStreamDialog (File > Share Stream...): the broker to share the dashboard's stream on, a
// password for a broker that wants one, and the name viewers will find it under: by default
// the team number of the packets received (left empty before the first packet, which then
// names it). OK gives the caller the publisher's options, and remembers the URL and a name
// typed in place of the team number in the preferences (ShareBroker, ShareName); the password
// is never remembered.
//
// Modal, made on the caller's stack. Window's thread only.
#pragma once

#include <QDialog>
#include <string>

#include "session/stream_share.h"

class QLineEdit;

class ShareStreamDialog : public QDialog {
    Q_OBJECT

  public:
    // `defaults`: the command line's CA file, client certificate and password; `team`: the
    // team number of the newest packet, or -1 before the first.
    ShareStreamDialog(const MqttClientOptions& defaults, int team, QWidget* parent);

    // After OK.
    const PublisherOptions& options() const { return m_options; }

    // The widgets, for the tests.
    QLineEdit* urlField() const { return m_url; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* nameField() const { return m_name; }

    // OK: takes the choice; stays open with a box when the URL or the name is wrong.
    void accept() override;

  private:
    const MqttClientOptions m_defaults;
    const int m_team;
    QLineEdit* m_url;
    QLineEdit* m_password;
    QLineEdit* m_name;
    PublisherOptions m_options;
};
