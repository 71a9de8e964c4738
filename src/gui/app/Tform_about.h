#pragma once

#include <QDialog>

class QLabel;

// The about box: the program's title and version.
class Tform_about : public QDialog
{
    Q_OBJECT
public:
    explicit Tform_about(QWidget* parent = nullptr);

protected:
    // The release line in the installation's language, loaded at login after the box was made.
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_release = nullptr;
};
