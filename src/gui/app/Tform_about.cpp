/*
 * Builds the about dialog: a fixed title taken from the application, a release line, a
 * word-wrapped description and a button that accepts the dialog. Every text except the title is
 * filled from the current language tables each time the dialog is shown, so a change of language
 * appears at the next opening.
 */
#include "gui/app/Tform_about.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/app/Application.h"
#include "platform/Release.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tform_about::Tform_about(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("form_about"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QLatin1String(Application::kTitle), this);
    title->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: bold; color: #1f3a93;"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_release = new QLabel(this);
    m_release->setObjectName(QStringLiteral("about_release"));
    m_ok = new QPushButton(this);
    auto* ok = m_ok;
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(m_release);
    layout->addWidget(m_text);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void Tform_about::showEvent(QShowEvent* event)
{
    // The texts of the installation's language, read when shown (the language can change).
    const TextTables& t = cfg::texts();
    setWindowTitle(t.menu(Menu::About));
    m_text->setText(t.label(Label::AboutDescription));
    m_ok->setText(t.button(Button::Confirm));
    // The release label's text holds a placeholder that receives the release string.
    m_release->setText(t.label(Label::AboutRelease).arg(Release::text()));
    QDialog::showEvent(event);
}
