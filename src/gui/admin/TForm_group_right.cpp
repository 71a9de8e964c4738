/*
 * Edits operator groups and their rights through an OperatorStore opened on the data module's
 * connection. The left table lists the stored groups plus one empty trailing row. Editing a cell
 * adds or renames a group through GroupRights, and the text is put back when that is refused. Each
 * change of current row rebuilds the right tree for that group: one top-level node per module,
 * with one checkable child per right that carries its code under kCodeRole. Ticking one stores it
 * at once. m_loading stops the change handlers while the code itself fills the widgets. Showing
 * takes the console hold; closing releases it and emits closed.
 */
#include "gui/admin/TForm_group_right.h"

#include "admin/Operators.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

// Short access to the text tables used for every caption and message.
const TextTables& T()
{
    return cfg::texts();
}

// Role under which each right item keeps its code; rightItem and rightChanged read it back from
// column 0.
constexpr int kCodeRole = Qt::UserRole;

} // namespace

TForm_group_right::TForm_group_right(Tform_main& console)
    : QWidget(&console, Qt::Window | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("Form_group_right"));
    auto* outer = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    outer->addLayout(lists, 1);
    G_groups = named<QTableWidget>(this, "G_groups");
    G_groups->setColumnCount(1);
    G_groups->verticalHeader()->hide();
    G_groups->horizontalHeader()->setStretchLastSection(true);
    G_groups->setSelectionBehavior(QAbstractItemView::SelectRows);
    G_groups->setSelectionMode(QAbstractItemView::SingleSelection);
    // With any key starting an edit, typing on the empty row is enough to begin a new group name.
    G_groups->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    G_groups->setMaximumWidth(240);
    lists->addWidget(G_groups);
    G_rights = named<QTreeWidget>(this, "G_rights");
    G_rights->setColumnCount(2);
    G_rights->header()->setStretchLastSection(false);
    G_rights->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    G_rights->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lists->addWidget(G_rights, 1);
    B_rebuild = named<QPushButton>(this, "B_rebuild");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_rebuild);
    buttons->addStretch();
    outer->addLayout(buttons);
    resize(700, 520);

    // itemChanged also fires when the code writes items, which is why groupEdited and rightChanged
    // check m_loading first.
    connect(G_groups, &QTableWidget::itemChanged, this, &TForm_group_right::groupEdited);
    connect(G_groups, &QTableWidget::currentCellChanged, this, [this] { loadRights(); });
    connect(G_rights, &QTreeWidget::itemChanged, this, &TForm_group_right::rightChanged);
    connect(B_rebuild, &QPushButton::clicked, this, &TForm_group_right::B_rebuildClick);
}

void TForm_group_right::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_group_right::FormShow()
{
    setCaptions();
    loadGroups();
    // When row 0 is already current, no currentCellChanged fires, so the rights are loaded
    // explicitly on the next line.
    G_groups->setCurrentCell(0, 0);
    loadRights();
    // The console is held for as long as this window is open; FormClose releases it.
    m_hold.take(this);
}

void TForm_group_right::setCaptions()
{
    setWindowTitle(T().menu(Menu::GroupRights));
    G_groups->setHorizontalHeaderLabels({T().label(Label::RightName)});
    G_rights->setHeaderLabels({T().label(Label::RightName), T().label(Label::RightAllowed)});
    B_rebuild->setText(T().button(Button::RebuildRights));
}

void TForm_group_right::showError(const std::exception& e)
{
    MessageBox::error(this, QString::fromUtf8(e.what()));
}

void TForm_group_right::loadGroups()
{
    // Keeps the current row across the reload; no current row (-1) becomes row 0.
    const int row = std::max(0, G_groups->currentRow());
    // Set while filling, so the itemChanged and currentCellChanged signals raised by setItem and
    // setCurrentCell do not reach the handlers.
    m_loading = true;
    try {
        OperatorStore store(DataM().Conn);
        // On failure m_groups keeps its previous contents, and the table is rebuilt from those.
        m_groups = store.groups();
    } catch (const std::exception& e) {
        showError(e);
    }
    G_groups->setRowCount(static_cast<int>(m_groups.size()));
    for (int i = 0; i < m_groups.size(); ++i)
        G_groups->setItem(i, 0, new QTableWidgetItem(m_groups[i].name));
    addEmptyRow();
    // Clamped to the new last row. For example, with row 5 remembered and 3 groups plus the empty
    // row (4 rows), row 3 becomes current, which is the empty row.
    G_groups->setCurrentCell(std::min(row, G_groups->rowCount() - 1), 0);
    m_loading = false;
}

const OperatorGroup* TForm_group_right::currentGroup() const
{
    const int row = G_groups->currentRow();
    // The empty row's index equals m_groups.size(), so it yields null.
    return row >= 0 && row < m_groups.size() ? &m_groups[row] : nullptr;
}

