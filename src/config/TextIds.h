/*
 * Names the entries of ic.ini's text tables, the system log's types and the right codes as
 * compile-time constants. TEXTIDS_DEFINE expands each table's X-macro list twice inside a
 * namespace named after the table. This gives an anonymous int enum and kAll, the (name, number)
 * pairs in list order; the right list is expanded the same way into string constants and
 * Right::kAll. The hand-written namespaces after them hold entries of the special-card and
 * opening-record screens, and their numbers may repeat those of the generated lists. Every helper
 * macro is undefined at the end, so only the namespaces reach files that include this header.
 */
#pragma once

#include <array>
#include <utility>

// Entries of the text tables by what they say. The numbers are the entries' indices in ic.ini;
// the installation's text tables define each of them (install/text-entries.txt).
//
// Each namespace of a text table is one list, X(Name, number) a line, sorted by number. The list
// makes both the constants (Label::RoomNumber) and `kAll`, the (name, number) pairs of every
// constant of the namespace in the same order.

// clang-format off

#define TEXTIDS_CONSTANT(name, number) name = number,
// Stringizing gives the constant's own spelling: X(RoomNumber, 4) becomes std::pair<const char*,
// int>{"RoomNumber", 4}, with a trailing comma that kAll's braced list accepts after its last
// element.
#define TEXTIDS_PAIR(name, number) std::pair<const char*, int>{#name, number},
// Expands the same list twice, so the enum and kAll always agree. The enum is anonymous with
// underlying type int, so its constants convert to int without a cast, as TextTables' int
// accessors and Label::FirstCardKindName + i need. kAll's element type and count are deduced, for
// example std::array<std::pair<const char*, int>, 1> for the version list. Each use must sit in
// its own namespace, or equal names in two lists, such as IssueGuestCard in Form and Menu, would
// clash.
#define TEXTIDS_DEFINE(list)                    \
    enum : int { list(TEXTIDS_CONSTANT) };      \
    inline constexpr std::array kAll{list(TEXTIDS_PAIR)};

// "version": the program's name and version.
#define TEXTIDS_VERSION(X)                      \
    X(MainWindowCaption, 1)

// "state": progress and status texts.
#define TEXTIDS_STATE(X)                        \
    X(ConnectingEncoder, 1)                     \
    X(OperatorNamePrefix, 2)                    \
    X(GuestCardIssued, 3)                       \
    X(OperatorAdded, 7)                         \
    X(OperatorDeleted, 8)                       \
    X(BackupDone, 12)                           \
    X(Restored, 13)                             \
    X(NoBackupFile, 14)                         \
    X(PasswordChanged, 25)                      \
    X(EncoderReady, 26)                         \
    X(CountingRoomCards, 27)                    \
    X(UpdatingRoomStates, 28)                   \
    X(SettingsSaved, 32)                        \
    X(OccupiedRoomsPrefix, 36)                  \
    X(RoomsPrefix, 37)                          \
    X(ValidGuestCardsPrefix, 38)                \
    X(OperationFailed, 46)                      \
    X(Completed, 48)                            \
    X(NothingToPrint, 49)                       \
    X(PrintingFailed, 50)                       \
    X(RebuildRightsQuestion, 62)                \
    X(GuestListColumn, 63)                      \
    X(GuestListCaption, 64)                     \
    X(CardMayLackRecord, 90)                    \
    X(LookingForCardsWithoutRecord, 91)         \
    X(KeyCardCancelled, 120)                    \
    X(KeyCardRead, 121)                         \
    X(KeyStayChanged, 122)                      \
    X(KeyRoomCardsCancelled, 123)               \
    X(KeyInterfaceCannotListen, 124)            \
    X(BackupFolderMissing, 160)                 \
    X(NoPermission, 161)                        \
    X(DiskFull, 162)                            \
    X(NotOurDatabase, 163)                      \
    X(BackupDamaged, 164)                       \
    X(DatabaseInUse, 165)                       \
    X(DatabaseToolMissing, 166)                 \
    X(DatabaseMissing, 167)                     \
    X(PreviousDatabaseKept, 168)                \
    X(CardMayBeErased, 200)                     \
    X(RestoreQuestion, 230)                     \
    X(DataTidyQuestion, 231)                    \
    X(DataTidyNothingToDelete, 232)             \
    X(DataTidyDeleted, 233)                     \
    X(DatabaseFileReadOnly, 234)                \
    X(DatabaseFolderReadOnly, 235)              \
    X(DatabaseDiskFull, 236)                    \
    X(DatabaseLocked, 237)                      \
    X(SysIniReadableByOthers, 245)              \
    X(KeyLinkOff, 260)                          \
    X(KeyLinkListening, 261)                    \
    X(KeyLinkConnected, 262)                    \
    X(KeyLinkLastRequest, 263)                  \
    X(CancelCardQuestion, 300)                  \
    X(CloseRefusedWhileCardWork, 301)           \
    X(CloseQuestion, 302)                       \
    X(ClockCardUpdated, 303)                    \
    X(ClockCardFailed, 304)                     \
    X(ActiveCardsQuestion, 305)                 \
    X(KindCannotBeCancelledHere, 306)           \
    X(NameCut, 307)                             \
    X(BackupWrittenTo, 308)                     \
    X(FactoryCard, 309)                         \
    X(NotFactoryCard, 310)                      \
    X(NoCardOnEncoder, 311)                     \
    X(CardKeyRefused, 312)                      \
    X(NewCard, 313)                             \
    X(CardInitialised, 314)                     \
    X(CardWriteError, 315)                      \
    X(EncoderError, 316)                        \
    X(NoCardRecordFound, 317)                   \
    X(CheckinTimeFollowsClock, 318)             \
    X(PleaseWait, 319)                          \
    X(DeleteAllRoomsQuestion, 320)              \
    X(GuestListNotOpened, 321)                  \
    X(DamagedCardToInitialise, 360)

