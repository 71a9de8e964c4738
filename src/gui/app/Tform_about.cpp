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
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QLatin1String(Application::kTitle), this);
    title->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: bold; color: #1f3a93;"));
    auto* text =
        new QLabel(QStringLiteral("Front desk and back office of the hotel door-lock installation.\n"
                                  "Guest and staff key cards, room map, lock records, administration."),
                   this);
    m_release = new QLabel(this);
    m_release->setObjectName(QStringLiteral("about_release"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(m_release);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void Tform_about::showEvent(QShowEvent* event)
{
    m_release->setText(cfg::texts().label(Label::AboutRelease).arg(Release::text()));
    QDialog::showEvent(event);
}
