/*
 * Defines the Firebird client functions itself and passes calls on to an fbclient.dll or gds32.dll
 * loaded at run time, so the program starts without one. The first call through Api() tries the
 * places of the search order, keeps the first library that has the required functions and fills
 * one table of function pointers; later calls only read that table. A failed search throws
 * DatabaseError with a reason for each place tried, and the next call searches afresh.
 * UseSearchOrder has an effect only before the first successful load. Database names are encoded
 * to suit the version of the client loaded.
 */
#include "fbclientloader.h"

#include "clientlibrary.h"
#include "errors.h"
#include "texttable.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <optional>

#include <ibase.h>
#include <windows.h>

namespace fbclient {
namespace {

// isc_interprete, for a client older than fb_interpret (declared deprecated, so typed here).
using Interprete = ISC_LONG(ISC_EXPORT*)(ISC_SCHAR*, ISC_STATUS**);
using ClientVersion = int(ISC_EXPORT*)();

// The library's functions, once it is loaded. A function a client lacks stays null.
struct Functions
{
    // The types come from ibase.h, so signature and calling convention follow the header. Each
    // member bears the exact name of its export, because LOMARIX_RESOLVE makes both the lookup
    // name and the slot from one word.
    decltype(&::fb_cancel_operation) fb_cancel_operation = nullptr;
    decltype(&::fb_interpret) fb_interpret = nullptr;
    Interprete isc_interprete = nullptr;
    decltype(&::isc_attach_database) isc_attach_database = nullptr;
    decltype(&::isc_cancel_blob) isc_cancel_blob = nullptr;
    decltype(&::isc_close_blob) isc_close_blob = nullptr;
    decltype(&::isc_commit_transaction) isc_commit_transaction = nullptr;
    decltype(&::isc_create_blob2) isc_create_blob2 = nullptr;
    decltype(&::isc_database_info) isc_database_info = nullptr;
    decltype(&::isc_decode_sql_date) isc_decode_sql_date = nullptr;
    decltype(&::isc_decode_sql_time) isc_decode_sql_time = nullptr;
    decltype(&::isc_detach_database) isc_detach_database = nullptr;
    decltype(&::isc_dsql_allocate_statement) isc_dsql_allocate_statement = nullptr;
    decltype(&::isc_dsql_describe) isc_dsql_describe = nullptr;
    decltype(&::isc_dsql_describe_bind) isc_dsql_describe_bind = nullptr;
    decltype(&::isc_dsql_execute) isc_dsql_execute = nullptr;
    decltype(&::isc_dsql_execute2) isc_dsql_execute2 = nullptr;
    decltype(&::isc_dsql_fetch) isc_dsql_fetch = nullptr;
    decltype(&::isc_dsql_free_statement) isc_dsql_free_statement = nullptr;
    decltype(&::isc_dsql_prepare) isc_dsql_prepare = nullptr;
    decltype(&::isc_dsql_sql_info) isc_dsql_sql_info = nullptr;
    decltype(&::isc_get_segment) isc_get_segment = nullptr;
    decltype(&::isc_open_blob2) isc_open_blob2 = nullptr;
    decltype(&::isc_put_segment) isc_put_segment = nullptr;
    decltype(&::isc_rollback_transaction) isc_rollback_transaction = nullptr;
    decltype(&::isc_sqlcode) isc_sqlcode = nullptr;
    decltype(&::isc_start_multiple) isc_start_multiple = nullptr;
    decltype(&::isc_vax_integer) isc_vax_integer = nullptr;
    // Called only in ResolveAll, to decide Utf8Names; a client that lacks either one is treated as
    // older than 2.5.
    ClientVersion isc_get_client_major_version = nullptr;
    ClientVersion isc_get_client_minor_version = nullptr;
    // Firebird 2.5 and later take a UTF-8 name when told so; older clients only the ANSI code page.
    bool Utf8Names = false;
};

// Held while the library is searched for and loaded, and while g_places is replaced, so that two
// threads making their first call load only once.
std::mutex g_loading;
// Set last, after g_functions and g_path are filled. Once it is true neither of them changes
// again, which is why they are read without the lock.
std::atomic<bool> g_ready{false};
Functions g_functions;
std::wstring g_path;
// Unset means the default order of SearchOrder. A list that is set replaces that order entirely,
// even when it is empty.
std::optional<std::vector<std::wstring>> g_places;

// What every client since InterBase 6 has; the rest are looked for in Resolve and may be missing.
constexpr const char* Required[] = {
    "isc_attach_database",
    "isc_detach_database",
    "isc_database_info",
    "isc_start_multiple",
    "isc_commit_transaction",
    "isc_rollback_transaction",
    "isc_dsql_allocate_statement",
    "isc_dsql_prepare",
    "isc_dsql_describe",
    "isc_dsql_describe_bind",
    "isc_dsql_execute",
    "isc_dsql_execute2",
    "isc_dsql_fetch",
    "isc_dsql_free_statement",
    "isc_dsql_sql_info",
    "isc_open_blob2",
    "isc_create_blob2",
    "isc_get_segment",
    "isc_put_segment",
    "isc_close_blob",
    "isc_cancel_blob",
    "isc_sqlcode",
    "isc_vax_integer",
    "isc_decode_sql_date",
    "isc_decode_sql_time",
};

// The pointer type is deduced from the slot, so no cast is written at the call. A name the library
// does not export leaves the slot null.
template <typename F> void Resolve(HMODULE module, const char* name, F& slot)
{
    // (Through void(*)(): GetProcAddress's type says nothing of the function's own.)
    slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// Relies on the local names module and f of ResolveAll, and is undefined again right after it.
#define LOMARIX_RESOLVE(function) Resolve(module, #function, f.function)

// Fills a fresh table from a library that LoadOne has accepted. The functions listed in Required
// are therefore set; fb_cancel_operation, fb_interpret, isc_interprete and the two version
// functions may be null, and whoever calls those must test them first.
Functions ResolveAll(HMODULE module)
{
    Functions f;
    LOMARIX_RESOLVE(fb_cancel_operation);
    LOMARIX_RESOLVE(fb_interpret);
    LOMARIX_RESOLVE(isc_interprete);
    LOMARIX_RESOLVE(isc_attach_database);
    LOMARIX_RESOLVE(isc_cancel_blob);
    LOMARIX_RESOLVE(isc_close_blob);
    LOMARIX_RESOLVE(isc_commit_transaction);
    LOMARIX_RESOLVE(isc_create_blob2);
    LOMARIX_RESOLVE(isc_database_info);
    LOMARIX_RESOLVE(isc_decode_sql_date);
    LOMARIX_RESOLVE(isc_decode_sql_time);
    LOMARIX_RESOLVE(isc_detach_database);
    LOMARIX_RESOLVE(isc_dsql_allocate_statement);
    LOMARIX_RESOLVE(isc_dsql_describe);
    LOMARIX_RESOLVE(isc_dsql_describe_bind);
    LOMARIX_RESOLVE(isc_dsql_execute);
    LOMARIX_RESOLVE(isc_dsql_execute2);
    LOMARIX_RESOLVE(isc_dsql_fetch);
    LOMARIX_RESOLVE(isc_dsql_free_statement);
    LOMARIX_RESOLVE(isc_dsql_prepare);
    LOMARIX_RESOLVE(isc_dsql_sql_info);
    LOMARIX_RESOLVE(isc_get_segment);
    LOMARIX_RESOLVE(isc_open_blob2);
    LOMARIX_RESOLVE(isc_put_segment);
    LOMARIX_RESOLVE(isc_rollback_transaction);
    LOMARIX_RESOLVE(isc_sqlcode);
    LOMARIX_RESOLVE(isc_start_multiple);
    LOMARIX_RESOLVE(isc_vax_integer);
    LOMARIX_RESOLVE(isc_get_client_major_version);
    LOMARIX_RESOLVE(isc_get_client_minor_version);
    // Both version functions are needed for an answer; without them Utf8Names stays false and
    // names go through the ANSI code page.
    if (f.isc_get_client_major_version && f.isc_get_client_minor_version) {
        const int major = f.isc_get_client_major_version();
        // The minor version counts only for major version 2: 2.1 gives false, 2.5 gives true, and
        // 3.0 gives true although its minor version is below 5.
        f.Utf8Names = major > 2 || (major == 2 && f.isc_get_client_minor_version() >= 5);
    }
    return f;
}

#undef LOMARIX_RESOLVE

QString Shown(const std::wstring& path)
{
    return QDir::toNativeSeparators(QString::fromStdWString(path));
}

std::wstring InFolder(std::wstring folder, const wchar_t* name)
{
    // Either slash counts as an ending, and an empty folder gets none, so that the bare name comes
    // back instead of a path from the root of the drive.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder + name;
}

// The folder of the running executable, with its trailing separator kept.
std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // When the buffer is too small the call cuts the path and returns the buffer's full size,
        // so only a smaller result is a whole path. Otherwise the buffer doubles, from 260
        // characters to 520 and so on, and the call is repeated.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Whether the file is a 32-bit (i386) image: what a 64-bit process cannot load.
bool Is32Bit(const std::wstring& path)
{
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray dos = file.read(64);
    // The next read needs bytes 60 to 63, so a file shorter than the 64-byte DOS header is turned
    // away before they are touched.
    if (dos.size() < 64 || !dos.startsWith("MZ"))
        return false;
    // The offset of the PE header, lowest byte first: 80 00 00 00 gives 128. The casts to unsigned
    // char keep a byte of 0x80 or more from being sign-extended over the higher bits.
    const auto at = static_cast<quint32>(static_cast<unsigned char>(dos[60])) |
                    static_cast<quint32>(static_cast<unsigned char>(dos[61])) << 8 |
                    static_cast<quint32>(static_cast<unsigned char>(dos[62])) << 16 |
                    static_cast<quint32>(static_cast<unsigned char>(dos[63])) << 24;
    if (!file.seek(at))
        return false;
    const QByteArray pe = file.read(6);
    // QByteArrayLiteral keeps the two zero bytes in the comparison; a plain C string would end at
    // the first of them. The machine type follows, also lowest byte first: 4c 01 is 0x014c, i386.
    return pe.size() == 6 && pe.startsWith(QByteArrayLiteral("PE\0\0")) &&
           static_cast<unsigned char>(pe[4]) == 0x4c && static_cast<unsigned char>(pe[5]) == 0x01;
}

// Finds the full path behind a bare name, for LoadOne to tell a missing file from one that fails
// to load and to name the file in its messages.
std::optional<std::wstring> OnSearchPath(const std::wstring& name)
{
    wchar_t found[MAX_PATH];
    const DWORD n = ::SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr);
    // On success the length leaves out the terminator and is below MAX_PATH. A larger value is the
    // size the buffer would have needed, with nothing usable in it, so such a path counts as not
    // found.
    if (n == 0 || n >= MAX_PATH)
        return std::nullopt;
    return std::wstring(found, n);
}

// Why a library that exists could not be loaded.
QString WhyNotLoaded(const std::wstring& path, DWORD error)
{
    // The header is read as well, so that a 32-bit library is reported as such whatever error the
    // loader gave. Other failures show the system's error number.
    if (error == ERROR_BAD_EXE_FORMAT || Is32Bit(path))
        return texts::Compose(texts::ClientPlaceWrongBitness, {Shown(path)});
    return texts::Compose(texts::ClientPlaceFailed, {Shown(path), QString::number(error)});
}

// Loads one place; on failure says why in `why`.
HMODULE LoadOne(const std::wstring& place, QString& why)
{
    // A place without any slash is a name for the system to search for; anything else is taken as
    // a path to one file.
    const bool bare = place.find_first_of(L"\\/") == std::wstring::npos;
    std::wstring file = place;
    if (bare) {
        const std::optional<std::wstring> found = OnSearchPath(place);
        if (!found) {
            why = texts::Compose(texts::ClientPlaceNotFound, {Shown(place)});
            return nullptr;
        }
        // Used for messages only. The load below is still given the bare name, and the system does
        // its own search for it.
        file = *found;
    } else if (::GetFileAttributesW(place.c_str()) == INVALID_FILE_ATTRIBUTES) {
        why = texts::Compose(texts::ClientPlaceAbsent, {Shown(place)});
        return nullptr;
    }
    // No box from the system for a file it cannot load: the program says it itself.
    DWORD mode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &mode);
    // A full path: the library's own folder is searched for what it needs (Firebird 3's ICU and run time).
    HMODULE module = bare ? ::LoadLibraryW(place.c_str())
                          : ::LoadLibraryExW(place.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Taken before the error mode is restored, since that call may overwrite the thread's last
    // error, which WhyNotLoaded needs.
    const DWORD error = ::GetLastError();
    ::SetThreadErrorMode(mode, nullptr);
    if (!module) {
        why = WhyNotLoaded(file, error);
        return nullptr;
    }
    // Loading is not enough: a DLL of the right name may be something else or too old. Checking
    // all required names here lets the wrappers call those functions without a null test, so a
    // wrapper that relies on another function needs its name in Required.
    if (!std::all_of(std::begin(Required), std::end(Required),
                     [module](const char* name) { return ::GetProcAddress(module, name) != nullptr; })) {
        ::FreeLibrary(module);
        why = texts::Compose(texts::ClientPlaceNotClient, {Shown(file)});
        return nullptr;
    }
    return module;
}

// Reads the folder registered for the default Firebird instance in one registry view, 64-bit or
// 32-bit. A missing key, a missing or empty value, or a value that is not a string gives nothing,
// and the search goes on without it.
std::optional<std::wstring> DefaultInstance(REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances", 0,
                        KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t value[MAX_PATH + 1] = {};
    DWORD type = 0;
    // A registry string may be stored without its terminator. One character of the zeroed buffer
    // is therefore held back: of 261 characters the call may fill 260, and the last stays zero. A
    // longer value makes the call fail and counts as absent.
    DWORD size = sizeof value - sizeof(wchar_t);
    const LONG rc =
        ::RegQueryValueExW(key, L"DefaultInstance", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == L'\0')
        return std::nullopt;
    return std::wstring(value);
}

// Every way to the library goes through here. The first call loads it and may take as long as the
// whole search; once that has succeeded, a call costs one atomic read. The reference stays valid
// for the life of the program, since g_functions is a global and is not refilled.
const Functions& Api()
{
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // finished table and path.
    if (g_ready.load(std::memory_order_acquire))
        return g_functions;
    const std::lock_guard lock(g_loading);
    // Asked again under the lock, because another thread may have finished loading while this one
    // waited for it.
    if (g_ready.load(std::memory_order_relaxed))
        return g_functions;
    // With an order set by UseSearchOrder the registry is not read at all.
    const std::vector<std::wstring> installed =
        g_places ? std::vector<std::wstring>() : InstalledFirebirdFolders();
    const Loaded loaded = LoadFirst(g_places ? *g_places : SearchOrder(ProgramFolder(), installed));
    if (!loaded.Module) {
        // The note that no Firebird is installed goes to index 2, after the two places in the
        // program's folder and before the two bare names, where the installed folders would have
        // stood. The min keeps the index within a shorter list.
        QStringList tried = loaded.Tried;
        if (!g_places && installed.empty()) // (after the program's folder, where the installed ones come)
            tried.insert(std::min<qsizetype>(2, tried.size()), texts::Text(texts::ClientNoInstalledFirebird));
        // g_ready stays false, so a client library installed in the meantime is found by the next
        // call without a restart.
        throw DatabaseError(MissingText(tried), {}, 0, "Database::Connect: LoadLibraryW");
    }
    g_functions = ResolveAll(static_cast<HMODULE>(loaded.Module));
    g_path = loaded.Path;
    // Must come after both assignments; set earlier, it would let other threads call through a
    // half-filled table.
    g_ready.store(true, std::memory_order_release);
    return g_functions;
}

// The status of a call the library does not have.
ISC_STATUS Unavailable(ISC_STATUS* status)
{
    // An error in the client's own status vector form, so callers handle it like any error from
    // the server. The vector must have room for three entries, and the nonzero code is also
    // returned, as the real functions do.
    status[0] = isc_arg_gds;
    status[1] = isc_wish_list;
    status[2] = isc_arg_end;
    return status[1];
}

} // namespace

std::vector<std::wstring> SearchOrder(const std::wstring& programFolder,
                                      const std::vector<std::wstring>& firebirdFolders)
{
    std::vector<std::wstring> places{InFolder(programFolder, L"fbclient.dll"),
                                     InFolder(programFolder, L"gds32.dll")};
    for (const std::wstring& folder : firebirdFolders) {
        places.push_back(InFolder(folder, L"fbclient.dll"));
        places.push_back(InFolder(InFolder(folder, L"bin"), L"fbclient.dll"));
    }
    places.push_back(L"fbclient.dll");
    places.push_back(L"gds32.dll");
    return places;
}

// Looks in the 64-bit view first, then in the 32-bit one. A folder registered in both is listed
// once, provided it is spelled identically; an empty result is normal and means no default
// instance was found.
std::vector<std::wstring> InstalledFirebirdFolders()
{
    std::vector<std::wstring> folders;
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        if (const std::optional<std::wstring> folder = DefaultInstance(view))
            if (std::find(folders.begin(), folders.end(), *folder) == folders.end())
                folders.push_back(*folder);
    return folders;
}

// Stops at the first place that loads and passes the check in LoadOne. Tried collects one reason
// for each place refused before that, in search order; Module stays null when none will do.
Loaded LoadFirst(const std::vector<std::wstring>& places)
{
    Loaded loaded;
    for (const std::wstring& place : places) {
        QString why;
        if (HMODULE module = LoadOne(place, why)) {
            loaded.Module = module;
            loaded.Path = place;
            return loaded;
        }
        loaded.Tried << why;
    }
    return loaded;
}

QString MissingText(const QStringList& tried)
{
    return texts::Compose(texts::ClientLibraryMissing, {tried.join(u'\n')});
}

// Comes too late once a library is loaded, because Api() then returns before it looks at g_places.
// After a failed search it still counts for the next one.
void UseSearchOrder(std::vector<std::wstring> places)
{
    const std::lock_guard lock(g_loading);
    g_places = std::move(places);
}

// Converts a name for a client that does not take UTF-8, and throws when the code page cannot hold
// it exactly. The library's path serves only the message.
QByteArray InAnsiCodePage(const QString& name, const std::wstring& library)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(name.utf16());
    const int length = static_cast<int>(name.size());
    // The first call only measures; the second converts into a buffer of exactly that size.
    const int size =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    // Set when a character had to be replaced. WC_NO_BEST_FIT_CHARS makes lookalikes count too: on
    // code page 1252 an o with a double acute would otherwise quietly become a plain o, and the
    // name would mean another database.
    BOOL lossy = FALSE;
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size, nullptr, &lossy);
    if ((size <= 0 && length > 0) || lossy)
        throw DatabaseError(texts::Compose(texts::DatabaseNameNotInCodePage, {Shown(library)}), {}, 0,
                            "Database::Connect: WideCharToMultiByte");
    return bytes;
}

