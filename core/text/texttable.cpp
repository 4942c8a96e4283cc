/*
 * Keeps the texts of the interface in one table and builds the messages that carry values from
 * them. The rows are written as UTF-16 literals, turned into QString entries once, at the first
 * lookup, and read-only from then on. Lookups go through an index by id, so the order of the rows
 * matters only to callers that walk the whole list. Messages with values pass through Compose,
 * which checks the number of values and fills the numbered marks in a single pass. Counted nouns
 * go through CountOf first, which picks the Russian form that agrees with the number. The
 * functions after it mostly fix, for one message each, which value goes to which mark.
 */
#include "texttable.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace texts {
namespace {

// The table as written: each text, its name, and how many values it takes (%1, %2, ...).
struct Written
{
    // The row is found by this value, not by its position in the table, so rows can be grouped by
    // subject and moved freely.
    Id id;
    // The id's own spelling, made by the macros below. Compose puts it in the exception text, so
    // that a wrong call can be traced to its row.
    const char* name;
    // Ends at its first NUL, because fromUtf16 is called without a length when the entries are
    // built.
    const char16_t* text;
    // Stated by hand in the row. Compose compares it with the number of values passed and never
    // with the marks in the text, so a text that gains or loses a mark needs this number changed
    // with it, and the callers too.
    int values;
};

// For a text without values. The empty u"" in front makes the whole literal UTF-16, because
// adjacent literals are joined and take the prefix of the one that has it; that is why a long text
// can be split over several plain pieces in the table. #id turns the id into its name, so the two
// cannot differ.
#define TEXT(id, text)                                                                                       \
    {                                                                                                        \
        id, #id, u"" text, 0                                                                                 \
    }
// The same for a text with marks: `values` is the count Compose will insist on. The highest count
// that can work is 9, since Compose reads one digit after the percent sign; ImportSummary uses all
// nine.
#define TEXTN(id, values, text)                                                                              \
    {                                                                                                        \
        id, #id, u"" text, values                                                                            \
    }

// clang-format off
const Written Table[] = {
    TEXT(AppTitle, "Lomarix управление пользователями"),
    TEXT(MainAddTip, "Новый пользователь (Insert)"),
    TEXT(MainEditTip, "Редактировать пользователя (Enter)"),
    TEXT(MainDeleteTip, "Удалить пользователя (Delete)"),
    TEXT(MenuAdd, "Добавить пользователя"),
    TEXT(MenuEdit, "Изменить пользователь"),
    TEXT(MenuDelete, "Удалить пользователя"),
    TEXT(MenuRefresh, "Обновить"),
    // The keys' names as the main window's tooltips give them.
    TEXT(KeyInsert, "Insert"),
    TEXT(KeyEnter, "Enter"),
    TEXT(KeyDelete, "Delete"),
    TEXT(MenuSettings, "Настройки…"),
    TEXT(MenuFind, "Найти…"),
    TEXT(FindLabel, "Найти:"),
    TEXT(FindClose, "Закрыть поиск (Escape)"),
    TEXTN(FoundCount, 2, "найдено %1 из %2"),
    TEXT(MenuExport, "Экспорт…"),
    TEXT(MenuPrint, "Печать…"),
    TEXT(CsvEnabled, "Включён"),
    TEXT(CsvYes, "да"),
    TEXT(CsvNo, "нет"),
    TEXT(CsvFilter, "Таблица CSV (*.csv)"),
    TEXT(ExportPasswords,
         "Пароли показаны в таблице. Записать их в файл?\n\nДа: файл будет содержать пароли "
         "пользователей. Нет: файл без паролей."),
    TEXTN(ExportFailed, 1,
          "Не удалось записать файл %1: места на диске нет или папка недоступна для записи."),
    TEXTN(ExportDanglingLink, 1,
          "Файл %1 — ссылка на файл, которого нет: экспорт по такой ссылке не пишет. Выберите другое имя."),
    TEXTN(ExportCount, 2, "Будут взяты только найденные пользователи: %1 из %2."),
    TEXT(PrintPasswords, "Пароли показаны в таблице. Напечатать их?\n\nДа: на бумаге (или в файле, если "
                         "печатать в файл) будут пароли пользователей. Нет: печать без паролей."),
    TEXTN(PrintTitle, 4, "Пользователи Lomarix\nБаза данных: %1\nДата: %2\nПользователей: %3 из %4"),
    TEXT(SettingsButtonName, "Настройки"),
    TEXT(HeaderShortName, "Краткое имя"),
    TEXT(HeaderFullName, "Полное имя"),
    TEXT(HeaderPassword, "Пароль"),
    TEXT(SettingsTitle, "Настройки"),
    TEXT(SettingsDatabaseLabel, "База Lomarix:"),
    TEXT(SettingsBrowseTip, "Выбрать базу данных"),
    TEXT(SettingsLoginLabel, "Логин:"),
    TEXT(SettingsPasswordLabel, "Пароль:"),
    TEXT(SettingsTestButton, "Проверить"),
    TEXT(SettingsTestTip, "Проверить подключение к БД"),
    TEXT(SettingsShowPasswords, "Показывать пароли в таблице"),
    TEXT(SettingsHideDisabled, "Не показывать отключенных пользователей"),
    TEXT(SettingsFirstStart, "Выберите базу Lomarix, логин и пароль, затем «Проверить»."),
    TEXT(SettingsSave, "С&охранить"),
    TEXT(SettingsCancel, "О&тменить"),
    TEXT(FilterInterBase, "InterBase database (*.gdb)"),
    TEXT(FilterFirebird, "FireBird database (*.fdb)"),
    TEXT(FilterAll, "Все файлы (*.*)"),
    TEXT(UserShortNameLabel, "Короткое имя"),
    TEXT(UserFullNameLabel, "Полное имя"),
    TEXT(UserPasswordLabel, "Пароль"),
    TEXT(UserDisable, "Отключить пользователя"),
    TEXT(UserSave, "С&охранить"),
    TEXT(UserCancel, "О&тмена"),
    TEXT(GeneratePassword, "Создать пароль"),
    TEXTN(GeneratePasswordTip, 1, "Создать пароль (%1)"),
    TEXTN(RevealPassword, 1, "Показать пароль (%1)"),
    TEXTN(HidePassword, 1, "Скрыть пароль (%1)"),
    TEXTN(KeyWithBlanks, 1, "В базе данных пароль хранится с пробелами в начале или в конце: «%1»."),
    TEXTN(PasswordsExhausted, 1, "Новый пароль не найден: все пароли длины %1, которую допускает столбец ключа, "
                                 "уже заняты пользователями списка."),
    TEXT(NewUserTitle, "Новый пользователь"),

    TEXT(NoConnection, "Не удалось подключится к базе данных."),
    TEXT(ConnectionOk, "Все Ок!"),
    TEXTN(DeleteQuestionTitle, 1, "Удаление %1"),
    TEXTN(DeleteQuestion, 1, "Удалить %1?"),
    TEXT(DeleteRefused, "У данного пользователя есть операции, удалить не возможно."),
    TEXTN(ReferencedBy, 2, "На пользователя ссылаются записи: в RELAY — %1, в STORE_WINDOW — %2."),
    TEXT(DisableInstead, "Отключить пользователя вместо удаления?"),
    TEXT(UserNotFound,
         "Пользователь не найден в базе данных: его изменили или удалили после загрузки списка."),
    TEXT(ListReloaded, "Список обновлён."),
    TEXT(UserChangedElsewhere, "Пользователя изменил кто-то другой после загрузки списка: ничего не "
                               "изменено."),
    TEXTN(SeveralChangedElsewhere, 1, "Ничего не изменено: после загрузки списка другие изменили пользователей: %1."),
    TEXTN(SeveralNotFound, 1, "Ничего не изменено: после загрузки списка другие удалили пользователей или сменили "
                              "их пароли: %1."),
    TEXTN(SeveralKeysShared, 1, "Ничего не изменено: пароль пользователей %1 есть у нескольких строк таблицы (ключ "
                                "не уникален)."),
    TEXTN(LineRefused, 2, "Строка %1: %2"),
    TEXTN(MoreNames, 1, "… и ещё %1"),
    TEXTN(UsersAccusativeOne, 1, "%1 пользователя"),
    TEXTN(UsersAccusativeFew, 1, "%1 пользователя"),
    TEXTN(UsersAccusativeMany, 1, "%1 пользователей"),
    TEXT(DeleteSeveralTitle, "Удаление пользователей"),
    TEXTN(DeleteSeveralQuestion, 2, "Удалить %1?\n\n%2"),
    TEXTN(KeptReferenced, 2, "Не удалены, потому что на них ссылаются записи RELAY или STORE_WINDOW: %1 (%2)."),
    TEXT(DisableSeveralInstead, "Отключить их вместо удаления?"),
    TEXT(MenuDisable, "Отключить"),
    TEXT(MenuEnable, "Включить"),
    TEXT(MenuNewOffice, "Добавить нескольких…"),
    TEXT(MenuDatabases, "Базы данных"),
    TEXT(NewOfficeTitle, "Добавить нескольких пользователей"),
    TEXT(NewOfficeHelp, "Вставьте или введите по одному человеку в строке: краткое имя и полное имя через "
                      "табуляцию (как из таблицы) или «;». Пароли создаются сами."),
    TEXT(NewOfficeTwoFields, "Нужно два поля: краткое имя и полное имя, через табуляцию или «;»."),
    TEXT(NewOfficeLine, "Строка"),
    TEXT(NewOfficeCheck, "Проверка"),
    TEXT(NewOfficeSave, "С&охранить всех"),
    TEXT(NewOfficePrint, "&Печать…"),
    TEXT(NewOfficeExport, "&Экспорт…"),
    TEXT(NewOfficeClose, "&Закрыть"),
    TEXTN(NewOfficeSaved, 1, "Сохранено: %1. Пароли показаны здесь и больше нигде не хранятся: напечатайте или "
                           "запишите их, пока окно открыто."),
    TEXT(NewOfficeOk, "готово"),
    TEXT(SlipShortName, "Краткое имя:"),
    TEXT(SlipFullName, "Полное имя:"),
    TEXT(SlipPassword, "Пароль:"),
    TEXT(SlipCut, "✂ — — — — — — — — — — линия отреза — — — — — — — — — —"),
    TEXT(MenuForgetDatabase, "Убрать из списка"),
    TEXTN(DatabaseEntry, 2, "%1 (%2)"),
    TEXTN(DatabaseNamedEntry, 3, "%1 — %2 (%3)"),
    TEXTN(EditedUserHiddenDisabled, 1,
          "Пользователь «%1» отключён и больше не показывается: отключённые скрыты (см. настройки)."),
    TEXTN(EditedUserFilteredOut, 1, "Пользователь «%1» больше не подходит под текст поиска и не показывается."),
    TEXTN(BusyConnecting, 1, "Подключение к %1…"),
    TEXT(BusyWorking, "Выполнение команды…"),
    TEXTN(BusyLoading, 1, "Загрузка списка: %1"),
    TEXT(StopButton, "Остановить"),
    TEXT(StopTip, "Остановить подключение или загрузку списка (Esc)"),
    TEXT(ConnectStopped, "Подключение остановлено."),
    TEXT(LoadStopped, "Загрузка списка остановлена."),
    TEXTN(ServerSilent, 1, "Сервер не отвечает %1 с, ожидание прекращено."),
    TEXT(ChangeUncertain, "Изменение могло сохраниться: проверьте список (F5)."),
    TEXTN(ConnectTimedOut, 1, "Сервер не ответил за %1 с."),
    TEXT(ListNotRefreshed, "Список не обновлён."),
    TEXT(SavedNotListed, "Изменение сохранено в базе данных, но список не удалось прочитать заново: он не "
                         "обновлён (F5 — прочитать)."),

    TEXT(NoShortName, "Не заданно короткое имя."),
    TEXT(NoFullName, "Не заданно полное имя."),
    TEXT(NoPassword, "Пароль не может быть пустым."),
    TEXT(PasswordTaken, "Пользователь с таким паролем уже существует."),
    TEXTN(NotAnsi, 1,
          "%1 содержит символы, которые нельзя сохранить в базе данных (допустимы русские и "
          "латинские буквы, цифры и знаки)."),
    TEXTN(TooLong, 2, "Слишком длинное значение в поле «%1»: допускается не длиннее %2."),
    // Counted nouns: one, a few (2 to 4), many, as Russian agrees them with the number.
    TEXTN(UsersOne, 1, "%1 пользователь"),
    TEXTN(UsersFew, 1, "%1 пользователя"),
    TEXTN(UsersMany, 1, "%1 пользователей"),
    TEXTN(CharactersGenitiveOne, 1, "%1 символа"),
    TEXTN(CharactersGenitiveFew, 1, "%1 символов"),
    TEXTN(CharactersGenitiveMany, 1, "%1 символов"),
    TEXTN(LengthTip, 1, "Не длиннее %1."),

    TEXT(HintPasswordTaken, "Пользователь с таким паролем уже есть в базе данных, возможно среди "
                            "отключённых."),
    TEXT(HintNoConnection, "Нет связи с сервером базы данных: он не отвечает, остановлен или недоступен "
                           "по сети."),
    TEXT(HintLoginRefused, "Сервер базы данных не принял логин или пароль, заданные в настройках."),
    TEXT(HintNoRights, "У логина, заданного в настройках, нет прав на это действие в базе данных."),
    TEXT(HintNoDatabase, "Сервер не нашёл файл базы данных или не может его открыть."),
    TEXT(HintRowLocked, "Этого пользователя сейчас изменяет другая программа. Ничего не изменено: повторите "
                        "позже."),
    TEXT(TestFailed, "Подключиться не удалось."),
    TEXTN(TestMissingRights, 1,
          "Подключение работает, но у логина нет прав: %1. Изменять список он не "
          "сможет."),
    TEXTN(RightOnTable, 2, "%1 на %2"),
    TEXTN(LoginLacks, 1, "У логина нет прав: %1."),

    TEXT(LoginNotAnsi, "Логин или пароль содержит символы, которые нельзя передать серверу."),
    TEXT(LoginTooLong, "Логин длиннее 255 байт: сервер его не примет."),
    TEXT(PasswordTooLong, "Пароль длиннее 255 байт: сервер его не примет."),
    TEXT(ValueTooLong, "Значение длиннее 32 767 байт: сервер его не примет."),
    TEXTN(UnknownEngineError, 1, "Неизвестная ошибка базы данных (код %1)."),
    TEXT(ProgramFault, "Внутренняя ошибка программы: операция прервана, подробности записаны в журнал. "
                       "Проверьте список (F5)."),
    TEXT(AnswerTooLong, "Ответ сервера не поместился в отведённое для него место."),
    TEXTN(FieldMissing, 1, "В ответе сервера нет поля %1: таблица не такая, какую ожидает программа."),
    TEXTN(FieldNotText, 1,
          "Поле %1 в базе данных не текстовое: таблица не такая, какую ожидает программа."),
    TEXTN(FieldNotInteger, 1,
          "Поле %1 в базе данных не целое число: таблица не такая, какую ожидает "
          "программа."),
    TEXT(MoreThanOneRow, "В базе данных несколько пользователей с этим паролем (ключ таблицы не "
                         "уникален): ничего не изменено."),
    TEXTN(UnableToWrite, 1, "Unable to write to %1"),
    TEXTN(KeyFileNotCreated, 1,
          "Не удалось создать файл ключа %1: пароль базы данных не может быть сохранён, настройки не записаны."),
    TEXTN(KeyFileNotRead, 1, "Не удалось прочитать файл ключа %1."),
    TEXTN(KeyFileForeign, 1,
          "Файл ключа %1 доступен другим пользователям и принадлежит не вам: он не "
          "используется."),
    TEXTN(KeyFileDamaged, 1,
          "Файл ключа %1 повреждён или не читается: сохранённый пароль базы данных "
          "нельзя расшифровать."),
    TEXT(CryptoUnavailable, "Не удалось подготовить шифрование пароля (libsodium)."),
    TEXT(PassProtectedElsewhere,
         "Сохранённый пароль базы данных защищён для другой учётной записи или на другом компьютере и здесь "
         "не может быть расшифрован: введите пароль заново в настройках."),
    TEXT(PassNotProtected,
         "Не удалось защитить пароль базы данных средствами Windows: пароль не может быть сохранён, настройки "
         "не записаны."),
    TEXTN(KeyNamedByRecords, 2,
          "Этот пароль уже указан в записях другого пользователя (в RELAY — %1, в STORE_WINDOW — %2): "
          "с ним пользователь получил бы чужие операции. Выберите другой пароль."),
    TEXTN(KeyLeavesRecords, 2,
          "Пароль этого пользователя указан в его записях: в RELAY — %1, в STORE_WINDOW — %2. После смены "
          "пароля они останутся со старым паролем и не будут принадлежать никому.\n\nОставить этого "
          "пользователя отключённым вместе с его записями и добавить нового пользователя с теми же именами и "
          "новым паролем?"),
    TEXTN(UserReplaced, 1,
          "Пользователь %1 со старым паролем отключён и сохранил свои записи; добавлен новый пользователь с "
          "новым паролем."),
    TEXT(HintForeignKey, "База данных не даёт этого сделать: на пароль пользователя ссылаются другие "
                         "записи (внешний ключ). Ничего не изменено."),
    TEXTN(ConcernedUsers, 1, "Касается: %1."),
    TEXT(NothingSelected, "Не выбран ни один пользователь."),
    TEXT(ConflictNote, "Пользователя только что изменил кто-то другой: в полях то, что сейчас в базе, и "
                       "то, что изменили вы. Где вы оба изменили одно поле, выберите значение:"),
    TEXTN(ConflictTake, 2, "%1: взять из базы «%2»"),
    TEXTN(ConflictKeep, 2, "%1: вернуть своё «%2»"),
    TEXTN(NewOfficeTooManyLines, 2,
          "Берутся первые %1 строк из %2: сохраните их, затем вставьте остальные строки."),
    TEXT(NewOfficeColumnsLeftOut, "Взяты два первых столбца (краткое и полное имя): остальные столбцы не "
                                "сохраняются."),
    TEXTN(SettingsControlCharacter, 1,
          "В поле «%1» перевод строки или другой управляющий символ: так значение нельзя сохранить. "
          "Исправьте его."),
    TEXTN(SettingsTooLong, 2, "Значение поля «%1» длиннее %2 символов: файл настроек его не удержит."),
    TEXT(DatabaseInUse, "Эта база данных сейчас открыта: её нельзя убрать из списка. Откройте другую "
                        "базу, затем уберите эту."),
    TEXT(NothingChanged, "Ничего не изменено."),
    TEXTN(SeveralDisabled, 1, "Отключено: %1."),
    TEXTN(SeveralEnabled, 1, "Включено: %1."),
    TEXTN(AlreadyDisabled, 1, "Уже были отключены: %1."),
    TEXTN(AlreadyEnabled, 1, "Уже были включены: %1."),
    TEXTN(FoundCountHidden, 2, "найдено %1 из %2 (отключённые скрыты)"),
    TEXT(TestStopped, "Проверка остановлена."),
    TEXTN(BusyTesting, 1, "Подключение к %1… (Escape — остановить)"),
    TEXTN(JournalNotWritten, 1, "Не удалось записать журнал изменений %1: изменение не сделано."),
    TEXTN(JournalFace, 1,
          "Журнал изменений Lomarix: изменения пользователей базы %1, сделанные этой программой на этом "
          "компьютере. Пароли в нём зашифрованы ключом пользователя компьютера."),
    TEXTN(UndoChangedSince, 1,
          "Отменить нельзя: после этого изменения пользователей изменили снова: %1. Ничего не изменено."),
    TEXTN(UndoReferenced, 1,
          "Отменить нельзя: на добавленного пользователя %1 уже ссылаются записи RELAY или STORE_WINDOW. "
          "Ничего не изменено."),
    TEXTN(UndoKeyLeavesRecords, 1,
          "Отменить нельзя: записи, что указывают на нынешний пароль пользователя %1, остались бы без "
          "владельца. Ничего не изменено."),
    TEXT(MenuUndo, "Отменить последнее изменение"),
    TEXT(MenuJournal, "Журнал изменений…"),
    TEXT(JournalTitle, "Журнал изменений"),
    TEXT(JournalWhen, "Когда"),
    TEXT(JournalWhat, "Что"),
    TEXT(JournalUsers, "Пользователи"),
    TEXT(JournalRows, "Строк"),
    TEXT(JournalComputerUser, "Пользователь компьютера"),
    TEXT(JournalLogin, "Логин"),
    TEXT(JournalState, "Состояние"),
    TEXT(KindAdd, "добавление"),
    TEXT(KindEdit, "изменение"),
    TEXT(KindReplace, "новый пароль с сохранением записей"),
    TEXT(KindDelete, "удаление"),
    TEXT(KindDisable, "отключение"),
    TEXT(KindEnable, "включение"),
    TEXT(KindNewOffice, "новый отдел"),
    TEXT(KindImport, "импорт"),
    TEXT(KindUndo, "отмена изменения"),
    TEXT(StatePending, "не подтверждено"),
    TEXT(StateSaved, "сохранено"),
    TEXT(StateNotSaved, "не сохранено"),
    TEXT(StateUndone, "отменено"),
    TEXT(StateDamaged, "повреждено, не отменяется"),
    TEXTN(StateOldFormat, 1, "%1 (запись прежней версии, не отменяется)"),
    TEXT(JournalUndo, "&Отменить изменение"),
    TEXT(JournalExport, "&Экспорт…"),
    TEXT(JournalClose, "&Закрыть"),
    TEXT(NothingToUndo, "Нечего отменять: в журнале этой базы нет сохранённых изменений, которые ещё не отменены."),
    TEXT(ChangeUnreadable, "Изменение нельзя прочитать: оно записано с ключом другого пользователя компьютера или "
                           "запись повреждена. Ничего не изменено."),
    TEXT(ChangeNotSaved, "Отменить можно только сохранённое и ещё не отменённое изменение. Ничего не изменено."),
    TEXT(ChangeNotVerified, "Эта запись журнала не подтверждена ключом пользователя компьютера: она повреждена, "
                            "сделана не программой или записана её прежней версией. Такое изменение не "
                            "отменяется. Ничего не изменено."),
    TEXTN(ChangeUndone, 2, "Отменено: %1 (%2)."),
    TEXTN(UndoQuestion, 2, "Отменить изменение: %1 (%2)?"),
    TEXTN(UndoOlderInJournal, 1, "Более ранние изменения можно отменить в журнале изменений (%1)."),
    TEXT(UndoNewestUnsettled, "Неизвестно, сохранилось ли последнее изменение: проверить это по базе данных сейчас не "
                              "удалось. Ничего не изменено."),
    TEXT(MenuImport, "Импорт…"),
    TEXT(LabelTitle, "Имя и защита базы"),
    TEXT(LabelName, "&Имя базы:"),
    TEXT(LabelColour, "&Цвет:"),
    TEXT(ColourNone, "без цвета"),
    TEXT(ColourRed, "красный"),
    TEXT(ColourOrange, "оранжевый"),
    TEXT(ColourYellow, "жёлтый"),
    TEXT(ColourGreen, "зелёный"),
    TEXT(ColourBlue, "синий"),
    TEXT(ColourViolet, "фиолетовый"),
    TEXT(LabelWorking, "&Рабочая база: спрашивать перед удалением, изменением многих пользователей, импортом и "
                       "отменой"),
    TEXTN(LabelButtonTip, 1, "Имя, цвет и защита базы (%1)"),
    TEXTN(WorkingQuestion, 2, "База «%1» отмечена как рабочая.\n\n%2\n\nВыполнить это изменение в рабочей базе?"),
    TEXTN(SwitchedTo, 1, "Открыта база: %1."),
    TEXT(WorkingMark, "рабочая база"),
    TEXTN(WorkingDisable, 1, "Отключить: %1."),
    TEXTN(WorkingEnable, 1, "Включить: %1."),
    TEXTN(WorkingNewOffice, 1, "Добавить %1."),
    TEXTN(WorkingImport, 3, "Импорт: добавить %1, изменить %2, отключить %3."),
    TEXTN(ImportEnabledUnclear, 1, "Не понятно, включён ли пользователь: «%1» (ожидается «да» или «нет»)."),
    TEXTN(ImportAmbiguous, 1, "Пользователей с именем «%1» в базе несколько: укажите пароль, чтобы выбрать одного."),
    TEXTN(ImportNamedTwice, 1, "Этот пользователь уже назван в строке %1."),
    TEXT(ImportTitle, "Импорт пользователей"),
    TEXTN(ImportSummary, 9,
          "Добавить: %1 (пароли из файла: %2, созданы программой: %3), изменить: %4 (из них переименовать: %5), "
          "без изменений: %6, отключить: %7, не взяты строки: %8. Пользователей базы, которых нет в файле: %9. "
          "Пока не нажато «Применить», база не меняется."),
    TEXTN(ImportDisableMissing, 1, "&Отключить пользователей базы, которых нет в файле (%1)"),
    TEXT(ImportApply, "&Применить"),
    TEXT(ImportLine, "Строка"),
    TEXT(ImportAction, "Действие"),
    TEXT(ImportWhy, "Пояснение"),
    TEXTN(ImportWas, 1, "было: %1"),
    TEXTN(ImportWasShort, 1, "краткое имя «%1»"),
    TEXTN(ImportWasFull, 1, "полное имя «%1»"),
    TEXTN(ImportWasEnabled, 1, "включён: %1"),
    TEXT(ActionAdd, "добавить"),
    TEXT(ActionChange, "изменить"),
    TEXT(ActionUnchanged, "без изменений"),
    TEXT(ActionDisable, "отключить"),
    TEXT(ActionRefused, "не взята"),
    TEXTN(ImportDone, 3, "Импорт: добавлено %1, изменено %2, отключено %3."),
    TEXTN(ImportFileFailed, 1, "Не удалось прочитать файл %1."),
    TEXT(ImportUtf16, "Файл в кодировке UTF-16: сохраните его как CSV в UTF-8 или Windows-1251."),
    TEXT(ImportQuoteOpen, "Кавычка в строке не закрыта."),
    TEXT(ImportForbiddenCharacter, "В ячейке есть недопустимый символ (NUL, возврат каретки или перевод строки)."),
    TEXT(ImportPasswordTaken, "Пароль уже есть у другого пользователя."),
    TEXT(ImportPasswordFromFile, "пароль из файла"),
    TEXT(ImportPasswordDrawn, "пароль создан программой"),
    TEXT(ImportRenamed, "переименование по паролю"),
    TEXT(ImportRenameByPassword, "Пе&реименовывать пользователей, найденных по паролю"),
    TEXT(ImportColumns, "Столбцы файла:"),
    TEXTN(ImportColumnNumber, 1, "Столбец %1"),
    TEXT(ImportColumnUnused, "не брать"),
    TEXT(ImportColumnsNeeded, "Выберите, в каких столбцах краткое имя и полное имя."),
    TEXTN(ImportRefusedOnApply, 1, "Не взята при применении: %1"),
    TEXTN(ImportApplied, 1, "Добавлено: %1. Пароли новых пользователей показаны здесь и больше нигде не хранятся: "
                            "напечатайте или выгрузите их, прежде чем закрыть."),
    TEXT(NewOfficeCloseUnsaved, "Строки не сохранены. Закрыть и забыть их?"),
    TEXT(NewOfficeCloseNotHandedOut, "Пароли новых пользователей ещё не напечатаны и не выгружены в файл: после "
                                   "закрытия их больше нигде не увидеть. Закрыть?"),
    TEXT(UserDisabledState, "отключён"),
    TEXT(SortedAscending, "отсортировано по возрастанию"),
    TEXT(UsersTableName, "Пользователи"),
    TEXT(MainAddName, "Новый пользователь"),
    TEXT(MainEditName, "Редактировать пользователя"),
    TEXT(MainDeleteName, "Удалить пользователя"),
    TEXT(DatabasesButtonName, "Базы данных, использованные недавно"),
    TEXT(FindClear, "Очистить поиск"),
    TEXT(NewOfficeTableName, "Новые пользователи"),
    TEXT(JournalTableName, "Изменения"),
    TEXT(ImportTableName, "План импорта"),
    TEXTN(CountPanelName, 1, "Пользователей в списке: %1"),
    TEXT(NewOfficePeopleName, "Люди, по одному в строке"),
    TEXT(MenuSortBy, "Сортировать по"),
    TEXTN(SelectionCount, 1, "выбрано: %1"),
    TEXT(CurrentSelected, "выбран"),
    TEXT(CurrentNotSelected, "не выбран"),
    TEXTN(CurrentSelectedOfCount, 1, "выбран, выбрано: %1"),
    TEXTN(CurrentNotSelectedOfCount, 1, "не выбран, выбрано: %1"),
    TEXTN(ClientLibraryMissing, 1,
          "Не удалось загрузить клиентскую библиотеку Firebird (fbclient.dll или gds32.dll) для 64-разрядной "
          "программы. Где искали:\n%1\nУстановите 64-разрядный клиент Firebird или положите его fbclient.dll "
          "в папку программы."),
    TEXTN(ClientPlaceAbsent, 1, "%1 — файла нет"),
    TEXTN(ClientPlaceNotFound, 1, "%1 на системном пути поиска — не найдена"),
    TEXT(ClientNoInstalledFirebird,
         "установленный Firebird (реестр: HKLM\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances) — "
         "не найден"),
    TEXTN(ClientPlaceWrongBitness, 1, "%1 — 32-разрядная библиотека, а программа 64-разрядная"),
    TEXTN(ClientPlaceNotClient, 1, "%1 — не клиентская библиотека Firebird"),
    TEXTN(ClientPlaceFailed, 2, "%1 — не загружается (ошибка Windows %2)"),
    TEXTN(DatabaseNameNotInCodePage, 1,
          "В имени файла базы данных есть знаки, которых нет в кодовой странице системы: клиентская "
          "библиотека %1 такое имя не примет."),
};
// clang-format on

#undef TEXT
#undef TEXTN

// The table in the form the program reads. The index holds addresses of elements of the vector, so
// the vector must not grow, shrink or be reordered after the constructor, and a copy of this
// struct would have an index that still points into the original.
struct Entries
{
    // In the order the rows are written, which is the order All gives to its callers.
    std::vector<Entry> entries;
    // One slot for each id below Count. The braces set every slot to null first, so an id without
    // a row is found as null and not as a stray address.
    std::array<const Entry*, Count> byId{};
    Entries()
    {
        // One allocation for all rows. The addresses for the index are taken only in the second
        // loop, when the vector has its final size, so they would hold even without this line.
        entries.reserve(std::size(Table));
        // fromUtf16 makes a QString of its own from each literal, so that Text can later hand out
        // references without converting anything again.
        for (const Written& w : Table)
            entries.push_back({w.id, w.name, QString::fromUtf16(w.text), w.values});
        // A separate pass after the filling: an address taken while the vector was still growing
        // could be left dangling by a reallocation. If two rows had the same id, the later one
        // would win here, while both would stay in the list All returns. The slot is written
        // without a range check, so each row's id has to lie from 0 up to Count - 1.
        for (const Entry& e : entries)
            byId[e.Id] = &e;
    }
};

// The one way to the built table; Find and All both come through here.
const Entries& TheTable()
{
    // Built at the first call and not at program start, so code that runs during static
    // initialisation can already ask for a text. The language guarantees a single construction
    // even when two threads arrive together, and the object is const afterwards.
    static const Entries table;
    return table;
}

// The row of an id, or null when the id is out of range or has no row. The two public readers
// treat null differently: Text answers with an empty string, Compose throws.
const Entry* Find(Id id)
{
    // The range is tested before the array is indexed, because a value cast to Id may be one that
    // no row and no slot stands for.
    return id >= 0 && id < Count ? TheTable().byId[id] : nullptr;
}

// Russian agreement of a noun with a number: 1, 21, 101 take the first form; 2-4, 22-24 the second;
// 0, 5-20, 25-30, 111-114 the third.
int Form(int n)
{
    // The sign is dropped first, since the remainder of a negative number is negative in C++: -1
    // gives units 1 and agrees like 1.
    const int units = std::abs(n) % 10;
    // The last two digits, needed to tell the teens from the other numbers that end in 1 to 4. For
    // 112, units is 2 and tens is 12.
    const int tens = std::abs(n) % 100;
    // 21 has units 1 and tens 21 and returns here. 11 and 111 have tens 11, fail this test and the
    // next one, and end with the third form.
    if (units == 1 && tens != 11)
        return 0;
    // 22 gives units 2 and tens 22, so the second form. 12 and 112 give tens 12, which is inside
    // the excluded range, so they go on to the third.
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return 1;
    // Whatever is left, including 0 and the numbers whose last digit is 5 to 9. The results 0, 1
    // and 2 are used directly as the column in CountOf.
    return 2;
}

} // namespace

