#include "ui/profiles_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "settings/settings_file.h"
#include "ui/settings_commands.h"

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

std::string Join(const std::vector<int>& teams) {
    std::string text;
    for (int team : teams) text += (text.empty() ? "" : ", ") + std::to_string(team);
    return text;
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// "1234, 56" as team numbers; false for anything else.
bool ReadTeams(const QString& text, std::vector<int>& teams) {
    teams.clear();
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int team = part.trimmed().toInt(&ok);
        if (!ok || team < 0 || team > 4095) return false;
        teams.push_back(team);
    }
    return true;
}

}  // namespace

ProfilesDialog::ProfilesDialog(ProfileStore store, QWidget* parent)
    : QDialog(parent), m_store(std::move(store)) {
    setWindowTitle(tr("Profiles"));
    m_ask = [this](const QString& title, const QString& label, QString& name) {
        bool ok = false;
        const QString given =
            QInputDialog::getText(this, title, label, QLineEdit::Normal, name, &ok);
        if (ok) name = given;
        return ok;
    };
    m_fail = [this](const QString& text) { QMessageBox::warning(this, tr("Profiles"), text); };
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, tr("Profiles"), question) == QMessageBox::Yes;
    };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_list = new QListWidget(this);
    top->addWidget(m_list, 1);
    auto* column = new QVBoxLayout;
    const QString texts[5] = {tr("&New..."), tr("D&uplicate..."), tr("&Rename..."), tr("&Delete"),
                              tr("&Export as Settings File...")};
    void (ProfilesDialog::*commands[5])() = {&ProfilesDialog::OnNew, &ProfilesDialog::OnDuplicate,
                                             &ProfilesDialog::OnRename, &ProfilesDialog::OnDelete,
                                             &ProfilesDialog::OnExport};
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new QPushButton(texts[i], this);
        m_buttons[i]->setAutoDefault(false);
        connect(m_buttons[i], &QPushButton::clicked, this, commands[i]);
        column->addWidget(m_buttons[i]);
    }
    column->addStretch(1);
    top->addLayout(column);
    layout->addLayout(top, 1);

    auto* form = new QFormLayout;
    m_teams = new QLineEdit(this);
    m_teams->setPlaceholderText(tr("1234, 5678"));
    m_remotes = new QLineEdit(this);
    m_remotes->setPlaceholderText(tr("pit-1, 1234"));
    form->addRow(tr("For &teams:"), m_teams);
    form->addRow(tr("For remote &names:"), m_remotes);
    layout->addLayout(form);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] { ShowCurrent(); });
    connect(m_teams, &QLineEdit::editingFinished, this, [this] { SaveChoice(); });
    connect(m_remotes, &QLineEdit::editingFinished, this, [this] { SaveChoice(); });
    Fill({});
    resize(560, 420);
}

std::string ProfilesDialog::current() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item != nullptr ? item->text().toStdString() : std::string();
}

void ProfilesDialog::Choose(const std::string& name) {
    const QList<QListWidgetItem*> found = m_list->findItems(Text(name), Qt::MatchExactly);
    if (!found.isEmpty()) m_list->setCurrentItem(found.front());
}

void ProfilesDialog::Fill(const std::string& choose) {
    m_list->clear();
    for (const std::string& name : m_store.Names()) m_list->addItem(Text(name));
    Choose(choose);
    if (m_list->currentItem() == nullptr && m_list->count() > 0) m_list->setCurrentRow(0);
    ShowCurrent();
}

