// RemoteStreamDialog (CommPort > Remote Stream...): the broker's URL, a password for a broker
// that wants one, and the robots the broker holds a status for, listed live while the dialog
// is open (by a connection of its own, made again a moment after the URL is edited), each
// marked when its publisher has gone; a click takes a robot's name, a double-click also OK.
// OK gives the caller the options of the remote source, and remembers the URL and the name
// in the preferences (RemoteBroker, RemoteName); the password is never remembered.
//
// Modal, made on the caller's stack. Window's thread only: the listing's connection only
// asks it for a look, through the session's kind of wake (session/thread_wake.h).
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "comm/remote_directory.h"
#include "comm/remote_source.h"
#include "session/thread_wake.h"

class QLabel;
class QLineEdit;
class QListWidget;

class RemoteStreamDialog : public QDialog {
    Q_OBJECT

  public:
    // `defaults`: the command line's CA file, client certificate and password; `current`, when
    // a remote stream is watched, its URL and name, shown in place of the remembered ones.
    RemoteStreamDialog(const MqttClientOptions& defaults, const std::string& currentUrl,
                       const std::string& currentName, QWidget* parent);
    ~RemoteStreamDialog() override;

    // After OK.
    const RemoteSourceOptions& options() const { return m_options; }

    // The widgets, for the tests.
    QLineEdit* urlField() const { return m_url; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* nameField() const { return m_name; }
    QListWidget* nameList() const { return m_list; }
    QLabel* listState() const { return m_state; }
    // The names listed, in order, as the list shows them ("1234", "254 (offline)").
    std::vector<std::string> ListedNames() const;

    // OK: takes the choice; stays open with a box when the URL or the name is wrong.
    void accept() override;

  private:
    void Relist();
    void ShowListing();

    const MqttClientOptions m_defaults;
    QLineEdit* m_url;
    QLineEdit* m_password;
    QListWidget* m_list;
    QLabel* m_state;
    QLineEdit* m_name;
    QTimer m_relist;
    std::unique_ptr<ThreadWake> m_look;  // before the directory, which goes first
    RemoteDirectory m_directory;
    std::string m_listedUrl;
    RemoteSourceOptions m_options;
};