// "form": window captions.
#define TEXTIDS_FORM(X)                         \
    X(Login, 1)                                 \
    X(IssueGuestCard, 2)                        \
    X(ReadGuestCard, 3)                         \
    X(CancelGuestCard, 5)                       \
    X(CancelWithoutCard, 6)                     \
    X(ChangePassword, 17)                       \
    X(LockScreen, 18)                           \
    X(ReadStaffAndFunctionCards, 25)            \
    X(CancelStaffAndFunctionCards, 26)          \
    X(UpdateTimeCard, 28)                       \
    X(SystemLog, 48)                            \
    X(RoomSetup, 50)                            \
    X(RoomTypes, 51)                            \
    X(WorkAreas, 52)                            \
    X(Operators, 53)                            \
    X(CardIssueHistory, 58)                     \
    X(DeleteOldCardRecords, 61)                 \
    X(WritingGuestCard, 62)                     \
    X(PowerCards, 75)                           \
    X(CardInitialisation, 76)                   \
    X(FirstStart, 90)                           \
    X(Help, 91)

// "menu": menu entries; the tool buttons' hints are the same entries.
#define TEXTIDS_MENU(X)                         \
    X(FrontDesk, 1)                             \
    X(IssueGuestCard, 2)                        \
    X(ReadGuestCard, 3)                         \
    X(ChangeRoom, 4)                            \
    X(ChangeCheckout, 5)                        \
    X(CancelCard, 6)                            \
    X(CancelWithoutCard, 7)                     \
    X(Tools, 31)                                \
    X(WorkRecord, 32)                           \
    X(ShiftChange, 33)                          \
    X(ChangePassword, 34)                       \
    X(LockDesk, 35)                             \
    X(Help, 36)                                 \
    X(About, 37)                                \
    X(Exit, 38)                                 \
    X(StaffAndFunctionCards, 41)                \
    X(IssueStaffAndFunctionCards, 42)           \
    X(CancelStaffAndFunctionCards, 43)          \
    X(ReadStaffAndFunctionCards, 44)            \
    X(UpdateTimeCard, 46)                       \
    X(Queries, 51)                              \
    X(CardIssueHistory, 54)                     \
    X(SystemLog, 55)                            \
    X(System, 61)                               \
    X(SystemSetup, 62)                          \
    X(RoomSetup, 63)                            \
    X(WorkAreas, 64)                            \
    X(Administration, 66)                       \
    X(Operators, 68)                            \
    X(DeleteOldCardRecords, 70)                 \
    X(BackupAndRestore, 71)                     \
    X(RestoreDatabase, 72)                      \
    X(BackUpDatabase, 73)                       \
    X(IssueGuideCard, 76)                       \
    X(LockOpeningRecords, 77)                   \
    X(PrintPdaRecords, 78)                      \
    X(PdaTerminal, 79)                          \
    X(PatrolRecords, 80)                        \
    X(GroupRights, 81)

