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
    TooManyRooms = 105,
    PositionAbove255 = 106,
    NumberInvalid = 107,
    SettingsNotWritten = 108,
    PictureMissing = 109,
    GroupNameTaken = 110,
    GroupNameMissing = 111,
    UnknownRight = 112,
    UnknownGroup = 113,
    TextTooLong = 114,
    UnknownRoomType = 115,
};
} // namespace Except

// "label": captions and short texts.
namespace Label {
enum : int {
    FieldCut = 253,
};
} // namespace Label

// "state": status texts and prompts.
namespace State {
enum : int {
    OperatorAdded = 7,
    OperatorDeleted = 8,
    SettingsSaved = 32,
    OperationFailed = 46,
    Completed = 48,
    RebuildRightsQuestion = 62,
    GuestListColumn = 63,
    GuestListCaption = 64,
};
} // namespace State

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
inline constexpr const char* RoomSetup = "050101";
inline constexpr const char* WorkAreas = "050201";
inline constexpr const char* SystemSetup = "050301";
inline constexpr const char* Operators = "060101";
inline constexpr const char* GroupRights = "070101";
} // namespace Right
