#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

// Every text the program shows, in one table: window titles and control texts, the status bar, the
// connection test's result, the dialog's checks, error messages and the hints above engine messages.
// Composed texts are kept as templates with %1, %2 and put together by the functions below.
namespace texts {

enum Id
{
    // Windows and their controls
    AppTitle,
    MainAddTip,
    MainEditTip,
    MainDeleteTip,
    MenuAdd,
    MenuEdit,
    MenuDelete,
    MenuRefresh,
    KeyInsert,
    KeyEnter,
    KeyDelete,
    MenuSettings,
    MenuFind,
    FindLabel,
    FindClose,
    FoundCount, // %1: shown, %2: listed
    MenuExport,
    MenuPrint,
    CsvEnabled,
    CsvYes,
    CsvNo,
    CsvFilter,
    ExportPasswords,
    ExportFailed,       // %1: the file
    ExportDanglingLink, // %1: the file
    ExportCount,        // %1: users shown, %2: users listed
    PrintPasswords,
    PrintTitle, // %1: the database, %2: the date, %3: users shown, %4: users listed
    SettingsButtonName,
    HeaderShortName,
    HeaderFullName,
    HeaderPassword,
    SettingsTitle,
    SettingsDatabaseLabel,
    SettingsBrowseTip,
    SettingsLoginLabel,
    SettingsPasswordLabel,
    SettingsTestButton,
    SettingsTestTip,
    SettingsShowPasswords,
    SettingsHideDisabled,
    SettingsFirstStart,
    SettingsSave,
    SettingsCancel,
    FilterInterBase,
    FilterFirebird,
    FilterAll,
    UserShortNameLabel,
    UserFullNameLabel,
    UserPasswordLabel,
    UserDisable,
    UserSave,
    UserCancel,
    GeneratePassword,
    PasswordsExhausted,  // %1: the length
    GeneratePasswordTip, // %1: its key
    RevealPassword,      // %1: its key
    HidePassword,        // %1: its key
    KeyWithBlanks,       // %1: the key as stored, between guillemets
    NewUserTitle,
    // Status bar, questions and outcomes
    NoConnection,
    ConnectionOk,
    DeleteQuestionTitle, // %1: short name
    DeleteQuestion,      // %1: full name
    DeleteRefused,
    ReferencedBy, // %1: records in RELAY, %2: in STORE_WINDOW
    DisableInstead,
    UserNotFound,
    ListReloaded,
    UserChangedElsewhere,
    SeveralChangedElsewhere, // %1: short names
    SeveralNotFound,         // %1: short names
    SeveralKeysShared,       // %1: short names
    LineRefused,             // %1: the line, %2: why
    MoreNames,               // %1: how many more
    UsersAccusativeOne,      // "Удалить 1 пользователя"
    UsersAccusativeFew,
    UsersAccusativeMany,
    DeleteSeveralTitle,
    DeleteSeveralQuestion, // %1: the users, counted, %2: their short names
    KeptReferenced,        // %1: the users, counted, %2: their short names
    DisableSeveralInstead,
    MenuDisable,
    MenuEnable,
    MenuNewOffice,
    MenuDatabases,
    NewOfficeTitle,
    NewOfficeHelp,
    NewOfficeTwoFields,
    NewOfficeLine,
    NewOfficeCheck,
    NewOfficeSave,
    NewOfficePrint,
    NewOfficeExport,
    NewOfficeClose,
    NewOfficeSaved, // %1: the users, counted
    NewOfficeOk,
    SlipShortName,
    SlipFullName,
    SlipPassword,
    SlipCut,
    MenuForgetDatabase,
    DatabaseEntry,            // %1: the database, %2: the login
    DatabaseNamedEntry,       // %1: its name, %2: the database, %3: the login
    EditedUserHiddenDisabled, // %1: short name
    EditedUserFilteredOut,    // %1: short name
                              // While the program waits for the server
    BusyConnecting,           // %1: the database
    BusyWorking,
    BusyLoading, // %1: users read so far, counted
    StopButton,
    StopTip,
    ConnectStopped,
    LoadStopped,
    ServerSilent, // %1: seconds
    ChangeUncertain,
    ConnectTimedOut, // %1: seconds
    ListNotRefreshed,
    SavedNotListed,
    // The user dialog's checks
    NoShortName,
    NoFullName,
    NoPassword,
    PasswordTaken,
    NotAnsi,  // %1: the field
    TooLong,  // %1: the field, %2: the count
    UsersOne, // counted nouns (see CountOf); %1: the number
    UsersFew,
    UsersMany,
    CharactersGenitiveOne, // after "не длиннее"
    CharactersGenitiveFew,
    CharactersGenitiveMany,
    LengthTip, // %1: the count
               // Hints above engine messages
    HintPasswordTaken,
    HintNoConnection,
    HintLoginRefused,
    HintNoRights,
    HintNoDatabase,
    HintRowLocked,
    TestFailed,
    TestMissingRights, // %1: the rights, as RightOnTable joined
    RightOnTable,      // %1: the right, %2: the table
    LoginLacks,        // %1: the rights, as RightOnTable joined
                       // Failures the program itself finds
    LoginNotAnsi,
    LoginTooLong,
    PasswordTooLong,
    ValueTooLong,
    UnknownEngineError, // %1: the engine's code
    ProgramFault,
    AnswerTooLong,
    FieldMissing,    // %1: the column
    FieldNotText,    // %1: the column
    FieldNotInteger, // %1: the column
    MoreThanOneRow,
    UnableToWrite, // %1: the file
    KeyFileNotCreated,
    KeyFileNotRead,
    KeyFileForeign,
    KeyFileDamaged,
    CryptoUnavailable,
    // Windows: a stored password that DPAPI does not open for this account; DPAPI refused to protect one
    PassProtectedElsewhere,
    PassNotProtected,
    // Keys and the records that name them
    KeyNamedByRecords, // %1: records in RELAY, %2: in STORE_WINDOW
    KeyLeavesRecords,  // %1: records in RELAY, %2: in STORE_WINDOW
    UserReplaced,      // %1: short name
    HintForeignKey,
    ConcernedUsers, // %1: short names
    NothingSelected,
    ConflictNote,
    ConflictTake,          // %1: the field, %2: the value in the database
    ConflictKeep,          // %1: the field, %2: the value typed
    NewOfficeTooManyLines, // %1: lines taken, %2: lines in the text
    NewOfficeColumnsLeftOut,
    NewOfficeCloseUnsaved,
    NewOfficeCloseNotHandedOut,
    SettingsControlCharacter, // %1: the field
    SettingsTooLong,          // %1: the field, %2: the most characters
    DatabaseInUse,
    NothingChanged,
    SeveralDisabled,  // %1: the users, counted
    SeveralEnabled,   // %1: the users, counted
    AlreadyDisabled,  // %1: short names
    AlreadyEnabled,   // %1: short names
    FoundCountHidden, // %1: shown, %2: listed
    TestStopped,
    BusyTesting,          // %1: the database
    JournalNotWritten,    // %1: the file
    JournalFace,          // %1: the database
    UndoChangedSince,     // %1: short names
    UndoReferenced,       // %1: short name
    UndoKeyLeavesRecords, // %1: short name
    MenuUndo,
    MenuJournal,
    JournalTitle,
    JournalWhen,
    JournalWhat,
    JournalUsers,
    JournalRows,
    JournalComputerUser,
    JournalLogin,
    JournalState,
    KindAdd,
    KindEdit,
    KindReplace,
    KindDelete,
    KindDisable,
    KindEnable,
    KindNewOffice,
    KindImport,
    KindUndo,
    StatePending,
    StateSaved,
    StateNotSaved,
    StateUndone,
    StateDamaged,
    StateOldFormat, // %1: its state as that line says
    JournalUndo,
    JournalExport,
    JournalClose,
    NothingToUndo,
    ChangeUnreadable,
    ChangeNotSaved,
    ChangeNotVerified,
    ChangeUndone,       // %1: what, %2: short names
    UndoQuestion,       // %1: what, %2: short names
    UndoOlderInJournal, // %1: the journal's key
    UndoNewestUnsettled,
    MenuImport,
    LabelTitle,
    LabelName,
    LabelColour,
    ColourNone,
    ColourRed,
    ColourOrange,
    ColourYellow,
    ColourGreen,
    ColourBlue,
    ColourViolet,
    LabelWorking,
    LabelButtonTip,  // %1: its key
    WorkingQuestion, // %1: the database, %2: the change
    SwitchedTo,      // %1: the database
    WorkingMark,
    // What a change on the working database would do, in its question
    WorkingDisable,       // %1: short names
    WorkingEnable,        // %1: short names
    WorkingNewOffice,     // %1: the users, counted
    WorkingImport,        // %1: to add, %2: to change, %3: to disable
    ImportEnabledUnclear, // %1: the cell
    ImportAmbiguous,      // %1: short name
    ImportNamedTwice,     // %1: the line
    ImportTitle,
    // %1 to add, %2 of them with the file's passwords, %3 with passwords drawn, %4 to change, %5 of them
    // renamed, %6 unchanged, %7 to disable, %8 lines refused, %9 users missing from the file
    ImportSummary,
    ImportDisableMissing, // %1: how many
    ImportApply,
    ImportLine,
    ImportAction,
    ImportWhy,
    ImportWas,        // %1: what a changed user's fields were
    ImportWasShort,   // %1: short name
    ImportWasFull,    // %1: full name
    ImportWasEnabled, // %1: да or нет
    ActionAdd,
    ActionChange,
    ActionUnchanged,
    ActionDisable,
    ActionRefused,
    ImportDone,       // %1: added, %2: changed, %3: disabled
    ImportFileFailed, // %1: the file
    ImportUtf16,
    ImportQuoteOpen,
    ImportForbiddenCharacter,
    ImportPasswordTaken,
    ImportPasswordFromFile,
    ImportPasswordDrawn,
    ImportRenamed,
    ImportRenameByPassword,
    ImportColumns,
    ImportColumnNumber, // %1: the column's number
    ImportColumnUnused,
    ImportColumnsNeeded,
    ImportRefusedOnApply, // %1: why
    ImportApplied,        // %1: the users added, counted
    UserDisabledState,
    SortedAscending,
    UsersTableName,
    MainAddName,
    MainEditName,
    MainDeleteName,
    DatabasesButtonName,
    FindClear,
    NewOfficeTableName,
    JournalTableName,
    ImportTableName,
    CountPanelName, // %1: the users listed
    NewOfficePeopleName,
    MenuSortBy,
    // What the list's selection keys did, said to a screen reader
    SelectionCount, // %1: the users selected, counted
    CurrentSelected,
    CurrentNotSelected,
    CurrentSelectedOfCount,    // %1: the users selected, counted
    CurrentNotSelectedOfCount, // %1: the users selected, counted

