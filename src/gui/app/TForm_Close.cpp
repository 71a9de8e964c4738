/*
 * Shows a small frameless window that stays on top while the program closes. When the program
 * shows it, the window centres itself on the primary screen, shows the closing label and, on a
 * PostgreSQL connection, builds a connection string from the sys ini file. The single-shot timer
 * then fires 1.5 seconds later. The timer calls Delay(500), runs the stored procedure
 * Auto_count_cardnum only when a string was built, records whether it ran in m_procedureRan and
 * emits done.
 */
#include "gui/app/TForm_Close.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/TDataM.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TForm_Close::TForm_Close(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_Close"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("font-size: 14pt; color: #1f3a93;"));
    layout->addWidget(Label1);
    setStyleSheet(QStringLiteral("TForm_Close { background: #f4f7fb; border: 1px solid #9fb3c8; }"));
    resize(360, 120);
    Timer1.setInterval(1500);
    // Single-shot, so each show runs the closing work once.
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TForm_Close::Timer1Timer);
}

void TForm_Close::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Only a show made by the program centres the window and starts the work again.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TForm_Close::FormShow()
{
    Label1->setText(cfg::texts().label(Label::ProgramClosing)); // the language of the login's texts
    // The recount runs on the server database only; an embedded database simply closes.
    m_connectionString.clear();
    if (DataM().Conn.engine() == Engine::PostgreSQL) {
        const IniFile sys(cfg::sysIniPath());
        SysSettings s = cfg::sys();
        // Each value is read fresh from the [sys] section over a copy of cfg::sys(), falling back
        // to the defaults given when a key is absent.
        s.password = sys.readString(QStringLiteral("sys"), QStringLiteral("password"), QString());
        s.userId = sys.readString(QStringLiteral("sys"), QStringLiteral("User ID"), QStringLiteral("sa"));
        s.initialCatalog = sys.readString(QStringLiteral("sys"), QStringLiteral("Initial Catalog"),
                                          QStringLiteral("lodgex"));
        s.dataSource = sys.readString(QStringLiteral("sys"), QStringLiteral("Data Source"),
                                      QLatin1String(SysSettings::kDefaultMachine));
        s.workstationId = sys.readString(QStringLiteral("sys"), QStringLiteral("WorkstationID"),
                                         QLatin1String(SysSettings::kDefaultMachine));
        m_connectionString = ConnectionString::buildSqlServer(s);
    }
    Timer1.start();
}

void TForm_Close::Timer1Timer()
{
    Delay(500);
    // m_procedureRan is false for an empty string or a failed call. done is emitted in both cases.
    m_procedureRan = !m_connectionString.isEmpty() &&
                     TDataM::RunStoredProcedure(m_connectionString, QStringLiteral("Auto_count_cardnum"));
    Q_EMIT done();
}