// "button": button captions.
#define TEXTIDS_BUTTON(X)                       \
    X(Confirm, 1)                               \
    X(Close, 3)                                 \
    X(CancelRecord, 5)                          \
    X(Update, 6)                                \
    X(ReadCard, 7)                              \
    X(Print, 9)                                 \
    X(Search, 17)                               \
    X(Preview, 18)                              \
    X(Add, 19)                                  \
    X(Delete, 20)                               \
    X(CancelCard, 22)                           \
    X(RoomTypes, 24)                            \
    X(PrintHistory, 31)                         \
    X(ShowRecords, 35)                          \
    X(DeleteRecords, 36)                        \
    X(CloseDataTidy, 37)                        \
    X(SearchRoomCards, 38)                      \
    X(RebuildRights, 39)                        \
    X(SaveAsPdf, 160)                           \
    X(FirstPage, 161)                           \
    X(PreviousPage, 162)                        \
    X(NextPage, 163)                            \
    X(LastPage, 164)                            \
    X(ZoomIn, 165)                              \
    X(ZoomOut, 166)                             \
    X(RestoreAnswer, 170)                       \
    X(LeaveAsItIs, 171)                         \
    X(DeleteAnswer, 172)                        \
    X(Modify, 180)                              \
    X(DeleteAllRooms, 181)                      \
    X(Browse, 200)                              \
    X(CreateInstallation, 201)