std::wstring LoadedPath()
{
    // Makes sure a library is loaded, and throws if none can be; before that g_path is empty. The
    // path is the place as it stood in the search order, so it can be a bare name.
    Api();
    return g_path;
}

} // namespace fbclient

namespace clientlibrary {

// Loads the client if need be, since its version decides the encoding. The flag returned with the
// bytes says whether they are to be announced to the client as UTF-8.
DatabaseName ForClient(const QString& name)
{
    const fbclient::Functions& api = fbclient::Api();
    if (api.Utf8Names || name.isEmpty())
        return {name.toUtf8(), api.Utf8Names};
    return {fbclient::InAnsiCodePage(name, fbclient::g_path), false};
}

} // namespace clientlibrary

// The client functions the connection layer calls, each handed to the library loaded.
using fbclient::Api;
using fbclient::Unavailable;

// Not among the required functions, so a client without it answers with an error status instead of
// a call through a null pointer.
ISC_STATUS ISC_EXPORT fb_cancel_operation(ISC_STATUS* status, isc_db_handle* db, ISC_USHORT option)
{
    const auto& api = Api();
    return api.fb_cancel_operation ? api.fb_cancel_operation(status, db, option) : Unavailable(status);
}

// Returns 0, as at the end of the messages, when the client has neither function or the buffer is
// too small for the older one; a caller that loops until 0 then simply stops.
ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** vector)
{
    const auto& api = Api();
    if (api.fb_interpret)
        return api.fb_interpret(buffer, size, vector);
    // (An older client's own, which writes up to 512 bytes: the connection layer's buffer is larger.)
    if (api.isc_interprete && size >= 512)
        return api.isc_interprete(buffer, const_cast<ISC_STATUS**>(vector));
    return 0;
}

