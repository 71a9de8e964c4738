#pragma once

class Tform_main;

// The opening-record screens on the console's commands: lock records (GetData1, N19),
// access-control records (N17, N20), patrol records (N18) and the PDA file (PDA3).
void installRecordScreens(Tform_main& main);
