#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the program's title and version.
class Tform_about : public QDialog
{
    Q_OBJECT
public:
    explicit Tform_about(QWidget* parent = nullptr);

protected:
    // The texts in the installation's language, loaded at login after the box was made.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QLabel* m_release = nullptr;
    QPushButton* m_ok = nullptr;
};