// No null test here or in the wrappers below, because LoadOne refuses a library that lacks any
// function they use. Whichever is called first loads the library, and so may throw DatabaseError
// instead of returning a status.
ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* status, short length, const ISC_SCHAR* name,
                                          isc_db_handle* db, short dpbLength, const ISC_SCHAR* dpb)
{
    return Api().isc_attach_database(status, length, name, db, dpbLength, dpb);
}

ISC_STATUS ISC_EXPORT isc_cancel_blob(ISC_STATUS* status, isc_blob_handle* blob)
{
    return Api().isc_cancel_blob(status, blob);
}

ISC_STATUS ISC_EXPORT isc_close_blob(ISC_STATUS* status, isc_blob_handle* blob)
{
    return Api().isc_close_blob(status, blob);
}

ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* status, isc_tr_handle* tr)
{
    return Api().isc_commit_transaction(status, tr);
}

ISC_STATUS ISC_EXPORT isc_create_blob2(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                                       isc_blob_handle* blob, ISC_QUAD* id, short bpbLength,
                                       const ISC_SCHAR* bpb)
{
    return Api().isc_create_blob2(status, db, tr, blob, id, bpbLength, bpb);
}

ISC_STATUS ISC_EXPORT isc_database_info(ISC_STATUS* status, isc_db_handle* db, short itemsLength,
                                        const ISC_SCHAR* items, short bufferLength, ISC_SCHAR* buffer)
{
    return Api().isc_database_info(status, db, itemsLength, items, bufferLength, buffer);
}

