#include "ui/remote_stream_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "base/diag.h"
#include "comm/remote_payload.h"
#include "ui/boxes.h"
#include "ui/broker_fields.h"

namespace {

// Typing a URL reconnects the list only once the typing pauses.
constexpr int kRelistDelayMs = 600;

QString NameText(const RemoteName& name) {
    const QString text = QString::fromStdString(name.name);
    return name.online ? text : RemoteStreamDialog::tr("%1 (offline)").arg(text);
}

}  // namespace

RemoteStreamDialog::RemoteStreamDialog(const MqttClientOptions& defaults,
                                       const std::string& currentUrl,
                                       const std::string& currentName, QWidget* parent)
    : QDialog(parent), m_defaults(defaults) {
    setWindowTitle(tr("Orvane Remote Stream"));
    auto* layout = new QVBoxLayout(this);
    auto* broker = new QFormLayout;
    m_url = new QLineEdit(this);
    m_url->setPlaceholderText(tr("mqtt://host[:port] or mqtts://..."));
    m_url->setText(QString::fromStdString(
        !currentUrl.empty() ? currentUrl
                            : TextPreference(kRemoteBrokerPreference, kDefaultBrokerUrl)));
    broker->addRow(tr("&Broker:"), m_url);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("only for a user name in the URL"));
    broker->addRow(tr("Pass&word:"), m_password);
    layout->addLayout(broker);

    layout->addWidget(new QLabel(tr("Robots on the broker:"), this));
    m_list = new QListWidget(this);
    m_list->setMinimumSize(360, 160);
    layout->addWidget(m_list);
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText);
    layout->addWidget(m_state);

    auto* robot = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(tr("the team number, or the name it was shared as"));
    m_name->setText(QString::fromStdString(
        !currentName.empty() ? currentName : TextPreference(kRemoteNamePreference, "")));
    robot->addRow(tr("&Name:"), m_name);
    layout->addLayout(robot);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        const QListWidgetItem* item = m_list->item(row);
        if (item != nullptr) m_name->setText(item->data(Qt::UserRole).toString());
    });
    QObject::connect(m_list, &QListWidget::itemActivated, this, [this] { accept(); });
    // A name typed by hand is listed whatever else the broker holds.
    const auto keepName = [this] { m_directory.Keep(m_name->text().trimmed().toStdString()); };
    keepName();
    QObject::connect(m_name, &QLineEdit::textChanged, this, keepName);
    m_relist.setSingleShot(true);
    m_relist.setInterval(kRelistDelayMs);
    QObject::connect(&m_relist, &QTimer::timeout, this, [this] { Relist(); });
    QObject::connect(m_url, &QLineEdit::textEdited, this, [this] { m_relist.start(); });
    m_look = std::make_unique<ThreadWake>([this] { ShowListing(); }, this);
    QObject::connect(m_password, &QLineEdit::editingFinished, this, [this] {
        m_listedUrl.clear();  // the same URL with another password: list again
        Relist();
    });
    Relist();
}

// Stops the directory in the destructor's body, while m_look, which its callback uses, still
// exists.
RemoteStreamDialog::~RemoteStreamDialog() { m_directory.Stop(); }

// Lists the robots of the broker now in the fields, replacing the earlier listing. Does nothing
// when the URL is the one last tried.
void RemoteStreamDialog::Relist() {
    const std::string url = m_url->text().trimmed().toStdString();
    if (url == m_listedUrl) return;
    // Noted before the attempt, so a URL that failed is not tried again until it is edited or the
    // password field is finished, which clears this.
    m_listedUrl = url;
    // The old connection ends and its rows go before the new URL is even checked, so after an
    // error no robots of the former broker are left to choose.
    m_directory.Stop();
    m_list->clear();
    MqttClientOptions client;
    std::string path;
    std::string error;
    if (!BrokerFromFields(url, m_password->text().toStdString(), m_defaults, client, &path,
                          error) ||
        // The client's thread asks for a look; looks asked before one runs share it.
        !m_directory.Start(
            std::move(client), [this] { m_look->Post(); }, error)) {
        m_state->setText(QString::fromStdString(error));
        return;
    }
    // A path in the URL fills only an empty name field; a remembered, typed or clicked name is not
    // overwritten.
    if (!path.empty() && m_name->text().isEmpty()) m_name->setText(QString::fromStdString(path));
    ShowListing();
}

void RemoteStreamDialog::ShowListing() {
    const RemoteDirectory::Listing listing = m_directory.listing();
    const QString chosen = m_name->text();
    // Rebuilt only when it changed, so a row being clicked stays where it is.
    if (ListedNames().size() != listing.names.size() || [&] {
            for (std::size_t i = 0; i < listing.names.size(); ++i) {
                if (m_list->item(static_cast<int>(i))->text() != NameText(listing.names[i]))
                    return true;
            }
            return false;
        }()) {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const RemoteName& name : listing.names) {
            auto* item = new QListWidgetItem(NameText(name), m_list);
            item->setData(Qt::UserRole, QString::fromStdString(name.name));
            if (QString::fromStdString(name.name) == chosen) m_list->setCurrentItem(item);
        }
    }
    QString state;
    if (listing.connection.state != MqttState::kConnected) {
        state = QString::fromStdString(MqttStatusText(listing.connection));
    } else if (!listing.subscribed) {
        state = tr("connected, asking for the robots...");
    } else if (listing.names.empty()) {
        state = tr("no robot has shared a stream on this broker");
    } else if (listing.cut) {
        state = tr("the %1 most recently active of more robots; \"offline\": its publisher has "
                   "gone")
                    .arg(listing.names.size());
    } else {
        state = tr("%1 robot(s); \"offline\": its publisher has gone").arg(listing.names.size());
    }
    if (m_state->text() != state) m_state->setText(state);
}

std::vector<std::string> RemoteStreamDialog::ListedNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < m_list->count(); ++row)
        names.push_back(m_list->item(row)->text().toStdString());
    return names;
}

void RemoteStreamDialog::accept() {
    const std::string url = m_url->text().trimmed().toStdString();
    std::string name = m_name->text().trimmed().toStdString();
    RemoteSourceOptions options;
    std::string path;
    std::string error;
    if (!BrokerFromFields(url, m_password->text().toStdString(), m_defaults, options.client, &path,
                          error)) {
        ShowMessage(QString::fromStdString(error));
        return;
    }
    if (name.empty()) name = path;
    if (!IsValidRemoteName(name)) {
        ShowMessage(tr("Choose a robot, or type its name: 1 to 64 of A-Z a-z 0-9 . _ -"));
        return;
    }
    options.name = name;
    m_options = std::move(options);
    // The URL as typed, which never holds a password; a path in it is the name's.
    BrokerUrl typed;
    std::string ignored;
    if (ParseBrokerUrl(url, typed, ignored) && typed.path.empty()) {
        StoreTextPreference(kRemoteBrokerPreference, url);
    } else {
        StoreTextPreference(kRemoteBrokerPreference, url.substr(0, url.rfind('/')));
    }
    StoreTextPreference(kRemoteNamePreference, name);
    m_directory.Stop();
    QDialog::accept();
}
