/*
 * Shared helpers for the set-up screens: field and grid setup, and ConsoleHold, which holds the
 * console for a screen at most once and releases only a hold it took.
 */
#include "gui/admin/AdminScreenSupport.h"

#include "gui/frontdesk/Tform_main.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>

void setDigitsOnly(QLineEdit* field, int maxDigits)
{
    field->setMaxLength(maxDigits);
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxDigits)), field));
}

void setRowList(QTableView* grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->setWordWrap(false);
    grid->horizontalHeader()->setStretchLastSection(true);
}

void ConsoleHold::take(QWidget* screen)
{
    if (m_held)
        return;
    // With the console disabled, the screen only enables itself and m_held stays false, so
    // release() leaves the console alone.
    if (!m_console.isEnabled()) {
        screen->setEnabled(true);
        return;
    }
    m_console.HoldForScreen(screen, true);
    m_held = true;
}

void ConsoleHold::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_console.ReleaseFromScreen();
}