// Has no status to return, so a missing library can show itself only as the exception from Api().
void ISC_EXPORT isc_decode_sql_date(const ISC_DATE* date, void* tm)
{
    Api().isc_decode_sql_date(date, tm);
}

void ISC_EXPORT isc_decode_sql_time(const ISC_TIME* time, void* tm)
{
    Api().isc_decode_sql_time(time, tm);
}

// Ends the attachment only. The library stays loaded, and a later attach goes to the same one.
ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status, isc_db_handle* db)
{
    return Api().isc_detach_database(status, db);
}

ISC_STATUS ISC_EXPORT isc_dsql_allocate_statement(ISC_STATUS* status, isc_db_handle* db,
                                                  isc_stmt_handle* stmt)
{
    return Api().isc_dsql_allocate_statement(status, db, stmt);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short version,
                                        XSQLDA* sqlda)
{
    return Api().isc_dsql_describe(status, stmt, version, sqlda);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle* stmt,
                                             unsigned short version, XSQLDA* sqlda)
{
    return Api().isc_dsql_describe_bind(status, stmt, version, sqlda);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* stmt,
                                       unsigned short version, const XSQLDA* in)
{
    return Api().isc_dsql_execute(status, tr, stmt, version, in);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* stmt,
                                        unsigned short version, const XSQLDA* in, const XSQLDA* out)
{
    return Api().isc_dsql_execute2(status, tr, stmt, version, in, out);
}

ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short version,
                                     const XSQLDA* out)
{
    return Api().isc_dsql_fetch(status, stmt, version, out);
}

ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle* stmt,
                                              unsigned short option)
{
    return Api().isc_dsql_free_statement(status, stmt, option);
}

ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle* tr, isc_stmt_handle* stmt,
                                       unsigned short length, const ISC_SCHAR* sql, unsigned short dialect,
                                       XSQLDA* out)
{
    return Api().isc_dsql_prepare(status, tr, stmt, length, sql, dialect, out);
}