// "label": captions and short texts.
#define TEXTIDS_LABEL(X)                        \
    X(LoginUserName, 1)                         \
    X(LoginPassword, 2)                         \
    X(RoomNumber, 4)                            \
    X(Checkin, 5)                               \
    X(Checkout, 6)                              \
    X(Nights, 7)                                \
    X(LostCardReplacement, 8)                   \
    X(Remark, 9)                                \
    X(GuestName, 11)                            \
    X(Building, 18)                             \
    X(Floor, 19)                                \
    X(RoomType, 20)                             \
    X(RoomStatus, 21)                           \
    X(ValidGuestCards, 22)                      \
    X(IssuedBy, 23)                             \
    X(IssueTime, 24)                            \
    X(CardNumber, 26)                           \
    X(ChangeRoom, 27)                           \
    X(ChangeCheckout, 28)                       \
    X(CancelledAt, 31)                          \
    X(CancelledBy, 32)                          \
    X(CardStatus, 33)                           \
    X(OperatorPassword, 34)                     \
    X(ConfirmOperatorPassword, 35)              \
    X(OldPassword, 36)                          \
    X(NewPassword, 37)                          \
    X(ConfirmNewPassword, 38)                   \
    X(CurrentTime, 56)                          \
    X(TimeToSet, 57)                            \
    X(ValidPeriod, 58)                          \
    X(TimeOnCard, 60)                           \
    X(WorkArea, 61)                             \
    X(WorkAreaDescription, 62)                  \
    X(CardHolder, 66)                           \
    X(HolderOrOperatorName, 67)                 \
    X(IdNumber, 68)                             \
    X(CardType, 69)                             \
    X(LogEvent, 71)                             \
    X(LogTime, 72)                              \
    X(LogOperator, 73)                          \
    X(CardIssueHistoryTitle, 76)                \
    X(WorkAreaList, 83)                         \
    X(WorkAreaDetails, 84)                      \
    X(RoomTypeName, 86)                         \
    X(OperatorList, 91)                         \
    X(OperatorDetails, 92)                      \
    X(OperatorUserName, 93)                     \
    X(OperatorFullName, 94)                     \
    X(OperatorGroup, 95)                        \
    X(DefaultCheckoutTime, 97)                  \
    X(MaxGuestCardsPerRoom, 98)                 \
    X(ContinueWithoutEncoder, 100)              \
    X(BuildingInRoomNumber, 101)                \
    X(FloorInRoomNumber, 102)                   \
    X(RoomIndexInRoomNumber, 103)               \
    X(FixedWidth, 104)                          \
    X(GenerateBuilding, 105)                    \
    X(GenerateFloor, 106)                       \
    X(GenerateRoomIndex, 107)                   \
    X(WholeFloor, 113)                          \
    X(WholeBuilding, 114)                       \
    X(DoorOption1, 115)                         \
    X(StartTime, 127)                           \
    X(EndTime, 128)                             \
    X(RoomMapColumns, 131)                      \
    X(BackupFiles, 141)                         \
    X(RoomNoCaption, 150)                       \
    X(CardNoColumn, 153)                        \
    X(DeletePeriodPrompt, 157)                  \
    X(RoomNoColumn, 158)                        \
    X(CardTypeCaption, 159)                     \
    X(RightName, 165)                           \
    X(RightAllowed, 166)                        \
    X(All, 196)                                 \
    X(CheckoutMovedToTomorrow, 229)             \
    X(NewDayStartsAt, 230)                      \
    X(RoomPictureSize, 231)                     \
    X(GuestCardOptions, 232)                    \
    X(RoomMap, 233)                             \
    X(GuestListFolder, 234)                     \
    X(GuestListFile, 235)                       \
    X(CardsUnlockDeadbolt, 236)                 \
    X(IssueOverValidCards, 237)                 \
    X(WarnWhenRoomHasValidCards, 238)           \
    X(CardsStartBeforeCheckin, 239)             \
    X(HoursEarlier, 240)                        \
    X(WritingGuestCard, 243)                    \
    X(TimePeriodCard, 250)                      \
    X(TimePeriodCardWithoutPeriod, 251)         \
    X(ReplacementGuestCard, 252)                \
    X(FieldCut, 253)                            \
    X(StayLongerThanYear, 300)                  \
    X(BuildingPowerCard, 460)                   \
    X(FloorPowerCard, 461)                      \
    X(RoomPowerCard, 462)                       \
    X(OpeningRecordsTitle, 463)                 \
    X(PatrolRecordsTitle, 464)                  \
    X(PatrolTime, 465)                          \
    X(CollectedAt, 466)                         \
    X(PrintedAtPrefix, 467)                     \
    X(PagePrefix, 468)                          \
    X(RoomVacant, 470)                          \
    X(RoomOccupied, 471)                        \
    X(RoomDirty, 472)                           \
    X(RoomReserved, 473)                        \
    X(RoomOwnUse, 474)                          \
    X(RoomUnderRepair, 475)                     \
    X(RoomClosed, 476)                          \
    X(CardValid, 477)                           \
    X(CardCancelled, 478)                       \
    X(CardCancelledWithoutCard, 479)            \
    X(CardCancelledAutomatically, 480)          \
    X(CardCancelledAsLost, 481)                 \
    X(CardStart, 482)                           \
    X(RecordCheckin, 483)                       \
    X(NoEnd, 484)                               \
    X(AllKinds, 485)                            \
    X(RoomId, 486)                              \
    X(FirstStartIntro, 560)                     \
    X(FirstStartWhere, 561)                     \
    X(FirstStartThisComputer, 562)              \
    X(FirstStartSharedFolder, 563)              \
    X(FirstStartServer, 564)                    \
    X(FirstStartFolder, 565)                    \
    X(FirstStartServerHost, 566)                \
    X(FirstStartServerDatabase, 567)            \
    X(FirstStartServerUser, 568)                \
    X(FirstStartServerPassword, 569)            \
    X(FirstStartHotelName, 570)                 \
    X(FirstStartSiteCode, 571)                  \
    X(FirstStartNewSiteCode, 572)               \
    X(FirstStartOldSiteCode, 573)               \
    X(FirstStartOperator, 574)                  \
    X(FirstStartPassword, 575)                  \
    X(FirstStartPasswordAgain, 576)             \
    X(FirstStartEncoderPort, 577)               \
    X(FirstStartPasswordsDiffer, 578)           \
    X(FirstStartNotCreated, 579)                \
    X(FirstStartNoPorts, 580)                   \
    X(FirstStartLanguage, 581)                  \
    X(LanguageEnglish, 582)                     \
    X(LanguageChinese, 583)                     \
    X(FirstStartHotel, 584)                     \
    X(FirstStartFirstOperator, 585)             \
    X(AboutRelease, 586)                        \
    X(HelpNotInstalled, 587)                    \
    X(GuestListCaptionStaffNo, 380)             \
    X(GuestListCaptionName, 381)                \
    X(GuestListCaptionGroup, 382)               \
    X(GuestListCaptionCheckout, 383)            \
    X(GuestListCaptionRoomNo, 384)              \
    X(AboutDescription, 385)                    \
    X(ProgramClosing, 386)                      \
    X(FirstCardKindName, 490)