void TForm_group_right::loadRights()
{
    // Also stops re-entry caused by the tree's own itemChanged signals while it is rebuilt.
    if (m_loading)
        return;
    m_loading = true;
    G_rights->clear();
    const OperatorGroup* group = currentGroup();
    // Rebuild needs a real group, so it is disabled on the empty row.
    B_rebuild->setEnabled(group != nullptr);
    try {
        if (group) {
            OperatorStore store(DataM().Conn);
            QTreeWidgetItem* module = nullptr;
            for (const GroupRight& right : store.groupRights(group->id)) {
                // A new module node starts whenever the module text differs from the previous
                // right's. Rights of one module that do not arrive together therefore produce
                // separate nodes.
                if (!module || module->text(0) != right.module()) {
                    module = new QTreeWidgetItem(G_rights, {right.module()});
                    // Module nodes are only enabled: not selectable and not checkable.
                    module->setFlags(Qt::ItemIsEnabled);
                    module->setExpanded(true);
                }
                auto* item = new QTreeWidgetItem(module, {right.description});
                item->setData(0, kCodeRole, right.code);
                item->setToolTip(0, right.code);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                // The tick lives in column 1, which is the only column rightChanged acts on.
                item->setCheckState(1, right.granted ? Qt::Checked : Qt::Unchecked);
            }
        }
    } catch (const std::exception& e) {
        showError(e);
    }
    m_loading = false;
}

QTreeWidgetItem* TForm_group_right::rightItem(const QString& code) const
{
    // Searches both tree levels in order and returns the first child whose stored code matches, or
    // null.
    for (int m = 0; m < G_rights->topLevelItemCount(); ++m) {
        QTreeWidgetItem* module = G_rights->topLevelItem(m);
        for (int r = 0; r < module->childCount(); ++r)
            if (module->child(r)->data(0, kCodeRole).toString() == code)
                return module->child(r);
    }
    return nullptr;
}

void TForm_group_right::groupEdited(QTableWidgetItem* item)
{
    if (m_loading)
        return;
    // The item is still being written when this runs: it is changed in place, never replaced.
    const int row = item->row();
    // A row index equal to the group count is the empty trailing row.
    const bool isNew = row >= m_groups.size();
    // Nothing is stored for an empty new row or an unchanged name, for example when an edit is
    // committed without changes.
    if ((isNew && item->text().isEmpty()) || (!isNew && item->text() == m_groups[row].name))
        return;
    // 0 means stored, a positive value is an except code from GroupRights, and -1 means an
    // exception whose error has already been shown.
    int refusal = 0;
    try {
        OperatorStore store(DataM().Conn);
        if (isNew) {
            const GroupRights::AddGroupResult added = GroupRights::AddGroup(store, item->text(), {});
            refusal = added.except;
            if (refusal == 0) {
                m_groups.append(added.group);
                // The former empty row now belongs to the new group, so a fresh empty row is
                // appended for the next one.
                addEmptyRow();
            }
        } else {
            refusal = GroupRights::RenameGroup(store, m_groups[row].id, item->text());
            if (refusal == 0)
                m_groups[row].name = item->text();
        }
    } catch (const std::exception& e) {
        showError(e);
        // -1 still triggers the revert below, but no second message.
        refusal = -1;
    }
    if (refusal != 0) {
        if (refusal > 0)
            MessageBox::warning(this, T().except(refusal));
        // The guard keeps the restored text from re-entering groupEdited as a fresh edit.
        m_loading = true;
        // A new row goes back to empty, and a renamed row goes back to the stored name.
        item->setText(isNew ? QString() : m_groups[row].name);
        m_loading = false;
    }
    // Reloaded because the edited row may now be a group whose rights should show.
    loadRights();
}

void TForm_group_right::addEmptyRow()
{
    // The flag is restored rather than cleared, because loadGroups calls this while its own guard
    // is set and must keep it set.
    const bool loading = m_loading;
    m_loading = true;
    const int row = G_groups->rowCount();
    G_groups->insertRow(row);
    G_groups->setItem(row, 0, new QTableWidgetItem);
    m_loading = loading;
}

void TForm_group_right::rightChanged(QTreeWidgetItem* item, int column)
{
    const OperatorGroup* group = currentGroup();
    // Only tick changes in column 1 are stored, and only when a real group is current.
    if (m_loading || column != 1 || !group)
        return;
    try {
        OperatorStore store(DataM().Conn);
        GroupRights::SetRight(store, group->id, item->data(0, kCodeRole).toString(),
                              item->checkState(1) == Qt::Checked);
    } catch (const std::exception& e) {
        showError(e);
        // After a failed store the tree is rebuilt, so the tick shows the stored state again.
        loadRights();
    }
}

void TForm_group_right::B_rebuildClick()
{
    const OperatorGroup* group = currentGroup();
    // Rebuilds only after the operator answers Yes.
    if (!group || MessageBox::question(this, T().state(State::RebuildRightsQuestion)) != QMessageBox::Yes)
        return;
    try {
        OperatorStore store(DataM().Conn);
        GroupRights::Rebuild(store, group->id);
    } catch (const std::exception& e) {
        showError(e);
    }
    // Reloads even after a failure, so the tree matches whatever the store now holds.
    loadRights();
}

void TForm_group_right::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm_group_right::FormClose()
{
    // A name still being typed is stored as the list closes.
    G_groups->setFocus();
    // Gives the console back once the pending name has been stored.
    m_hold.release();
    Q_EMIT closed();
}
