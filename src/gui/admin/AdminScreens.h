#pragma once

class Tform_main;

// Creates the administration screens that look back and keep the data as children of the console and
// hooks them to its commands: M_sys_log (system log), M_card_log (card history), N12 and N13 (backup and
// restore), N3 (data tidy). The screens are found by their object names: Form_sys_log, Form_Select,
// frmBak, F_del_data.
void installAdminScreens(Tform_main& main);
