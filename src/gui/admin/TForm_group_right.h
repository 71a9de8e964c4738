#pragma once

#include "datastore/OperatorStore.h"
#include "gui/admin/AdminScreenSupport.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class Tform_main;

// The operator groups and their rights: groups added and renamed in place in the left list (the
// empty last row takes a new group, all its rights off); the rights of the chosen group, grouped
// by module, switched on and off in the right list, each change stored at once. The rebuild
// makes the group's right list again from the catalogue, all off.
class TForm_group_right : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_group_right(Tform_main& console);

    QTableWidget* G_groups = nullptr;
    QTreeWidget* G_rights = nullptr;
    QPushButton* B_rebuild = nullptr;

    void FormShow();
    void B_rebuildClick();
    void FormClose();

    // The group chosen in the left list (none on the empty row).
    const OperatorGroup* currentGroup() const;
    // The right's row in the right list.
    QTreeWidgetItem* rightItem(const QString& code) const;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setCaptions();
    void loadGroups();
    void addEmptyRow();
    void loadRights();
    void groupEdited(QTableWidgetItem* item);
    void rightChanged(QTreeWidgetItem* item, int column);
    void showError(const std::exception& e);

    Tform_main& m_console;
    ConsoleHold m_hold{m_console};
    QList<OperatorGroup> m_groups;
    bool m_loading = false;
};
