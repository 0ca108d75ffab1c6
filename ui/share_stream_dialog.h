// ShareStreamDialog (File > Share Stream...): the broker to share the dashboard's stream on (the
// one of the remote stream being watched, else the one used last), a password for a broker
// that wants one, and the name viewers will find it under: by default the team number of the
// packets received (left empty before the first packet, which then names it). OK starts the
// sharing through the caller; a refusal is told in a box and the dialog stays open with what
// was typed. Once it shares, the URL and a name typed in place of the team number are
// remembered in the preferences (ShareBroker, ShareName); the password is never remembered.
//
// Modal, made on the caller's stack. Window's thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "session/stream_share.h"

class QLineEdit;

class ShareStreamDialog : public QDialog {
    Q_OBJECT

  public:
    // Starts sharing with `options`; false with `error` in words when it cannot.
    using Start = std::function<bool(const PublisherOptions& options, std::string& error)>;

    // `defaults`: the command line's CA file, client certificate and password; `team`: the
    // team number of the newest packet, or -1 before the first; `watched`: the broker URL of
    // the remote stream being watched, or empty.
    ShareStreamDialog(const MqttClientOptions& defaults, int team, const std::string& watched,
                      Start start, QWidget* parent);

    // After OK: what it shares with.
    const PublisherOptions& options() const { return m_options; }

    // The widgets, for the tests.
    QLineEdit* urlField() const { return m_url; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* nameField() const { return m_name; }

    // OK: starts sharing; stays open with a box when the URL or the name is wrong, or the
    // sharing cannot start.
    void accept() override;

  private:
    const MqttClientOptions m_defaults;
    const int m_team;
    const Start m_start;
    QLineEdit* m_url;
    QLineEdit* m_password;
    QLineEdit* m_name;
    PublisherOptions m_options;
};
