#include "ui/share_stream_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/diag.h"
#include "base/message_box.h"
#include "comm/remote_payload.h"
#include "ui/broker_fields.h"

ShareStreamDialog::ShareStreamDialog(const MqttClientOptions& defaults, int team,
                                     const std::string& watched, Start start, QWidget* parent)
    : QDialog(parent), m_defaults(defaults), m_team(team), m_start(std::move(start)) {
    setWindowTitle(QStringLiteral("Orvane Share Stream"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Every read this dashboard receives is published to the broker,\n"
                       "so other dashboards can watch it (CommPort > Remote Stream...)."),
        this));
    auto* form = new QFormLayout;
    m_url = new QLineEdit(this);
    m_url->setPlaceholderText(QStringLiteral("mqtt://host[:port] or mqtts://..."));
    m_url->setText(QString::fromStdString(
        !watched.empty() ? watched : TextPreference(kShareBrokerPreference, kDefaultBrokerUrl)));
    form->addRow(QStringLiteral("&Broker:"), m_url);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("only for a user name in the URL"));
    form->addRow(QStringLiteral("Pass&word:"), m_password);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("the team number of the first packet"));
    // A name typed once is kept; otherwise the robot is known by its team number.
    const std::string remembered = TextPreference(kShareNamePreference, "");
    m_name->setText(QString::fromStdString(!remembered.empty() ? remembered
                                           : team >= 0         ? std::to_string(team)
                                                               : std::string()));
    m_name->setMinimumWidth(280);
    form->addRow(QStringLiteral("Share &as:"), m_name);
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
        MsgBox(this, MB_OK, g_appName, "%s", error.c_str());
        return;
    }
    if (!name.empty() && !IsValidRemoteName(name)) {
        MsgBox(this, MB_OK, g_appName,
               "'%s' cannot be shared as a name: use 1 to 64 of A-Z a-z 0-9 . _ -, or leave it "
               "empty for the team number.",
               name.c_str());
        return;
    }
    options.name = name;
    if (m_start && !m_start(options, error)) {
        MsgBox(this, MB_OK, g_appName, "Cannot share the stream: %s", error.c_str());
        return;
    }
    m_options = std::move(options);
    StoreTextPreference(kShareBrokerPreference, url);
    // The team number is the default anyway: only another name is worth remembering.
    StoreTextPreference(kShareNamePreference,
                        m_team >= 0 && name == std::to_string(m_team) ? std::string() : name);
    QDialog::accept();
}
