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
} // namespace Right

// Entries of the opening-record screens: collection from data cards and the PDA file.
namespace RecordText {
enum : int {
    // "state"
    ReadingNextCard = 47,
    Completed = 48,
    NothingToPrint = 49,
    PrintFailed = 50,
    NoDataCard = 51,
    NotFirstCard = 52,
    NotSecondCard = 53,
    NotThirdCard = 54,
    StoppedByOperator = 55,
    CardUnreadable = 57,
    CardNotIdentified = 58,
    KeyRefused = 59,
    AskThirdCard = 60,
    AskSecondCard = 61,
    BlocksNotCleared = 62,
    // "label"
    RoomOfLock = 150,
    LockTime = 151,
    ColumnCardType = 152,
    ColumnCardNo = 153,
    ColumnRoomNo = 154,
    ColumnLockTime = 155,
    ColumnOpened = 156,
    RecordCount = 241,
    PeriodStart = 127,
    PeriodEnd = 128,
    // "button"
    Close = 3,
    ApplyFilter = 26,
    LoadPdaFile = 27,
    Preview = 28,
    GetData = 30,
    Print = 31,
    CloseCollection = 32,
    StopWaiting = 33,
    ClearCard = 34,
    // "form"
    PdaScreen = 57,
    CollectionScreen = 60,
    // "menu"
    RecordTab = 77,
};
} // namespace RecordText
