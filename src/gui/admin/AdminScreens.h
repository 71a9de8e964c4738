#pragma once

class Tform_main;

// Creates the administration screens as children of the console (so they live as long as it) and
// hooks them to its commands:
// - set-up: M_room_setting (room setup, with the room types docked at its right), M_clear_area
//   (work areas), M_sys_parameter (system setup), M_manage_operator (operators) and N8 (group
//   rights, also opened by double-clicking the operator screen's group label);
// - looking back and keeping the data: M_sys_log (system log), M_card_log (card history), N12 and
//   N13 (backup and restore), N3 (data tidy).
// The screens are found by their object names: Form_set_room, Form_room_type, Form_workarea,
// Form_set_system, Form_operator, Form_group_right, Form_sys_log, Form_Select, frmBak, F_del_data.
void installAdminScreens(Tform_main& main);
