/*
 * Holds the interface texts in one table and turns an id into its text, or into a message with
 * values filled in. MakeTable lists the entries, Table indexes them by id, and TheTable keeps the
 * single instance, which is built on first use, so no setup call is needed. Lookups go through
 * Text; the composing functions fetch their template there and fill its markers with QString::arg.
 * Nothing changes the table once it is built, so the references handed out stay valid until static
 * objects are destroyed at exit.
 */
#include "texts.h"

#include <array>

namespace texts {
namespace {

// One row of the table. #id turns the enumerator's spelling into the entry's name, so
// TEXT(MenuAdd, ...) is named "MenuAdd" and a renamed enumerator renames its entry too.
// QStringLiteral needs a literal, not a variable; adjacent literals split over several lines are
// joined into one text.
#define TEXT(id, text)                                                                                       \
    {                                                                                                        \
        id, #id, QStringLiteral(text)                                                                        \
    }

// Rows are matched to ids by their first field, not by position, so their order may differ from
// the enum's. An id without a row is still valid to look up: Text answers it with an empty string.
std::vector<Entry> MakeTable()
{
    // The %1, %2 markers must agree with the function that fills the text, since the compiler does
    // not check them. In a Qt control's text, & marks the next letter as its keyboard shortcut.
    std::vector<Entry> table = {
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
        TEXT(FoundCount, "найдено %1 из %2"),
        TEXT(MenuExport, "Экспорт…"),
        TEXT(MenuPrint, "Печать…"),
        TEXT(CsvEnabled, "Включён"),
        TEXT(CsvYes, "да"),
        TEXT(CsvNo, "нет"),
        TEXT(CsvFilter, "Таблица CSV (*.csv)"),
        TEXT(ExportPasswords,
             "Пароли показаны в таблице. Записать их в файл?\n\nДа: файл будет содержать пароли "
             "пользователей. Нет: файл без паролей."),
        TEXT(ExportFailed,
             "Не удалось записать файл %1: места на диске нет или папка недоступна для записи."),
        TEXT(PrintTitle, "Пользователи Lomarix\nБаза данных: %1\nДата: %2\nПользователей: %3 из %4"),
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
        TEXT(NewUserTitle, "Новый пользователь"),

        TEXT(NoConnection, "Не удалось подключится к базе данных."),
        TEXT(ConnectionOk, "Все Ок!"),
        TEXT(DeleteQuestionTitle, "Удаление %1"),
        TEXT(DeleteQuestion, "Удалить %1?"),
        TEXT(DeleteRefused, "У данного пользователя есть операции, удалить не возможно."),
        TEXT(ReferencedBy, "На пользователя ссылаются записи: в RELAY — %1, в STORE_WINDOW — %2."),
        TEXT(DisableInstead, "Отключить пользователя вместо удаления?"),
        TEXT(UserNotFound,
             "Пользователь не найден в базе данных: его изменили или удалили после загрузки списка."),
        TEXT(ListReloaded, "Список обновлён."),
        TEXT(UserChangedElsewhere, "Пользователя изменил кто-то другой после загрузки списка: ничего не "
                                   "изменено."),
        TEXT(BusyConnecting, "Подключение к %1…"),
        TEXT(BusyWorking, "Выполнение команды…"),
        TEXT(BusyLoading, "Загрузка списка: %1 пользователей"),
        TEXT(StopButton, "Остановить"),
        TEXT(StopTip, "Остановить подключение или загрузку списка (Esc)"),
        TEXT(ConnectStopped, "Подключение остановлено."),
        TEXT(LoadStopped, "Загрузка списка остановлена."),
        TEXT(ServerSilent, "Сервер не отвечает %1 с, ожидание прекращено."),
        TEXT(ChangeUncertain, "Изменение могло сохраниться: проверьте список (F5)."),

        TEXT(NoShortName, "Не заданно короткое имя."),
        TEXT(NoFullName, "Не заданно полное имя."),
        TEXT(NoPassword, "Пароль не может быть пустым."),
        TEXT(PasswordTaken, "Пользователь с таким паролем уже существует."),
        TEXT(NotAnsi, "%1 содержит символы, которые нельзя сохранить в базе данных (допустимы русские и "
                      "латинские буквы, цифры и знаки)."),
        TEXT(TooLong, "Слишком длинное значение в поле «%1»: допускается не длиннее %2."),
        TEXT(CharactersGenitive1, "%1 символа"),
        TEXT(CharactersGenitiveN, "%1 символов"),
        TEXT(LengthTip, "Не длиннее %1."),

        TEXT(HintPasswordTaken, "Пользователь с таким паролем уже есть в базе данных, возможно среди "
                                "отключённых."),
        TEXT(HintNoConnection, "Нет связи с сервером базы данных: он не отвечает, остановлен или недоступен "
                               "по сети."),
        TEXT(HintLoginRefused, "Сервер базы данных не принял логин или пароль, заданные в настройках."),
        TEXT(HintNoRights, "У логина, заданного в настройках, нет прав на это действие в базе данных."),
        TEXT(HintNoDatabase, "Сервер не нашёл файл базы данных или не может его открыть."),
        TEXT(TestFailed, "Подключиться не удалось."),
        TEXT(TestMissingRights, "Подключение работает, но у логина нет прав: %1. Изменять список он не "
                                "сможет."),
        TEXT(RightOnTable, "%1 на %2"),

        TEXT(LoginNotAnsi, "Логин или пароль содержит символы, которые нельзя передать серверу."),
        TEXT(LoginTooLong, "Логин длиннее 255 байт: сервер его не примет."),
        TEXT(PasswordTooLong, "Пароль длиннее 255 байт: сервер его не примет."),
        TEXT(ValueTooLong, "Значение длиннее 32 767 байт: сервер его не примет."),
        TEXT(UnknownEngineError, "Неизвестная ошибка базы данных (код %1)."),
        TEXT(AnswerTooLong, "Ответ сервера не поместился в отведённое для него место."),
        TEXT(FieldMissing, "В ответе сервера нет поля %1: таблица не такая, какую ожидает программа."),
        TEXT(FieldNotText, "Поле %1 в базе данных не текстовое: таблица не такая, какую ожидает программа."),
        TEXT(FieldNotInteger, "Поле %1 в базе данных не целое число: таблица не такая, какую ожидает "
                              "программа."),
        TEXT(MoreThanOneRow, "В базе данных несколько пользователей с этим паролем (ключ таблицы не "
                             "уникален): ничего не изменено."),
        TEXT(UnableToWrite, "Unable to write to %1"),
        TEXT(KeyFileNotCreated, "Не удалось создать файл ключа %1."),
        TEXT(KeyFileNotRead, "Не удалось прочитать файл ключа %1."),
        TEXT(KeyFileForeign, "Файл ключа %1 доступен другим пользователям и принадлежит не вам: он не "
                             "используется."),
        TEXT(KeyFileDamaged, "Файл ключа %1 повреждён или не читается: сохранённый пароль базы данных "
                             "нельзя расшифровать."),
        TEXT(CryptoUnavailable, "Не удалось подготовить шифрование пароля (libsodium)."),
    };
    return table;
}

#undef TEXT

// Owns the entries together with an index of pointers into them, so a lookup by id needs no
// search. A copy of this struct would still point into the entries of the original, so it has to
// be used in place.
struct Table
{
    // Must not grow or shrink after the constructor has run: a reallocation would leave the
    // pointers in byId dangling.
    std::vector<Entry> entries = MakeTable();
    std::array<const QString*, Count> byId{};
    Table()
    {
        // The loop variable has to be a reference, because the address of a copy would be dead
        // after each pass. Ids without an entry keep the null pointer from byId's initializer. If
        // an id were listed twice, the later row would win here while both stayed in entries.
        for (const Entry& e : entries)
            byId[e.id] = &e.text;
    }
};

// Gives Text and All the same instance, so the pointers in the index and the list handed out
// belong together.
const Table& TheTable()
{
    // A local static is built on the first call, and the language guarantees that this happens
    // once even if several threads arrive together. It also lets other static initializers ask for
    // texts without depending on the order of source files.
    static const Table table;
    return table;
}

} // namespace

// Never fails: an id outside the enum's range, Count itself, or an id without a row gives an empty
// string.
const QString& Text(Id id)
{
    // Static because the function returns a reference, which must outlive the call.
    static const QString none;
    // The range is tested before indexing, since std::array's operator[] does not check it. Count
    // is the array's size, so the last usable index is Count - 1.
    const QString* text = id >= 0 && id < Count ? TheTable().byId[id] : nullptr;
    return text ? *text : none;
}

// Returns the entries in the order MakeTable lists them, not in the enum's order, so a position in
// this list is not an id.
const std::vector<Entry>& All()
{
    return TheTable().entries;
}

// For templates with a single marker. With two, such as ReferencedBy, the value would replace %1
// and leave %2 standing in the result.
QString Format(Id id, const QString& value)
{
    // arg returns a new string, so the shared template in the table stays unchanged.
    return Text(id).arg(value);
}

// The short name goes in as given: "ivan" gives "Удаление ivan", and an empty name leaves the
// blank after the first word.
QString DeleteQuestionTitleFor(const QString& shortName)
{
    return Format(texts::DeleteQuestionTitle, shortName);
}

QString DeleteQuestionFor(const QString& fullName)
{
    return Format(texts::DeleteQuestion, fullName);
}

// Takes the id of a field's label, not the label itself. UserPasswordLabel gives a message that
// starts "Пароль содержит символы"; a label stored with a colon, such as SettingsLoginLabel,
// brings its colon along.
QString NotAnsiIn(Id field)
{
    return Format(texts::NotAnsi, Text(field));
}

namespace {

// The genitive that follows "не длиннее": "1 символа", "21 символа", "20 символов", "11 символов".
QString Characters(int n)
{
    // The last digit picks the form, except that numbers ending in 11 take the plural. 101 leaves
    // 1 for both remainders and gives "101 символа"; 111 leaves 1 and 11 and gives "111 символов".
    // Zero takes the plural as well.
    return Text(n % 10 == 1 && n % 100 != 11 ? CharactersGenitive1 : CharactersGenitiveN).arg(n);
}

} // namespace

// The count arrives with its noun already agreed, so the template holds just %2: UserPasswordLabel
// and 255 end in "«Пароль»: допускается не длиннее 255 символов."
QString TooLongIn(Id field, int characters)
{
    // The two-argument arg fills both markers in one pass. With two chained calls, a %2 inside the
    // field's label would be taken for a marker by the second call.
    return Text(texts::TooLong).arg(Text(field), Characters(characters));
}

// The full stop comes from the template and the noun from Characters: 21 gives "Не длиннее 21
// символа."
QString LengthTipFor(int characters)
{
    return Format(LengthTip, Characters(characters));
}

} // namespace texts
