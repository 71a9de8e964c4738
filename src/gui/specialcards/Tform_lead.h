#pragma once

#include "gui/specialcards/SpecialScreenParts.h"
#include "specialcards/GuideCard.h"

#include <QDateTime>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class StatusPanels;
class Tform_main;

// The guide-card screen: the holder, and the card valid from two hours ago for 30 days.
class Tform_lead : public QWidget
{
    Q_OBJECT
public:
    explicit Tform_lead(Tform_main& console);

    SpecialScreens::HolderFields Holder;
    QLabel* L_card_no = nullptr;
    QLineEdit* T_card_no = nullptr;
    QPushButton* B_issue = nullptr;
    QPushButton* B_exit = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    void FormShow();
    void B_issueClick();
    void FormClose();
    // The end of the next card's validity (the screen's hidden check-out).
    QDateTime checkout() const { return m_checkout; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void resetDates();

    Tform_main& m_console;
    QDateTime m_checkout;
};