void ProfilesDialog::ShowCurrent() {
    const std::string name = current();
    for (int i = 1; i < 5; ++i) m_buttons[i]->setEnabled(!name.empty());
    m_teams->setEnabled(!name.empty());
    m_remotes->setEnabled(!name.empty());
    RobotProfile profile;
    std::string problems;
    if (name.empty() || !m_store.Read(name, profile, &problems)) {
        m_teams->clear();
        m_remotes->clear();
        m_summary->setText(name.empty() ? tr("No profile yet: New... makes one.") : QString());
        return;
    }
    m_teams->setText(Text(Join(profile.teams)));
    m_remotes->setText(Text(Join(profile.remotes)));
    QString summary = tr("%1: %2 alarm rules%3, %4 plots.")
                          .arg(Text(m_store.PathOf(name)))
                          .arg(profile.Rules().size())
                          .arg(profile.ownRules ? QString() : tr(" (the default ones)"))
                          .arg(profile.plots.size());
    if (!problems.empty()) summary += QLatin1Char('\n') + Text(problems);
    m_summary->setText(summary);
}

void ProfilesDialog::SaveChoice() {
    const std::string name = current();
    RobotProfile profile;
    if (name.empty() || !m_store.Read(name, profile)) return;
    std::vector<int> teams;
    if (!ReadTeams(m_teams->text(), teams)) {
        m_fail(tr("The teams are numbers from 0 to 4095, with commas between them."));
        m_teams->setText(Text(Join(profile.teams)));
        return;
    }
    std::vector<std::string> remotes;
    for (const QString& part : m_remotes->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty()) remotes.push_back(part.trimmed().toStdString());
    }
    if (teams == profile.teams && remotes == profile.remotes) return;
    profile.teams = teams;
    profile.remotes = remotes;
    if (!m_store.Write(name, profile)) Failed(tr("Cannot save the profile %1"), name);
}

bool ProfilesDialog::AskName(const QString& title, const QString& label, QString& name) {
    for (;;) {
        if (!m_ask(title, label, name)) return false;
        name = name.trimmed();
        if (IsValidProfileName(name.toStdString())) return true;
        m_fail(
            tr("A profile's name is 1 to 64 letters, digits, blanks, '.', '_' and '-', and "
               "does not start with a '.'."));
    }
}

void ProfilesDialog::Failed(const QString& what, const std::string& name) {
    const int error = errno;
    m_fail(what.arg(Text(name)) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'));
}

void ProfilesDialog::OnNew() {
    QString name;
    if (!AskName(tr("New Profile"), tr("Name of the new profile:"), name)) return;
    if (!m_store.Create(name.toStdString()))
        return Failed(tr("Cannot make the profile %1"), name.toStdString());
    Fill(name.toStdString());
}

void ProfilesDialog::OnDuplicate() {
    const std::string from = current();
    if (from.empty()) return;
    QString name = tr("%1 copy").arg(Text(from));
    if (!AskName(tr("Duplicate Profile"), tr("Name of the copy:"), name)) return;
    if (!m_store.Duplicate(from, name.toStdString()))
        return Failed(tr("Cannot make the profile %1"), name.toStdString());
    Fill(name.toStdString());
}

void ProfilesDialog::OnRename() {
    const std::string from = current();
    if (from.empty()) return;
    QString name = Text(from);
    if (!AskName(tr("Rename Profile"), tr("New name of %1:").arg(Text(from)), name)) return;
    if (!m_store.Rename(from, name.toStdString()))
        return Failed(tr("Cannot rename the profile %1"), from);
    Fill(name.toStdString());
}

void ProfilesDialog::OnDelete() {
    const std::string name = current();
    if (name.empty() || !m_confirm(tr("Delete the profile %1?").arg(Text(name)))) return;
    if (!m_store.Remove(name)) return Failed(tr("Cannot delete the profile %1"), name);
    Fill({});
}

void ProfilesDialog::OnExport() {
    const std::string name = current();
    if (name.empty()) return;
    std::string path = name + "." + kSettingsDefaultExtension;
    // Like Save Settings, the export writes its values into an existing file without a question.
    FileDialogOptions options;
    options.save = true;
    options.title = tr("Export the Profile %1 as a Settings File").arg(Text(name));
    options.filter = SettingsFileFilter();
    options.defaultExtension = QString::fromLatin1(kSettingsDefaultExtension);
    if (!m_files->Run(options, path)) return;
    if (!m_store.ExportSettings(name, path)) Failed(tr("Cannot export the profile %1"), name);
}