    // The client library, looked for when the program runs (Windows)
    ClientLibraryMissing, // %1: the places looked at, one a line
    ClientPlaceAbsent,    // %1: the file
    ClientPlaceNotFound,  // %1: the library's name
    ClientNoInstalledFirebird,
    ClientPlaceWrongBitness,   // %1: the file
    ClientPlaceNotClient,      // %1: the file
    ClientPlaceFailed,         // %1: the file, %2: the system's error code
    DatabaseNameNotInCodePage, // %1: the library
    Count
};

// The text as the program shows it; for a text that takes values, its template.
const QString& Text(Id id);

// One entry of the table: a name for tests and tools, the text, and how many values it takes.
struct Entry
{
    texts::Id Id;
    const char* Name;
    QString Text;
    int Placeholders;
};
const std::vector<Entry>& All();

// The one place where values go into texts: %1, %2, ... replaced in one pass by `values`, whose
// number must be the entry's (std::logic_error otherwise).
QString Compose(Id id, std::initializer_list<QString> values);

// A number with its noun, agreed as Russian agrees them: "1 пользователь", "2 пользователя",
// "5 пользователей".
enum Noun
{
    Users,
    CharactersGenitive, // "не длиннее 1 символа", "не длиннее 5 символов"
    UsersAccusative, // "удалить 1 пользователя", "удалить 5 пользователей"
};
QString CountOf(int n, Noun noun);

// Composed texts.
QString DeleteQuestionTitleFor(const QString& shortName);
QString DeleteQuestionFor(const QString& fullName);
QString NotAnsiIn(Id field);
// "Слишком длинное значение в поле «…»: допускается не длиннее N символов."
QString TooLongIn(Id field, int characters);
// "Не длиннее N символов.": what an edit box takes.
QString LengthTipFor(int characters);
// A text that takes one value.
QString Format(Id id, const QString& value);
QString LoadingCount(int rows);
QString FoundCountOf(int shown, int listed);
QString ReferencedByCounts(int relay, int storeWindow);
QString ServerSilentFor(int seconds);
QString RightOn(const QString& right, const QString& table);
QString PrintTitleFor(const QString& database, const QString& date, int shown, int listed);
QString UnknownEngineErrorCode(long code);
QString ExportCountOf(int shown, int listed);
// Short names for a message: up to ten, then how many more.
QString NamesList(const QStringList& names);
QString DeleteSeveralQuestionFor(const QStringList& names);
QString KeptReferencedFor(const QStringList& names);
// A database used lately, as the menus offer it: with its name first when it has one.
QString DatabaseEntryFor(const QString& database, const QString& login, const QString& name = QString());
QString NewOfficeSavedCount(int users);
// What a key in the list did to the selection: whether the current user is selected, where `current`
// is given, then how many users are, where `count` is: "не выбран, выбрано: 2 пользователя".
QString SelectionSaid(std::optional<bool> current, std::optional<int> count);
// True when a failure's text says itself whether anything was changed.
bool SaysWhetherChanged(const QString& text);
// A field's label without its colon, for a message: "База Lomarix".
QString FieldName(Id label);

} // namespace texts
