#pragma once

#include "records/PdaImport.h"

#include <QWidget>
#include <memory>

class DataSet;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimeEdit;
class Tform_main;

// The opening records of one lock from the handheld programming unit's file: loaded into
// unlock_log, shown by kind and time, filtered by opening time, previewed and printed. The
// console's refresh stands still while it is open.
class TForm_print_unlock : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_print_unlock(Tform_main& console);
    ~TForm_print_unlock() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit1 = nullptr;           // room number of the loaded file
    QDateEdit* DateTimePicker1 = nullptr; // collection date
    QTimeEdit* DateTimePicker2 = nullptr; // collection time
    QDateEdit* DateTimePicker3 = nullptr; // filter start: date
    QTimeEdit* DateTimePicker4 = nullptr; //               time
    QDateEdit* DateTimePicker5 = nullptr; // filter end: date
    QTimeEdit* DateTimePicker6 = nullptr; //             time
    QTableView* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr; // load the file
    QPushButton* Button6 = nullptr; // apply the opening-time filter
    QPushButton* Button3 = nullptr; // preview
    QPushButton* Button4 = nullptr; // print

    // The table the grid shows (ADOTable1): unlock_log in the current view.
    DataSet& table() const { return *m_table; }
    const PdaImport::ViewState& viewState() const { return m_state; }
    const PdaImport::LoadResult& lastLoad() const { return m_lastLoad; }

    // The file loaded (default: data.txt in the installation folder).
    void setFile(const QString& file) { m_file = file; }

    void FormShow();
    void Button1Click();
    void Button6Click();
    void Button3Click();
    void Button4Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void setCaptions();
    void reopenTable();

    Tform_main& m_console;
    std::unique_ptr<DataSet> m_table;
    PdaImport::ViewState m_state;
    PdaImport::LoadResult m_lastLoad;
    QString m_file;
    bool m_gridConnected = false;
};
