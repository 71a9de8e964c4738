#pragma once

class QTableView;
class Tform_main;

// The opening-record screens on the console's commands: lock records (GetData1, N19),
// access-control records (N17, N20), patrol records (N18) and the PDA file (PDA3).
void installRecordScreens(Tform_main& main);

// A grid of opening records: whole rows selected, nothing edited in place, columns as wide as
// their text and the last one taking the rest.
void setUpRecordGrid(QTableView* grid);