// "except": the messages of application errors (Eic).
#define TEXTIDS_EXCEPT(X)                       \
    X(ListEmpty, 7)                             \
    X(NoActiveRecord, 8)                        \
    X(RoomTypeInUse, 9)                         \
    X(BuildingWithoutRooms, 12)                 \
    X(RoomNumberMissing, 13)                    \
    X(RoomFull, 16)                             \
    X(RoomNotFound, 17)                         \
    X(FloorWithoutRooms, 20)                    \
    X(NoWorkArea, 21)                           \
    X(WorkAreaDescriptionMissing, 31)           \
    X(WorkAreaCodeMissing, 32)                  \
    X(NoOperatorGroup, 37)                      \
    X(NotAGuestCard, 40)                        \
    X(NoEncoderFound, 47)                       \
    X(PortCannotOpen, 48)                       \
    X(NoCard, 49)                               \
    X(CardOfAnotherSystem, 50)                  \
    X(KeyRefused, 53)                           \
    X(BlankCard, 54)                            \
    X(CardHoldsValidData, 55)                   \
    X(CardNotOfThisHotel, 57)                   \
    X(ReadBackDiffers, 59)                      \
    X(EncoderNotReady, 60)                      \
    X(CheckDataDiffers, 61)                     \
    X(EncoderNotAnswering, 63)                  \
    X(GuideCardWriteFailed, 64)                 \
    X(CardWriteFailed, 65)                      \
    X(UnknownUserName, 70)                      \
    X(WrongPassword, 71)                        \
    X(UserNameMissing, 73)                      \
    X(FullNameMissing, 74)                      \
    X(PasswordMissing, 75)                      \
    X(UserNameTaken, 77)                        \
    X(OldPasswordWrong, 78)                     \
    X(NewPasswordsDiffer, 79)                   \
    X(NoCardTypeChosen, 80)                     \
    X(RightRefused, 81)                         \
    X(InvalidSetting, 89)                       \
    X(ReservationOverlaps, 102)                 \
    X(CheckoutBeforeStart, 103)                 \
    X(CardWithoutRecord, 104)                   \
    X(TooManyRooms, 105)                        \
    X(PositionAbove255, 106)                    \
    X(NumberInvalid, 107)                       \
    X(SettingsNotWritten, 108)                  \
    X(PictureMissing, 109)                      \
    X(GroupNameTaken, 110)                      \
    X(GroupNameMissing, 111)                    \
    X(UnknownRight, 112)                        \
    X(UnknownGroup, 113)                        \
    X(TextTooLong, 114)                         \
    X(UnknownRoomType, 115)                     \
    X(UnknownRecord, 120)                       \
    X(FieldMissing, 121)                        \
    X(FieldUnreadable, 122)                     \
    X(UnknownEncoder, 123)                      \
    X(RecordBroken, 124)                        \
    X(UnknownKeyType, 125)                      \
    X(NoStayToDuplicate, 126)                   \
    X(EncoderBusy, 127)                         \
    X(DateCardCannotHold, 200)                  \
    X(CardWithoutRecordOfOurs, 201)             \
    X(RoomTypeNameTaken, 245)                   \
    X(WorkAreaCodeTaken, 246)                   \
    X(AllowListMissing, 260)                    \
    X(LinkNotStarted, 261)                      \
    X(LinkBusy, 262)                            \
    X(AllowEntryInvalid, 263)                   \
    X(TlsSettingsUnusable, 264)                 \
    X(EnterBuildingNumber, 300)                 \
    X(EnterFloorNumber, 301)                    \
    X(EnterRoomNumber, 302)                     \
    X(NotANewCard, 303)                         \
    X(SettingOutOfRange, 304)                   \
    X(RoomNameTooLong, 305)                     \
    X(RoomNumberEmpty, 306)                     \
    X(RoomNumberExists, 307)                    \
    X(DamagedCardImage, 350)                    \
    X(DamagedCardWithJournalEntry, 351)

