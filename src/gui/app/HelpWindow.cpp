/*
 * Shows the installed Markdown manual in one help window, choosing the page from the object name
 * of the window in front and the folder from the language. show gets the page through pageFor, the
 * folder through manualFolder and the window through browser. browser reuses the window kept in
 * g_browser while it has the same owner; otherwise it closes that window and builds a new one.
 * F1Filter catches an unmodified F1 key press on any widget and calls show for the active window,
 * except when the help window itself is active.
 */
#include "gui/app/HelpWindow.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "platform/InstallPaths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

namespace HelpWindow {
namespace {

// The manual's page of each screen, by the start of the window's object name.
struct PageOfScreen
{
    const char* windowPrefix;
    const char* page;
};
// Searched in order and matched by prefix, so the first entry whose prefix starts the name wins:
// "form_main2" would get checkin.md. A prefix that begins a longer one must come after it, or the
// longer entry is never reached.
constexpr PageOfScreen kPages[] = {
    {"form_first_start", "first-start.md"},
    {"form_login", "first-start.md"},
    {"Form_wellcome", "troubleshooting.md"},
    {"form_main", "checkin.md"},
    {"Form_issue_card", "checkin.md"},
    {"Form_readcard", "cards.md"},
    {"Form_nocard_cancel", "lost-cards.md"},
    {"Form_issue_allcard", "staff-cards.md"},
    {"form_read_allcard", "staff-cards.md"},
    {"form_update_timecard", "staff-cards.md"},
    {"Form_issue_setcard", "staff-cards.md"},
    {"Form_issue_qudian", "staff-cards.md"},
    {"Form_init", "staff-cards.md"},
    {"form_lead", "staff-cards.md"},
    {"Form_getdata", "collection.md"},
    {"Form_getmj", "collection.md"},
    {"Form_getxgk", "collection.md"},
    {"Form_print_unlock", "collection.md"},
    {"frmBak", "backup.md"},
};

// The one help window. It is deleted on close and the QPointer then reads null, so a closed window
// is rebuilt rather than reused.
QPointer<QTextBrowser> g_browser;

QString manualFolder(const QString& language)
{
    // An explicit language picks its subfolder of the doc directory whether or not that folder
    // exists; show then reports the missing page.
    if (!language.isEmpty())
        return QDir(InstallPaths::docDir()).filePath(language);
    // The manual in the language of the installation's texts: Chinese when the manual's own
    // caption in the text table is written in Chinese characters.
    const QString caption = cfg::texts().form(Form::Help);
    // A single such character anywhere in the caption is enough to choose zh.
    const bool chinese =
        std::any_of(caption.begin(), caption.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
    return QDir(InstallPaths::docDir()).filePath(chinese ? QStringLiteral("zh") : QStringLiteral("en"));
}

QTextBrowser* browser(QWidget* window)
{
    // A modal dialog blocks every window but its own: the help window is then the dialog's.
    QWidget* owner = window && window == QApplication::activeModalWidget() ? window : nullptr;
    // Reused only while its owner is unchanged. Over a different modal dialog, or with no dialog
    // any more, the old window would have the wrong parent, so it is closed and built again.
    if (g_browser && g_browser->parentWidget() == owner)
        return g_browser;
    if (g_browser)
        g_browser->close();
    // With a modal dialog as parent, the window stays usable while that dialog blocks the rest.
    // Qt::Window keeps it a separate top-level window rather than a child drawn inside the dialog.
    auto* browser = new QTextBrowser(owner);
    browser->setWindowFlag(Qt::Window);
    // Closing the window deletes it, which clears g_browser.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName(QStringLiteral("form_help"));
    browser->setOpenExternalLinks(true);
    browser->setWindowTitle(cfg::texts().form(Form::Help));
    browser->resize(760, 620);
    g_browser = browser;
    return browser;
}

} // namespace

QString pageFor(const QString& windowName)
{
    // The first matching prefix in kPages order wins. An empty name, which show passes for a null
    // window, starts with no prefix and so falls through to index.md.
    for (const PageOfScreen& entry : kPages)
        if (windowName.startsWith(QLatin1String(entry.windowPrefix)))
            return QLatin1String(entry.page);
    return QStringLiteral("index.md");
}

QTextBrowser* show(QWidget* window, const QString& page, const QString& language)
{
    const QString chosen = page.isEmpty() ? pageFor(window ? window->objectName() : QString()) : page;
    const QString folder = manualFolder(language);
    QTextBrowser* view = browser(window);
    const QString file = QDir(folder).filePath(chosen);
    // When the page is missing, the window shows the not-installed label with the folder filled
    // in, so the user sees where the manual was looked for.
    if (QFileInfo::exists(file)) {
        // The search path lets relative links and images in the Markdown resolve inside the same
        // language folder.
        view->setSearchPaths({folder});
        view->setSource(QUrl::fromLocalFile(file), QTextDocument::MarkdownResource);
    } else {
        view->setPlainText(cfg::texts().label(Label::HelpNotInstalled).arg(QDir::toNativeSeparators(folder)));
    }
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

bool F1Filter::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events for every object. Only widgets count, and the modifiers must be none,
    // so Shift+F1 and the like pass through untouched.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
        // The active window, not watched, chooses the page, because F1 may reach any widget inside
        // it.
        QWidget* window = QApplication::activeWindow();
        // F1 pressed in the help window itself falls through, so the help window is never reopened
        // over itself.
        if (window && window != g_browser) {
            show(window);
            // Returning true consumes the key, so the focused widget does not handle it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace HelpWindow
