/*
 * Creates each record screen once at install and binds console commands to functions that show it
 * over the console. It also gives record grids their shared settings.
 */
#include "gui/records/RecordScreens.h"

#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/records/CollectionScreens.h"
#include "gui/records/TForm_print_unlock.h"

#include <QHeaderView>
#include <QTableView>

void installRecordScreens(Tform_main& main)
{
    // Owned by the console, created once like every screen.
    auto* getdata = new TForm_getdata(main);
    auto* getmj = new TForm_getmj(main);
    auto* getxgk = new TForm_getxgk(main);
    auto* printUnlock = new TForm_print_unlock(main);
    // opener captures the screen pointer, so every run of a command reshows the same window
    // instead of building a new one. Two commands each lead to getdata and to getmj.
    auto opener = [](QWidget* screen) {
        return [screen](Tform_main& console) { ReadingScreens::showOverConsole(screen, &console); };
    };
    for (const char* command : {"GetData1", "N19"})
        main.setScreen(QLatin1String(command), opener(getdata));
    for (const char* command : {"N17", "N20"})
        main.setScreen(QLatin1String(command), opener(getmj));
    main.setScreen(QStringLiteral("N18"), opener(getxgk));
    main.setScreen(QStringLiteral("PDA3"), opener(printUnlock));
}

void setUpRecordGrid(QTableView* grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    // This minimum size keeps the grid at least 720 by 240 pixels inside its tab.
    grid->setMinimumSize(720, 240);
}
