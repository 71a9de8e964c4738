#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class Tform_main;

// Backup and restore of the desk's database by day, in the backup folder: the day's backup, and a
// restore from the backup chosen in the list, after which the console shows the restored rooms. The
// console stays usable while the dialog is open. On a server database the same through PostgreSQL's
// dump tools.
class TfrmBak : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBak(Tform_main& console);

    QLabel* Label1 = nullptr;
    QListWidget* flbFile = nullptr;
    QPushButton* BitBtn1 = nullptr; // restore
    QPushButton* BitBtn2 = nullptr; // backup
    QPushButton* BitBtn3 = nullptr; // exit

    void FormShow();
    void BitBtn2Click();
    void BitBtn1Click();
    // Lists the backups of the engine in use, newest first, and selects the first.
    void FillFileList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setCaptions();

    Tform_main& m_console;
};