// "log": remarks of the system log.
#define TEXTIDS_LOG(X)                          \
    X(ShiftChange, 4)                           \
    X(SpecialCardWithoutName, 5)                \
    X(OperatorAdded, 6)                         \
    X(SettingsSaved, 7)                         \
    X(OperatorLoggedIn, 11)                     \
    X(GuestCardIssued, 13)                      \
    X(GuestCardCancelled, 14)                   \
    X(GuestCardChanged, 18)                     \
    X(SpecialCardIssued, 19)                    \
    X(RoomAdded, 30)                            \
    X(RoomChanged, 31)                          \
    X(RoomDeleted, 32)                          \
    X(RoomTypeAdded, 33)                        \
    X(RoomTypeDeleted, 34)                      \
    X(WorkAreaAdded, 35)                        \
    X(WorkAreaDeleted, 36)                      \
    X(GroupAdded, 37)                           \
    X(GroupRenamed, 38)                         \
    X(RightGranted, 39)                         \
    X(OperatorDeleted, 40)                      \
    X(SettingChanged, 41)                       \
    X(DatabaseBackedUp, 42)                     \
    X(DatabaseRestored, 43)                     \
    X(RecordsTidied, 44)                        \
    X(JournalIssued, 45)                        \
    X(PasswordChanged, 46)                      \
    X(GroupRightsRebuilt, 47)                   \
    X(JournalCancelled, 48)                     \
    X(RightWithdrawn, 49)                       \
    X(KeyRequest, 50)

// Right codes checked before a desk action (the installer's catalogue of rights holds each).
#define TEXTIDS_RIGHT(X)                        \
    X(IssueGuestCard, "010101")                 \
    X(ReadGuestCard, "010201")                  \
    X(ChangeRoom, "010401")                     \
    X(ChangeStay, "010501")                     \
    X(CancelGuestCard, "010601")                \
    X(CancelWithoutCard, "010701")              \
    X(ShiftChange, "020201")                    \
    X(ChangePassword, "020301")                 \
    X(SetRoomState, "020401")                   \
    X(PrintTerminalRecords, "020501")           \
    X(StaffAndFunctionCards, "030101")          \
    X(ReadStaffAndFunctionCards, "030201")      \
    X(UpdateTimeCard, "030301")                 \
    X(CancelStaffAndFunctionCards, "030401")    \
    X(SystemLogQuery, "040101")                 \
    X(CardIssueLogAndPatrol, "040201")          \
    X(RoomSetupAndDataTidy, "050101")           \
    X(WorkAreas, "050201")                      \
    X(SystemSetupAndBackup, "050301")           \
    X(Operators, "060101")                      \
    X(GroupRights, "070101")

// A right becomes a string constant, not an enum value: X(IssueGuestCard, "010101") becomes inline
// constexpr const char* IssueGuestCard = "010101";.
#define TEXTIDS_RIGHT_CONSTANT(name, code) inline constexpr const char* name = code;
// Pairs a right's name with its code for Right::kAll, for example {"GroupRights", "070101"}; this
// macro is applied by hand in namespace Right instead of through TEXTIDS_DEFINE.
#define TEXTIDS_RIGHT_PAIR(name, code) std::pair<const char*, const char*>{#name, code},

// clang-format on

namespace Version {
// Yields Version::MainWindowCaption = 1 and a one-element kAll. LoadTexts reads each table from
// its own section with the number as key, so the same number in two namespaces names two different
// texts.
TEXTIDS_DEFINE(TEXTIDS_VERSION)
} // namespace Version

namespace State {
// warnWhenPasswordsExposed appends sys.ini's path directly after the text of
// State::SysIniReadableByOthers, so that entry's text must hold any separator it needs. Gaps in
// the numbering, such as 3 to 7, are entries with no constant here; LoadTexts still reads every
// index below the table's size.
TEXTIDS_DEFINE(TEXTIDS_STATE)
} // namespace State

namespace Form {
// Form and Menu share names with different numbers, such as Help (Form 91, Menu 36); the namespace
// decides which table the number indexes.
TEXTIDS_DEFINE(TEXTIDS_FORM)
} // namespace Form

namespace Menu {
// Names here do not link to other tables: Menu::CancelCard is 6 while Button::CancelCard is 22.
// kAll lets code list or look up the constants by name.
TEXTIDS_DEFINE(TEXTIDS_MENU)
} // namespace Menu