ISC_STATUS ISC_EXPORT isc_dsql_sql_info(ISC_STATUS* status, isc_stmt_handle* stmt, short itemsLength,
                                        const ISC_SCHAR* items, short bufferLength, ISC_SCHAR* buffer)
{
    return Api().isc_dsql_sql_info(status, stmt, itemsLength, items, bufferLength, buffer);
}

ISC_STATUS ISC_EXPORT isc_get_segment(ISC_STATUS* status, isc_blob_handle* blob, unsigned short* length,
                                      unsigned short bufferLength, ISC_SCHAR* buffer)
{
    return Api().isc_get_segment(status, blob, length, bufferLength, buffer);
}

// The BPB length and bytes are unsigned here but signed in isc_create_blob2; each definition has
// to agree with its declaration in ibase.h.
ISC_STATUS ISC_EXPORT isc_open_blob2(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                                     isc_blob_handle* blob, ISC_QUAD* id, ISC_USHORT bpbLength,
                                     const ISC_UCHAR* bpb)
{
    return Api().isc_open_blob2(status, db, tr, blob, id, bpbLength, bpb);
}

ISC_STATUS ISC_EXPORT isc_put_segment(ISC_STATUS* status, isc_blob_handle* blob, unsigned short length,
                                      const ISC_SCHAR* buffer)
{
    return Api().isc_put_segment(status, blob, length, buffer);
}

ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* status, isc_tr_handle* tr)
{
    return Api().isc_rollback_transaction(status, tr);
}

