#pragma once

#include <QDialog>
#include <QString>

class IniFile;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The first start of a desk without an installation: where the installation lives (this computer,
// a shared folder, or a PostgreSQL server), the hotel's name, the site code (new or an old
// installation's), the first operator and the card encoder's port. Create makes the home with
// HomeSetup::Create and remembers it; the dialog is then accepted and folder() names the home.
// Its texts are the installed text table of the system's language (share/tolvane/ic.ini.<lang>).
class FirstStartDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstStartDialog(const QString& suggestedFolder, QWidget* parent = nullptr);
    ~FirstStartDialog() override;

    QString folder() const { return m_created; }

    // The widgets by role, for tests.
    QLineEdit* folderEdit() const { return m_folder; }
    QLineEdit* operatorEdit() const { return m_operator; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* repeatEdit() const { return m_repeat; }
    QComboBox* portBox() const { return m_port; }
    QLabel* errorLabel() const { return m_error; }
    void create();

private:
    QString text(const char* table, int index) const;
    QWidget* makeWhereBox();
    QWidget* makeHotelBox();
    QWidget* makeOperatorBox();
    void updateEnabled();
    void browseFolder();
    void browseOldSettings();
    void showError(const QString& message);
    QString chosenPort() const;

    std::unique_ptr<IniFile> m_texts;
    QString m_language;
    QButtonGroup* m_where = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_database = nullptr;
    QLineEdit* m_serverUser = nullptr;
    QLineEdit* m_serverPassword = nullptr;
    QLineEdit* m_hotel = nullptr;
    QRadioButton* m_newSite = nullptr;
    QLineEdit* m_oldSettings = nullptr;
    QLineEdit* m_operator = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_repeat = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_languageBox = nullptr;
    QLabel* m_error = nullptr;
    QString m_created;
};
