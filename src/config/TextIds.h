#pragma once

// Entries of the text tables by what they say. The numbers are the entries' indices in ic.ini;
// the installation's text tables define each of them (install/text-entries.txt).

// "except": the messages of application errors (Eic).
namespace Except {
enum : int {
    ListEmpty = 7,
    NoActiveRecord = 8,
    RoomTypeInUse = 9,
    BuildingWithoutRooms = 12,
    RoomNumberMissing = 13,
    RoomFull = 16,
    RoomNotFound = 17,
    FloorWithoutRooms = 20,
    NoWorkArea = 21,
    WorkAreaDescriptionMissing = 31,
    WorkAreaCodeMissing = 32,
    NoOperatorGroup = 37,
    NotAGuestCard = 40,
    NoEncoderFound = 47,
    PortCannotOpen = 48,
    NoCard = 49,
    CardOfAnotherSystem = 50,
    KeyRefused = 53,
    BlankCard = 54,
    CardHoldsValidData = 55,
    CardNotOfThisHotel = 57,
    ReadBackDiffers = 59,
    EncoderNotReady = 60,
    CheckDataDiffers = 61,
    EncoderNotAnswering = 63,
    GuideCardWriteFailed = 64,
    CardWriteFailed = 65,
    UnknownUserName = 70,
    WrongPassword = 71,
    UserNameMissing = 73,
    FullNameMissing = 74,
    PasswordMissing = 75,
    UserNameTaken = 77,
    OldPasswordWrong = 78,
    NewPasswordsDiffer = 79,
    NoCardTypeChosen = 80,
    RightRefused = 81,
    InvalidSetting = 89,
    ReservationOverlaps = 102,
    CheckoutBeforeStart = 103,
    CardWithoutRecord = 104,
};
} // namespace Except

// "label": captions and short texts.
namespace Label {
enum : int {
    FieldCut = 253,
    // The entry of a filter list that means "no filter".
    NoFilter = 196,
};
} // namespace Label

// "log": remarks of the system log.
namespace LogText {
enum : int {
    ShiftChange = 4,
    SpecialCardWithoutName = 5,
    OperatorAdded = 6,
    SettingsSaved = 7,
    OperatorLoggedIn = 11,
    GuestCardIssued = 13,
    GuestCardCancelled = 14,
    GuestCardChanged = 18,
    SpecialCardIssued = 19,
};
} // namespace LogText

// Log types of the system log.
namespace LogType {
enum : int {
    GuestIssue = 1,
    GuestChange = 2,
    GuestCancel = 3,
    OperatorEvent = 4,
    SpecialCardIssue = 5,
    OperatorAdded = 6,
    SettingsSaved = 7,
};
} // namespace LogType

// Right codes checked before a desk action.
namespace Right {
inline constexpr const char* IssueGuestCard = "010101";
inline constexpr const char* ReadGuestCard = "010201";
inline constexpr const char* ChangeRoom = "010401";
inline constexpr const char* ChangeStay = "010501";
inline constexpr const char* CancelGuestCard = "010601";
inline constexpr const char* CancelWithoutCard = "010701";
inline constexpr const char* SystemLog = "040101";
inline constexpr const char* CardHistory = "040201";
inline constexpr const char* RoomSettingAndDataTidy = "050101";
inline constexpr const char* SystemSettingAndBackup = "050301";
} // namespace Right

// "state": status texts and short messages.
namespace State {
enum : int {
    BackupDone = 12,
    Restored = 13,
    NoBackupFile = 14,
    OperationFailed = 46,
    OperationCompleted = 48,
    NothingToPrint = 49,
    PrintingFailed = 50,
    // Why a backup or restore failed; the system's own text follows on the next line.
    BackupFolderMissing = 160,
    NoPermission = 161,
    DiskFull = 162,
    NotOurDatabase = 163,
    BackupDamaged = 164,
    DatabaseInUse = 165,
    DatabaseToolMissing = 166,
    DatabaseMissing = 167,
    // After a restore: the database restored over is kept under this name (which follows).
    PreviousDatabaseKept = 168,
};
} // namespace State

// "button": button captions.
namespace Button {
enum : int {
    Close = 3,
    Print = 9,
    // The report preview's own buttons.
    SaveAsPdf = 160,
    FirstPage = 161,
    PreviousPage = 162,
    NextPage = 163,
    LastPage = 164,
    ZoomIn = 165,
    ZoomOut = 166,
};
} // namespace Button
