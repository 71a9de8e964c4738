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

// --- staff, function, setting, power-switch and guide cards ---

// "except" entries of the special-card issue.
namespace SpecialExcept {
enum : int {
    // A building, floor or work-area number above 255: a card holds one byte for it.
    NumberTooLargeForCard = 190,
    // The new site code of an "Update Authorization" could not be written to sys.ini.
    SiteCodeNotRecorded = 191,
};
} // namespace SpecialExcept

// "label" entries of the special-card screens.
namespace SpecialLabel {
enum : int {
    Checkin = 5,
    Checkout = 6,
    LostCard = 8,
    Remark = 9,
    Building = 18,
    Floor = 19,
    CardNo = 26,
    WorkAreaSettingCard = 46,
    RoomSettingCard = 48,
    CurrentTime = 56,
    TimeToSet = 57,
    WorkArea = 61,
    FloorRange = 63,
    CardHolder = 66,
    HolderName = 67,
    HolderId = 68,
    Foreman = 108,
    DoNotDisturb = 109,
    // The eleven addresses of a room setting card: room, floor, building, then extra doors 1 to 8.
    FirstAddressItem = 112,
    Authorize = 170,
    ClearAuthorization = 171,
    UpdateAuthorization = 172,
    NoRoomInBuilding = 176,
    NoRoomOnFloor = 177,
    // After "Update Authorization": %1 the new site code, %2 the encoder identification it needs.
    SiteCodeChanged = 244,
    // At start: %1 the encoder's identification, %2 the first byte it must carry, %3 the
    // identification to set.
    EncoderIdentificationDiffers = 245,
};
} // namespace SpecialLabel

// "form", "state" and "log" entries of the special-card screens.
namespace SpecialForm {
enum : int {
    StaffCards = 30,
    SettingCards = 31,
    GuideCard = 32,
    OneKindCaption = 44, // %s: the card name
};
} // namespace SpecialForm
namespace SpecialState {
enum : int {
    CardIssued = 11,
};
} // namespace SpecialState

// Right codes of the special cards.
namespace SpecialRight {
inline constexpr const char* StaffCardScreen = "030101";
inline constexpr const char* ControlCard = "030102";
inline constexpr const char* CheckoutCard = "030103";
inline constexpr const char* EmergencyCard = "030104";
inline constexpr const char* StopCard = "030105";
inline constexpr const char* LongOpeningCard = "030106";
inline constexpr const char* ClosedCard = "030107";
inline constexpr const char* TimeCard = "030108";
inline constexpr const char* BuildingCard = "030109";
inline constexpr const char* FloorCard = "030110";
inline constexpr const char* CleaningCard = "030111";
inline constexpr const char* GateCard = "030112";
inline constexpr const char* AlarmCard = "030113";
inline constexpr const char* WorkAreaSettingCard = "030114";
inline constexpr const char* RoomSettingCard = "030115";
inline constexpr const char* AuthorizationCard = "030117";
inline constexpr const char* AuthorizeOption = "060301";
} // namespace SpecialRight
