// File > Profiles...: the robots' profiles (robots/profile_store.h) in a list, with New...,
// Duplicate..., Rename..., Delete and Export as Settings File..., and for the one chosen the
// team numbers and remote names it is chosen for. Each command changes the folder at once;
// a failure is said in a box. Made by whoever opens it (a menu item later); window's thread
// only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "platform/qt/file_dialog.h"
#include "robots/profile_store.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class ProfilesDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks for a name: true with `name` set when the user gave one.
    using NameAsker =
        std::function<bool(const QString& title, const QString& label, QString& name)>;
    // Shows a failure, or asks a yes-or-no question (boxes; tests hand in their own).
    using FailureShower = std::function<void(const QString& text)>;
    using Confirmer = std::function<bool(const QString& question)>;

    explicit ProfilesDialog(ProfileStore store, QWidget* parent = nullptr);

    // Seams for tests: the name prompts, the boxes and the export's file dialog.
    void SetNameAsker(NameAsker ask) { m_ask = std::move(ask); }
    void SetFailureShower(FailureShower show) { m_fail = std::move(show); }
    void SetConfirmer(Confirmer confirm) { m_confirm = std::move(confirm); }
    void SetFileDialogRunner(FileDialogRunner* runner) { m_files = runner; }

    QListWidget* list() const { return m_list; }
    QLineEdit* teamsField() const { return m_teams; }
    QLineEdit* remotesField() const { return m_remotes; }
    // The profile chosen in the list; "" for none.
    std::string current() const;
    void Choose(const std::string& name);

    void OnNew();
    void OnDuplicate();
    void OnRename();
    void OnDelete();
    void OnExport();

  private:
    void Fill(const std::string& choose);
    void ShowCurrent();
    void SaveChoice();
    bool AskName(const QString& title, const QString& label, QString& name);
    void Failed(const QString& what, const std::string& name);

    ProfileStore m_store;
    NameAsker m_ask;
    FailureShower m_fail;
    Confirmer m_confirm;
    QtFileDialogRunner m_qtFiles;
    FileDialogRunner* m_files = &m_qtFiles;
    QListWidget* m_list = nullptr;
    QLineEdit* m_teams = nullptr;
    QLineEdit* m_remotes = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_buttons[5] = {};
};