namespace Button {
// kAll here is std::array<std::pair<const char*, int>, 32>, one pair per X line of the button
// list; adding a line grows the enum and kAll together.
TEXTIDS_DEFINE(TEXTIDS_BUTTON)
} // namespace Button

namespace Label {
// Some labels are reached by arithmetic or from other files, so those numbers are relied on.
// LoadCardTypes names card kind i with FirstCardKindName + i, so the 22 kinds take labels 490 to
// 511, where no constant here lies. TSystem uses GuestListCaptionStaffNo to GuestListCaptionRoomNo
// (380 to 384) as the defaults of filecaption1 to filecaption5. StatusNames maps the twelve status
// codes to RoomVacant through CardCancelledAsLost (470 to 481).
TEXTIDS_DEFINE(TEXTIDS_LABEL)
} // namespace Label

namespace Except {
// Except::PositionAbove255 (106) and SpecialExcept::NumberTooLargeForCard (190) are separate
// entries of this same except table.
TEXTIDS_DEFINE(TEXTIDS_EXCEPT)
} // namespace Except

namespace LogText {
// The numbers index the log text table, while LogType below numbers the kinds of log record.
// LogText::OperatorAdded and LogType::OperatorAdded are both 6, and both SettingsSaved are 7, but
// one picks a remark's text and the other a record's type.
TEXTIDS_DEFINE(TEXTIDS_LOG)
} // namespace LogText

// Log types of the system log (not a text table).
namespace LogType {
// Unlike the lists above, these values are spelled out one by one and have no kAll; they run from
// 1 to 11 without gaps.
enum : int {
    GuestIssue = 1,
    GuestChange = 2,
    GuestCancel = 3,
    OperatorEvent = 4,
    SpecialCardIssue = 5,
    OperatorAdded = 6,
    SettingsSaved = 7,
    KeyInterfaceRequest = 8,
    SetupChange = 9,      // rooms, room types, work areas, groups and rights, operators, settings
    DataMaintenance = 10, // backup, restore, data tidy
    JournalDecision = 11,
};
} // namespace LogType

namespace Right {
// TEXTIDS_DEFINE makes int enum constants, which cannot hold these string codes, so the right list
// is expanded here with its own two macros. Right::kAll holds all 21 (name, code) pairs in list
// order, starting with {"IssueGuestCard", "010101"}.
TEXTIDS_RIGHT(TEXTIDS_RIGHT_CONSTANT)
inline constexpr std::array kAll{TEXTIDS_RIGHT(TEXTIDS_RIGHT_PAIR)};
} // namespace Right

// --- staff, function, setting, power-switch and guide cards ---

// "except" entries of the special-card issue.
namespace SpecialExcept {
// Hand-numbered entries of the except table. 190 and 191 lie between Except's 127 and 200, so no
// generated constant shares them.
enum : int {
    // A building, floor or work-area number above 255: a card holds one byte for it.
    NumberTooLargeForCard = 190,
    // The new site code of an "Update Authorization" could not be written to sys.ini.
    SiteCodeNotRecorded = 191,
};
} // namespace SpecialExcept

