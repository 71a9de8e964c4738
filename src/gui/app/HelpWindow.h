#pragma once

#include <QObject>
#include <QString>

class QTextBrowser;
class QWidget;

// The manual in a window of the program (installed as Markdown in share/doc/tolvane/<language>/):
// F1 opens it at the page of the window in front, in the installation's language.
namespace HelpWindow {

// The manual's page for a window (by its object name); "index.md" when it has none of its own.
QString pageFor(const QString& windowName);

// Shows the help window at the page of window (or at page when given), in the installation's
// language, or in language ("en", "zh") when given: the first start has no installation yet.
// Over a modal dialog the help window belongs to that dialog, so it can be scrolled while the
// dialog waits. Returns the help window.
QTextBrowser* show(QWidget* window, const QString& page = QString(), const QString& language = QString());

// Opens the help window for the active window when F1 reaches no shortcut of it (the screens
// over the console); installed once on the application.
class F1Filter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace HelpWindow
