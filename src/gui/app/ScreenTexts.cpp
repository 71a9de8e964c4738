/*
 * Gathers the texts that a widget tree shows, as plain one-line strings in first-seen order. of
 * adds the window title, then hands the screen and each visible descendant to
 * Collector::addWidget, which picks the text by widget type. Menus recurse through their submenus.
 * Item views read their header captions and their first rows through the cell delegates. Every
 * text passes through add, which flattens rich text, joins lines and drops blanks and repeats.
 */
#include "gui/app/ScreenTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>

namespace ScreenTexts {
namespace {

// A grid's first rows are enough to show what its columns hold.
constexpr int kRowsPerGrid = 30;

class Collector
{
public:
    // Filled only through add, so it never holds an empty or a repeated entry.
    QStringList texts;

    void add(const QString& text)
    {
        QString t = text;
        // Rich text is parsed and read back as plain text, so markup such as <b> never reaches the
        // list.
        if (Qt::mightBeRichText(t)) {
            QTextDocument document;
            document.setHtml(t);
            t = document.toPlainText();
        }
        // Multiline text becomes one entry: "Room\nNo." turns into "Room / No.".
        t.replace(u'\n', QStringLiteral(" / "));
        t = t.trimmed();
        // A repeated text keeps the place where it first appeared.
        if (!t.isEmpty() && !texts.contains(t))
            texts.append(t);
    }

    void addMenu(const QList<QAction*>& actions)
    {
        for (QAction* action : actions) {
            // Hidden actions and separators add nothing. A submenu's own caption comes before its
            // entries.
            if (!action->isVisible() || action->isSeparator())
                continue;
            add(action->text());
            if (action->menu())
                addMenu(action->menu()->actions());
        }
    }

    void addView(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        QHeaderView* header = nullptr;
        if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        else if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->header();
        // Without a header, every column counts as shown.
        auto shown = [header](int column) { return !header || !header->isSectionHidden(column); };
        // A hidden header adds no captions, but the cells of its visible columns are still read.
        if (header && !header->isHidden())
            for (int c = 0; c < model->columnCount(); ++c)
                if (shown(c))
                    add(model->headerData(c, Qt::Horizontal).toString());
        // At most kRowsPerGrid rows are read: a 100-row grid gives its first 30.
        for (int r = 0; r < std::min(model->rowCount(), kRowsPerGrid); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                if (!shown(c))
                    continue;
                const QVariant value = model->index(r, c).data();
                // A styled delegate formats the value the way the cell draws it, in the view's
                // locale. Any other delegate, or none, falls back to the raw value's string.
                auto* delegate =
                    qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(model->index(r, c)));
                add(delegate ? delegate->displayText(value, view->locale()) : value.toString());
            }
    }

    void addWidget(QWidget* w)
    {
        // Only the first matching type is read. A line edit counts only when it is read-only, so
        // typed input is left out.
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(group->title());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        else if (auto* box = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < box->count(); ++i)
                add(box->itemText(i));
        else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->isReadOnly())
            add(edit->text());
        else if (auto* bar = qobject_cast<QMenuBar*>(w))
            addMenu(bar->actions());
        else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(w))
            addView(view); // a grid's header is read with its grid
    }
};

} // namespace

QStringList of(QWidget* screen)
{
    Collector c;
    // A child widget's title is never displayed, so only a top-level screen adds it.
    if (screen->isWindow())
        c.add(screen->windowTitle());
    c.addWidget(screen);
    // findChildren walks all descendants recursively, not just the direct children.
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        // A combo box's own line edit and list are its entries, already taken.
        if (!w->isVisibleTo(screen) || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        c.addWidget(w);
    }
    return c.texts;
}

} // namespace ScreenTexts
