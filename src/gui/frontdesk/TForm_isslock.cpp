/*
 * A frameless, always-on-top notice with one label and a Close button. Its captions are read from
 * the text tables on each non-spontaneous show, after which it centres on its parent and emits
 * opened. Every close, by the button or otherwise, emits closedByOperator, so whoever holds the
 * console can pair the two signals.
 */
#include "gui/frontdesk/TForm_isslock.h"

#include "config/Settings.h"
#include "config/TextIds.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm_isslock::TForm_isslock(QWidget* console)
    : QWidget(console, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_isslock"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: bold; color: #1f3a93;"));
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Label1, 1);
    layout->addWidget(Button1, 0, Qt::AlignCenter);
    setStyleSheet(QStringLiteral("TForm_isslock { background: #fffbe8; border: 2px solid #e0b000; }"));
    resize(380, 150);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
}

void TForm_isslock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows sent by the window system, such as a restore from minimised, neither reload the texts
    // nor emit opened again.
    if (event->spontaneous())
        return;
    setWindowTitle(cfg::texts().form(Form::WritingGuestCard));
    Label1->setText(cfg::texts().label(Label::WritingGuestCard));
    Button1->setText(cfg::texts().button(Button::Close));
    if (QWidget* console = parentWidget())
        move(console->geometry().center() - rect().center());
    Q_EMIT opened();
}

void TForm_isslock::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Emitted after the base handler on every close, so closing through Button1 reports too.
    Q_EMIT closedByOperator();
}
