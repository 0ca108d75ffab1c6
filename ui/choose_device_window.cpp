#include "ui/choose_device_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/diag.h"
#include "ui/boxes.h"

namespace {

QString Describe(const SerialDeviceInfo& device) {
    QString text = QString::fromStdString(device.path);
    QStringList about;
    for (const std::string* part : {&device.vendor, &device.model}) {
        if (!part->empty())
            about << QString::fromStdString(*part).replace(QLatin1Char('_'), QLatin1Char(' '));
    }
    if (!device.serial.empty())
        about << ChooseDeviceWindow::tr("serial %1").arg(QString::fromStdString(device.serial));
    if (!about.isEmpty()) text += QStringLiteral("  (%1)").arg(about.join(QStringLiteral(", ")));
    return text;
}

// Two paths of one device: the same node once links are followed.
bool SameDevice(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const QString resolved = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
    return !resolved.isEmpty() &&
           resolved == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
}

}  // namespace

ChooseDeviceWindow::ChooseDeviceWindow(SerialDeviceSource& devices, int port,
                                       const std::string& current, QWidget* parent)
    : QDialog(parent), m_devices(devices), m_openPort(port), m_current(current) {
    setWindowTitle(tr("Orvane Choose Device"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Serial devices present:"), this));
    m_list = new QListWidget(this);
    m_list->setMinimumSize(480, 160);
    layout->addWidget(m_list);

    auto* form = new QFormLayout;
    m_otherPath = new QLineEdit(this);
    m_otherPath->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    form->addRow(tr("Other path..."), m_otherPath);
    // A typed path is the choice: the list's row no longer looks chosen.
    QObject::connect(m_otherPath, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty()) m_list->setCurrentRow(-1);
    });
    QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) m_otherPath->clear();
    });
    m_portBox = new QSpinBox(this);
    m_portBox->setRange(1, 255);
    m_portBox->setPrefix(QStringLiteral("COM"));
    m_portBox->setValue(port > 0 ? port : 1);
    form->addRow(tr("Open as:"), m_portBox);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    FillList(true);
    if (m_devices.EventFd() >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_devices.EventFd(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            m_devices.TakeEvents();
            FillList(false);
        });
    }
}

// Defined here, where QSocketNotifier is a complete type, as the unique_ptr's deleter requires.
ChooseDeviceWindow::~ChooseDeviceWindow() = default;

void ChooseDeviceWindow::FillList(bool opening) {
    const QListWidgetItem* current = m_list->currentItem();
    const std::string selected =
        current != nullptr ? m_shown[static_cast<std::size_t>(m_list->currentRow())].path : "";
    // A path typed under "Other path..." stays the choice as devices come and go.
    const bool typed = !m_otherPath->text().trimmed().isEmpty();
    m_shown = m_devices.List();
    m_list->blockSignals(true);
    m_list->clear();
    int row = -1;
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        const SerialDeviceInfo& device = m_shown[i];
        m_list->addItem(Describe(device));
        const bool wanted =
            opening ? SameDevice(device.path, m_current) || SameDevice(device.node, m_current)
                    : device.path == selected;
        if (row < 0 && wanted) row = static_cast<int>(i);
    }
    // With nothing open, or nothing chosen yet, the first device is offered.
    if (row < 0 && !typed && (opening ? m_current.empty() : selected.empty()) && !m_shown.empty())
        row = 0;
    m_list->setCurrentRow(row);
    m_list->blockSignals(false);
    if (opening && row < 0) m_otherPath->setText(QString::fromStdString(m_current));
}

bool ChooseDeviceWindow::changed() const {
    return m_port != m_openPort || !SameDevice(m_target, m_current);
}

void ChooseDeviceWindow::accept() {
    const int n = m_portBox->value();
    std::string target = m_otherPath->text().trimmed().toStdString();
    if (target.empty() && m_list->currentRow() >= 0)
        target = m_shown[static_cast<std::size_t>(m_list->currentRow())].path;
    if (target.empty() || target[0] != '/') {
        ShowMessage(tr("Choose a device, or give its full path (such as %1).")
                        .arg(QStringLiteral("/dev/pts/3")));
        return;
    }
    m_port = n;
    m_target = target;
    QDialog::accept();
}
