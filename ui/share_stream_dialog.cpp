#include "ui/share_stream_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/diag.h"
#include "session/remote_watch.h"
#include "ui/boxes.h"
#include "ui/broker_fields.h"

ShareStreamDialog::ShareStreamDialog(const MqttClientOptions& defaults, int team,
                                     const std::string& watched, Start start, QWidget* parent)
    : QDialog(parent), m_defaults(defaults), m_team(team), m_start(std::move(start)) {
    setWindowTitle(tr("Orvane Share Stream"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("Every read this dashboard receives is published to the broker,\n"
                      "so other dashboards can watch it (CommPort > Remote Stream...)."),
                   this));
    auto* form = new QFormLayout;
    m_url = new QLineEdit(this);
    m_url->setPlaceholderText(tr("mqtt://host[:port] or mqtts://..."));
    m_url->setText(QString::fromStdString(
        !watched.empty() ? watched : TextPreference(kShareBrokerPreference, kDefaultBrokerUrl)));
    form->addRow(tr("&Broker:"), m_url);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("only for a user name in the URL"));
    form->addRow(tr("Pass&word:"), m_password);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(tr("the team number of the first packet"));
    // A name typed once is kept; otherwise the robot is known by its team number.
    const std::string remembered = TextPreference(kShareNamePreference, "");
    m_name->setText(QString::fromStdString(!remembered.empty() ? remembered
                                           : team >= 0         ? std::to_string(team)
                                                               : std::string()));
    m_name->setMinimumWidth(280);
    form->addRow(tr("Share &as:"), m_name);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void ShareStreamDialog::accept() {
    const std::string url = m_url->text().trimmed().toStdString();
    const std::string name = m_name->text().trimmed().toStdString();
    PublisherOptions options;
    std::string error;
    if (!BrokerFromFields(url, m_password->text().toStdString(), m_defaults, options.client,
                          nullptr, error)) {
        ShowMessage(QString::fromStdString(error));
        return;
    }
    if (!name.empty() && !IsValidRemoteName(name)) {
        ShowMessage(tr("'%1' cannot be shared as a name: use 1 to 64 of A-Z a-z 0-9 . _ -, or "
                       "leave it empty for the team number.")
                        .arg(QString::fromStdString(name)));
        return;
    }
    options.name = name;
    if (m_start && !m_start(options, error)) {
        ShowMessage(tr("Cannot share the stream: %1").arg(QString::fromStdString(error)));
        return;
    }
    m_options = std::move(options);
    StoreTextPreference(kShareBrokerPreference, url);
    // The team number is the default anyway: only another name is worth remembering.
    StoreTextPreference(kShareNamePreference,
                        m_team >= 0 && name == std::to_string(m_team) ? std::string() : name);
    QDialog::accept();
}