ISC_LONG ISC_EXPORT isc_sqlcode(const ISC_STATUS* status)
{
    return Api().isc_sqlcode(status);
}

// Variadic in the client, and not to be forwarded as such: its (database, TPB length, TPB) triples go
// to isc_start_multiple, which takes them as an array.
ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* status, isc_tr_handle* tr, short count, ...)
{
    // The entry isc_start_multiple reads from the array. The order and types of the members are
    // fixed by the client; only their names are free.
    struct Teb
    {
        isc_db_handle* Database;
        int TpbLength;
        const char* Tpb;
    };
    // Refused before any argument is read, and without loading the library: the array below holds
    // 16 entries, so 1 to 16 databases are accepted and 0 or 17 give the error status.
    if (count <= 0 || count > 16)
        return Unavailable(status);
    Teb tebs[16];
    va_list args;
    va_start(args, count);
    for (short i = 0; i < count; ++i) {
        // One statement for each argument, because they must be taken in the order they were
        // passed. The length is read as int, since a short passed through the ellipsis arrives as
        // one.
        tebs[i].Database = va_arg(args, isc_db_handle*);
        tebs[i].TpbLength = va_arg(args, int);
        tebs[i].Tpb = va_arg(args, const char*);
    }
    va_end(args);
    // The array lives only in this frame, which is enough, as it is needed only during the call.
    return Api().isc_start_multiple(status, tr, count, tebs);
}

// Even this plain decoding of bytes is left to the client, so it too needs a library that can be
// loaded.
ISC_LONG ISC_EXPORT isc_vax_integer(const ISC_SCHAR* bytes, short length)
{
    return Api().isc_vax_integer(bytes, length);
}