// "label" entries of the special-card screens.
namespace SpecialLabel {
// These numbers index the label table too, and several equal generated ones. Checkin 5, Checkout
// 6, LostCard 8, Remark 9, Building 18, Floor 19, CardNo 26, CurrentTime 56, TimeToSet 57,
// WorkArea 61, CardHolder 66, HolderName 67 and HolderId 68 are the same entries as their Label
// counterparts. Editing one of these texts in ic.ini therefore changes both screens.
enum : int {
    Checkin = 5,
    Checkout = 6,
    LostCard = 8,
    Remark = 9,
    Building = 18,
    Floor = 19,
    CardNo = 26,
    // WorkAreaSettingCard 46 and RoomSettingCard 48 have no Label constant; the same names in
    // SpecialRight are right codes, not text entries.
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
    // The address items above count from FirstAddressItem: room at 112, floor 113, building 114,
    // extra door k at 114 + k, so extra door 8 is 122.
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
// Form numbers 30, 31, 32 and 44 are not among Form's generated constants; only this namespace
// names them.
enum : int {
    StaffCards = 30,
    SettingCards = 31,
    GuideCard = 32,
    OneKindCaption = 44, // %s: the card name
};
} // namespace SpecialForm
namespace SpecialState {
// State 11 has no generated State constant, since that list goes from 8 to 12.
enum : int {
    CardIssued = 11,
};
} // namespace SpecialState

// Right codes of the special cards.
namespace SpecialRight {
// StaffCardScreen is the same code as Right::StaffAndFunctionCards, "030101", so a check with
// either constant tests one code.
inline constexpr const char* StaffCardScreen = "030101";
// The codes from ControlCard on appear in no TEXTIDS_RIGHT line, so Right::kAll does not list
// them.
inline constexpr const char* ControlCard = "030102";
inline constexpr const char* CheckoutCard = "030103";
inline constexpr const char* EmergencyCard = "030104";
inline constexpr const char* StopCard = "030105";
inline constexpr const char* LongOpeningCard = "030106";
inline constexpr const char* ClosedCard = "030107";
// TimeCard's "030108" differs from Right::UpdateTimeCard's "030301", so issuing a time card and
// updating one are checked against different codes.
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

// Entries of the opening-record screens: collection from data cards and the PDA file.
namespace RecordText {
// One enum covers five tables, and each value indexes the table named in the comment before its
// group. Equal numbers may appear in different groups without conflict, such as Completed 48 in
// state and the numbers of the button group.
enum : int {
    // "state"
    ReadingNextCard = 47,
    // Completed, NothingToPrint and PrintFailed are the entries of State::Completed,
    // State::NothingToPrint and State::PrintingFailed (48 to 50) under other names.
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
    BlocksNotCleared = 65,
    // From here the state values leave the 47 to 65 run; none of 280 to 284 or 390 to 397 is a
    // generated State constant.
    PutCardBack = 280,
    BlocksNotRead = 281,
    CardNotRead = 282,
    OtherCardLaid = 283,
    NotADataCard = 284,
    NotThatCard = 390,
    GetDataError = 391,
    RetrievalCompleted = 392,
    CardsReadCount = 393,
    AskNextCard = 394,
    ReadingCard = 395,
    CardCleared = 396,
    PdaImportFailed = 397,
    // "label"
    RoomOfLock = 150,
    LockTime = 151,
    ColumnCardType = 152,
    // These label entries are shared with the generated list. ColumnCardNo 153 is
    // Label::CardNoColumn, RoomOfLock 150 is Label::RoomNoCaption and ColumnPatrolTime 465 is
    // Label::PatrolTime. PeriodStart and PeriodEnd (127, 128) are Label::StartTime and
    // Label::EndTime.
    ColumnCardNo = 153,
    ColumnRoomNo = 154,
    ColumnLockTime = 155,
    ColumnOpened = 156,
    // Label 241 has no generated Label constant.
    RecordCount = 241,
    ColumnPatrolTime = 465,
    // Values need not rise within a group: 465 comes before 440 here, and only the numbers matter,
    // not the enum's order.
    QuestionTitle = 440,
    SaveRecords = 441,
    AccessControlScreen = 442,
    PatrolScreen = 443,
    CurrentRecords = 444,
    PeriodStart = 127,
    PeriodEnd = 128,
    // "button"
    Close = 3,
    // Close 3 is Button::Close's entry and Print 31 is Button::PrintHistory's. Preview here is 28,
    // not Button::Preview's 18, and 26 to 34 otherwise have no generated Button constant.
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
    // Form 57 and 60 have no generated Form constant, while menu entry 77 is the one
    // Menu::LockOpeningRecords names.
    CollectionScreen = 60,
    // "menu"
    RecordTab = 77,
};
} // namespace RecordText

#undef TEXTIDS_CONSTANT
#undef TEXTIDS_PAIR
#undef TEXTIDS_DEFINE
#undef TEXTIDS_VERSION
#undef TEXTIDS_STATE
#undef TEXTIDS_FORM
#undef TEXTIDS_MENU
#undef TEXTIDS_BUTTON
#undef TEXTIDS_LABEL
#undef TEXTIDS_EXCEPT
#undef TEXTIDS_LOG
#undef TEXTIDS_RIGHT
#undef TEXTIDS_RIGHT_CONSTANT
#undef TEXTIDS_RIGHT_PAIR