// The text as written in the table: a row that takes values comes back with its %1 marks still in
// it, so such rows belong to Compose. The reference stays good for as long as the table lives,
// that is until static objects are destroyed at exit.
const QString& Text(Id id)
{
    // Something lasting to refer to when the id has no row; a reference to a temporary would be
    // dead on return.
    static const QString none;
    const Entry* e = Find(id);
    return e ? e->Text : none;
}

// The whole list in the order of the table, by reference and without copying. It also gives each
// row's name and number of values, so the rows can be walked and examined without knowing their
// ids.
const std::vector<Entry>& All()
{
    return TheTable().entries;
}

// Puts the values in place of the marks: %1 takes the first, %2 the second, and so on. The marks
// may stand in any order or be repeated, since each picks its value by number. For example,
// FoundCount with "3" and "20" turns "найдено %1 из %2" into "найдено 3 из 20". A row without
// values accepts only an empty list and is then returned unchanged.
QString Compose(Id id, std::initializer_list<QString> values)
{
    // Looked up here and not through Text, because the number of values is needed and an unknown
    // id must be told apart from an empty text.
    const Entry* e = Find(id);
    // A wrong number of values is a mistake in the calling code, not a condition of the user's
    // data, hence logic_error. Without the check a message with too few values would reach the
    // user with a bare "%2" in it, and one with too many would silently lose a value.
    if (!e || e->Placeholders != static_cast<int>(values.size()))
        throw std::logic_error(std::string("text composed with the wrong number of values: ") +
                               (e ? e->Name : "unknown"));
    // One pass: a value that itself holds "%1" is put in as it stands.
    const QString& text = e->Text;
    // Built apart from the text, which belongs to the shared table and must stay unchanged for the
    // next call.
    QString out;
    // Room for the template only; the string grows by itself when the values are longer than their
    // marks.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The digit after the current character, or -1 when it is not a digit or there is no next
        // character; the bound keeps the last character from reading past the end. Only one digit
        // is read, so "%10" would be taken as mark 1 followed by a plain 0.
        const int n = i + 1 < text.size() ? text[i + 1].digitValue() : -1;
        // Both bounds matter: "%0" and a number above the count of values have no value to take,
        // and they are copied like ordinary text, as is a percent sign before anything else.
        if (c == u'%' && n >= 1 && n <= static_cast<int>(values.size())) {
            // Marks count from 1, the list from 0.
            out += values.begin()[n - 1];
            // Steps over the digit; the loop's own increment steps over the percent sign. Without
            // this, "%1" filled with "7" would come out as "71".
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// A number together with its noun in the right form, ready to be put into another message as one
// value. For 22 and Users, Form gives 1, which picks UsersFew: "22 пользователя". For 5 it gives
// 2, and UsersMany makes "5 пользователей".
QString CountOf(int n, Noun noun)
{
    // `noun` is used directly as the row and the result of Form as the column, so the rows must
    // follow the order of Noun's values and the columns the order one, few, many. A new noun needs
    // a row here and three texts in the table, even where two forms are spelled alike, as with the
    // genitive of "символ".
    static const Id forms[][3] = {
        {UsersOne, UsersFew, UsersMany},
        {CharactersGenitiveOne, CharactersGenitiveFew, CharactersGenitiveMany},
        {UsersAccusativeOne, UsersAccusativeFew, UsersAccusativeMany},
    };
    // QString::number writes plain digits without group separators, whatever the locale: 1500
    // stays "1500".
    return Compose(forms[noun][Form(n)], {QString::number(n)});
}

// The title takes the short name and the question below the full one. Quotes, percent signs and
// the like in a name come out unchanged, because Compose does not look into the values.
QString DeleteQuestionTitleFor(const QString& shortName)
{
    return Compose(DeleteQuestionTitle, {shortName});
}

QString DeleteQuestionFor(const QString& fullName)
{
    return Compose(DeleteQuestion, {fullName});
}

// The label is put in just as the table has it, and it opens the sentence. It therefore suits
// labels without a mnemonic mark or a colon, such as UserPasswordLabel; FieldName is what strips
// those from the others.
QString NotAnsiIn(Id field)
{
    return Compose(NotAnsi, {Text(field)});
}

// The genitive is needed after "не длиннее": 21 gives "21 символа" and 30 gives "30 символов".
// Here too the label goes in unstripped.
QString TooLongIn(Id field, int characters)
{
    return Compose(TooLong, {Text(field), CountOf(characters, CharactersGenitive)});
}

// Uses the same counted genitive as TooLongIn, so the tip and the refusal word one limit alike.
QString LengthTipFor(int characters)
{
    return Compose(LengthTip, {CountOf(characters, CharactersGenitive)});
}

// For texts that take exactly one value; an id whose row states another number makes Compose throw
// logic_error.
QString Format(Id id, const QString& value)
{
    return Compose(id, {value});
}

// The count is a complete phrase with its noun: 21 rows give "Загрузка списка: 21 пользователь".
QString LoadingCount(int rows)
{
    return Compose(BusyLoading, {CountOf(rows, Users)});
}

// Bare numbers, as the sentence has no noun that must agree with them. The first is the part, the
// second the whole.
QString FoundCountOf(int shown, int listed)
{
    return Compose(FoundCount, {QString::number(shown), QString::number(listed)});
}

// The order of the arguments is the order of the tables in the sentence: RELAY first, then
// STORE_WINDOW. Both are plain ints, so swapped arguments would compile and give a false message.
QString ReferencedByCounts(int relay, int storeWindow)
{
    return Compose(ReferencedBy, {QString::number(relay), QString::number(storeWindow)});
}

// The unit in the text is the abbreviation "с", which does not change with the number, so CountOf
// is not needed.
QString ServerSilentFor(int seconds)
{
    return Compose(ServerSilent, {QString::number(seconds)});
}

// One item such as "UPDATE на RELAY". The result has no full stop, so several can be joined and
// placed into a longer sentence.
QString RightOn(const QString& right, const QString& table)
{
    return Compose(RightOnTable, {right, table});
}

// Four lines separated by line breaks: the heading, the database, the date and the counts. The
// date arrives as finished text, so its format is the caller's choice.
QString PrintTitleFor(const QString& database, const QString& date, int shown, int listed)
{
    return Compose(PrintTitle, {database, date, QString::number(shown), QString::number(listed)});
}

QString UnknownEngineErrorCode(long code)
{
    return Compose(UnknownEngineError, {QString::number(code)});
}

// Names for use inside a sentence, cut after ten so that a long selection does not swell the
// message. Twelve names give the first ten, separated by commas, and then "… и ещё 2". An empty
// list gives an empty string.
QString NamesList(const QStringList& names)
{
    // With exactly ten names nothing is left over and no tail is added; the tail starts at eleven,
    // with "… и ещё 1".
    constexpr int shown = 10;
    QString list = QStringList(names.mid(0, shown)).join(QStringLiteral(", "));
    // Joined by a space and not by the separator, as the text of MoreNames opens with its own
    // ellipsis.
    if (names.size() > shown)
        list += u' ' + Compose(MoreNames, {QString::number(names.size() - shown)});
    return list;
}

// Unlike NamesList, it puts each name on a line of its own, with the remainder as the last line.
// The number in the question is that of the whole list, not of the names shown: for 12 names it
// asks about "12 пользователей" above ten names and "… и ещё 2".
QString DeleteSeveralQuestionFor(const QStringList& names)
{
    // The limit of ten is written out here and does not follow the constant in NamesList. It
    // stands three times in this function, and the three must agree, or the remainder would be
    // counted wrongly.
    QStringList shown = names.mid(0, 10);
    if (names.size() > 10)
        shown << Compose(MoreNames, {QString::number(names.size() - 10)});
    // The accusative is needed after "Удалить", so one user reads "1 пользователя", where the
    // Users forms would give "1 пользователь".
    return Compose(DeleteSeveralQuestion, {CountOf(int(names.size()), UsersAccusative), shown.join(u'\n')});
}

// The count covers all the names, while the list in brackets may be shortened by NamesList; a
// reader can still see how many were kept.
QString KeptReferencedFor(const QStringList& names)
{
    return Compose(KeptReferenced, {CountOf(int(names.size()), Users), NamesList(names)});
}

// With a name: "name — database (login)"; without one: "database (login)". These are two rows and
// not one with an empty value, which would leave a dash with nothing before it. The name comes
// last among the parameters but fills the first mark.
QString DatabaseEntryFor(const QString& database, const QString& login, const QString& name)
{
    return name.isEmpty() ? Compose(DatabaseEntry, {database, login})
                          : Compose(DatabaseNamedEntry, {name, database, login});
}

// The count goes in with its noun in the nominative: 3 gives "Сохранено: 3 пользователя."
QString NewOfficeSavedCount(int users)
{
    return Compose(NewOfficeSaved, {CountOf(users, Users)});
}

// Joins two facts, either of which may be absent: whether the current row is selected, and how
// many rows are. False and "not given" differ: false is said as "не выбран", while an empty
// optional leaves the words out. For current false and count 3 the result is "не выбран, выбрано:
// 3 пользователя"; with neither the string is empty.
QString SelectionSaid(std::optional<bool> current, std::optional<int> count)
{
    // Tests whether a count was given, not whether it is zero: a count of 0 passes on and is said
    // as "0 пользователей".
    if (!count)
        return current ? Text(*current ? CurrentSelected : CurrentNotSelected) : QString();
    // `current` alone asks whether there is a value, `*current` what it is; the first test must
    // come first, because reading an empty optional is undefined.
    const Id said = !current ? SelectionCount : *current ? CurrentSelectedOfCount : CurrentNotSelectedOfCount;
    return Compose(said, {CountOf(*count, Users)});
}

// Tells whether a message already states what became of the data. It goes by wording: the common
// phrase or one of two whole texts. A row that is reworded so that it no longer holds the phrase
// stops being recognised here.
bool SaysWhetherChanged(const QString& text)
{
    // The first letter is left off so that one search finds both "Ничего" at the start of a
    // sentence and "ничего" after a colon, as in UserChangedElsewhere. The two other texts are
    // taken from the table, so rewording them needs no change here. Both rows must exist: a
    // missing one would give an empty string, which every text contains.
    return text.contains(QStringLiteral("ичего не изменено")) || text.contains(Text(ChangeUncertain)) ||
           text.contains(Text(SavedNotListed));
}

// Turns a form label into a name that can stand inside a sentence: "&Имя базы:" becomes "Имя
// базы".
QString FieldName(Id label)
{
    // A copy, since Text returns a reference to the shared, constant table.
    QString name = Text(label);
    // Removes every ampersand, which in a label marks the shortcut letter and would be shown as a
    // character in a message.
    name.remove(u'&');
    // Only colons at the very end go; one inside the label stays. An empty name ends the loop at
    // once, so an id without a row gives an empty string.
    while (name.endsWith(u':'))
        name.chop(1);
    return name;
}

// The found users come first and the whole list second, the same order as in FoundCountOf.
QString ExportCountOf(int shown, int listed)
{
    return Compose(ExportCount, {QString::number(shown), QString::number(listed)});
}

} // namespace texts
