/* The test bridge: a Winelib DLL named fbclient.dll whose exports (fbclient.exports) take Windows'
 * calling convention and forward to Debian's Linux client library, which then talks to the server on
 * 127.0.0.1. It lets the Windows build of the tests, run under Wine, reach the Linux server. Test
 * infrastructure only: never shipped.
 *
 * Built with plain gcc -fPIC, not winegcc: winegcc defines _WIN64, and ibase.h would then declare the
 * Linux library's functions ms_abi, so the calls forwarded to it would not be converted. Each export is
 * declared ms_abi here instead. The layouts the two sides share (handles 32-bit, ISC_STATUS and
 * pointers 64-bit, XSQLDA, ISC_QUAD) agree; struct tm does not (glibc's is longer than msvcrt's), so
 * the date and time calls convert it, and the variadic isc_start_transaction reads Windows' va_list. */
#include <ibase.h>

#include <string.h>
#include <time.h>

#define WINAPI_ __attribute__((ms_abi))
#define EXPORT __attribute__((visibility("default"))) WINAPI_

/* A call that passes its arguments through unchanged. */
#define FORWARD(ret, name, params, args)                                                                     \
    EXPORT ret bridge_##name params                                                                          \
    {                                                                                                        \
        return name args;                                                                                    \
    }

typedef ISC_STATUS S;
typedef isc_db_handle Db;
typedef isc_tr_handle Tr;
typedef isc_stmt_handle St;
typedef isc_blob_handle Bl;

FORWARD(S, isc_attach_database, (S * s, short n, const ISC_SCHAR* f, Db* d, short l, const ISC_SCHAR* p),
        (s, n, f, d, l, p))
FORWARD(S, isc_create_database,
        (S * s, short n, const ISC_SCHAR* f, Db* d, short l, const ISC_SCHAR* p, short t),
        (s, n, f, d, l, p, t))
FORWARD(S, isc_detach_database, (S * s, Db* d), (s, d))
FORWARD(S, isc_drop_database, (S * s, Db* d), (s, d))
FORWARD(S, isc_database_info, (S * s, Db* d, short n, const ISC_SCHAR* i, short l, ISC_SCHAR* b),
        (s, d, n, i, l, b))
/* The transaction existence block: the same layout on both sides (a pointer, an int, a pointer). */
FORWARD(S, isc_start_multiple, (S * s, Tr* t, short n, void* teb), (s, t, n, teb))
FORWARD(S, isc_commit_transaction, (S * s, Tr* t), (s, t))
FORWARD(S, isc_commit_retaining, (S * s, Tr* t), (s, t))
FORWARD(S, isc_rollback_transaction, (S * s, Tr* t), (s, t))
FORWARD(S, isc_rollback_retaining, (S * s, Tr* t), (s, t))
FORWARD(S, isc_prepare_transaction, (S * s, Tr* t), (s, t))
FORWARD(S, isc_transaction_info, (S * s, Tr* t, short n, const ISC_SCHAR* i, short l, ISC_SCHAR* b),
        (s, t, n, i, l, b))
FORWARD(S, isc_dsql_allocate_statement, (S * s, Db* d, St* q), (s, d, q))
FORWARD(S, isc_dsql_alloc_statement2, (S * s, Db* d, St* q), (s, d, q))
FORWARD(S, isc_dsql_prepare,
        (S * s, Tr* t, St* q, unsigned short l, const ISC_SCHAR* sql, unsigned short dia, XSQLDA* o),
        (s, t, q, l, sql, dia, o))
FORWARD(S, isc_dsql_describe, (S * s, St* q, unsigned short v, XSQLDA* o), (s, q, v, o))
FORWARD(S, isc_dsql_describe_bind, (S * s, St* q, unsigned short v, XSQLDA* o), (s, q, v, o))
FORWARD(S, isc_dsql_execute, (S * s, Tr* t, St* q, unsigned short v, const XSQLDA* i), (s, t, q, v, i))
FORWARD(S, isc_dsql_execute2, (S * s, Tr* t, St* q, unsigned short v, const XSQLDA* i, const XSQLDA* o),
        (s, t, q, v, i, o))
FORWARD(S, isc_dsql_execute_immediate,
        (S * s, Db* d, Tr* t, unsigned short l, const ISC_SCHAR* sql, unsigned short dia, const XSQLDA* i),
        (s, d, t, l, sql, dia, i))
FORWARD(S, isc_dsql_exec_immed2,
        (S * s, Db* d, Tr* t, unsigned short l, const ISC_SCHAR* sql, unsigned short dia, const XSQLDA* i,
         const XSQLDA* o),
        (s, d, t, l, sql, dia, i, o))
FORWARD(S, isc_dsql_fetch, (S * s, St* q, unsigned short v, const XSQLDA* o), (s, q, v, o))
FORWARD(S, isc_dsql_free_statement, (S * s, St* q, unsigned short o), (s, q, o))
FORWARD(S, isc_dsql_set_cursor_name, (S * s, St* q, const ISC_SCHAR* c, unsigned short t), (s, q, c, t))
FORWARD(S, isc_dsql_sql_info, (S * s, St* q, short n, const ISC_SCHAR* i, short l, ISC_SCHAR* b),
        (s, q, n, i, l, b))
FORWARD(S, isc_open_blob2, (S * s, Db* d, Tr* t, Bl* b, ISC_QUAD* id, ISC_USHORT l, const ISC_UCHAR* p),
        (s, d, t, b, id, l, p))
FORWARD(S, isc_create_blob2, (S * s, Db* d, Tr* t, Bl* b, ISC_QUAD* id, short l, const ISC_SCHAR* p),
        (s, d, t, b, id, l, p))
FORWARD(S, isc_get_segment, (S * s, Bl* b, unsigned short* got, unsigned short l, ISC_SCHAR* buf),
        (s, b, got, l, buf))
FORWARD(S, isc_put_segment, (S * s, Bl* b, unsigned short l, const ISC_SCHAR* buf), (s, b, l, buf))
FORWARD(S, isc_close_blob, (S * s, Bl* b), (s, b))
FORWARD(S, isc_cancel_blob, (S * s, Bl* b), (s, b))
FORWARD(S, isc_blob_info, (S * s, Bl* b, short n, const ISC_SCHAR* i, short l, ISC_SCHAR* buf),
        (s, b, n, i, l, buf))
FORWARD(ISC_LONG, isc_vax_integer, (const ISC_SCHAR* p, short l), (p, l))
FORWARD(ISC_INT64, isc_portable_integer, (const ISC_UCHAR* p, short l), (p, l))
FORWARD(ISC_LONG, isc_sqlcode, (const S* s), (s))
FORWARD(ISC_LONG, fb_interpret, (ISC_SCHAR * b, unsigned int l, const S** s), (b, l, s))
FORWARD(S, isc_print_status, (const S* s), (s))
FORWARD(S, fb_cancel_operation, (S * s, Db* d, ISC_USHORT o), (s, d, o))
FORWARD(S, fb_ping, (S * s, Db* d), (s, d))
FORWARD(int, isc_get_client_major_version, (void), ())
FORWARD(int, isc_get_client_minor_version, (void), ())

EXPORT void bridge_isc_get_client_version(ISC_SCHAR* version)
{
    isc_get_client_version(version);
}

EXPORT void bridge_isc_sql_interprete(short code, ISC_SCHAR* b, short l)
{
    isc_sql_interprete(code, b, l);
}

EXPORT void bridge_fb_sqlstate(char* state, const S* s)
{
    fb_sqlstate(state, s);
}

EXPORT ISC_LONG bridge_isc_interprete(ISC_SCHAR* b, S** s)
{
    /* Deprecated and unbounded: the same call through fb_interpret, with the length the old
     * interface promised (a buffer of at least 512 bytes). */
    return fb_interpret(b, 512, (const S**)s);
}

/* isc_start_transaction(status, tr, count, db1, tpb_length1, tpb1, ...), called with Windows' va_list. */
struct Teb
{
    Db* db;
    int length;
    const ISC_SCHAR* tpb;
};

EXPORT S bridge_isc_start_transaction(S* s, Tr* t, short count, ...)
{
    struct Teb teb[16];
    if (count < 1 || count > 16) {
        s[0] = isc_arg_gds;
        s[1] = isc_bad_teb_form;
        s[2] = isc_arg_end;
        return s[1];
    }
    __builtin_ms_va_list ap;
    __builtin_ms_va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        teb[i].db = __builtin_va_arg(ap, Db*);
        teb[i].length = __builtin_va_arg(ap, int);
        teb[i].tpb = __builtin_va_arg(ap, const ISC_SCHAR*);
    }
    __builtin_ms_va_end(ap);
    return isc_start_multiple(s, t, count, teb);
}

/* msvcrt's struct tm: nine ints. */
struct WinTm
{
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

static void ToWin(const struct tm* from, void* to)
{
    struct WinTm w = {from->tm_sec,  from->tm_min,  from->tm_hour, from->tm_mday, from->tm_mon,
                      from->tm_year, from->tm_wday, from->tm_yday, from->tm_isdst};
    memcpy(to, &w, sizeof w);
}

static struct tm FromWin(const void* from)
{
    struct WinTm w;
    memcpy(&w, from, sizeof w);
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_sec = w.tm_sec;
    t.tm_min = w.tm_min;
    t.tm_hour = w.tm_hour;
    t.tm_mday = w.tm_mday;
    t.tm_mon = w.tm_mon;
    t.tm_year = w.tm_year;
    t.tm_wday = w.tm_wday;
    t.tm_yday = w.tm_yday;
    t.tm_isdst = w.tm_isdst;
    return t;
}

/* A decoder into a Windows struct tm, and an encoder from one. */
#define DECODE(name, type)                                                                                   \
    EXPORT void bridge_##name(const type* v, void* tm)                                                       \
    {                                                                                                        \
        struct tm t;                                                                                         \
        memset(&t, 0, sizeof t);                                                                             \
        name(v, &t);                                                                                         \
        ToWin(&t, tm);                                                                                       \
    }
#define ENCODE(name, type)                                                                                   \
    EXPORT void bridge_##name(const void* tm, type* v)                                                       \
    {                                                                                                        \
        struct tm t = FromWin(tm);                                                                           \
        name(&t, v);                                                                                         \
    }

DECODE(isc_decode_sql_date, ISC_DATE)
DECODE(isc_decode_sql_time, ISC_TIME)
DECODE(isc_decode_timestamp, ISC_TIMESTAMP)
DECODE(isc_decode_date, ISC_QUAD)
ENCODE(isc_encode_sql_date, ISC_DATE)
ENCODE(isc_encode_sql_time, ISC_TIME)
ENCODE(isc_encode_timestamp, ISC_TIMESTAMP)
ENCODE(isc_encode_date, ISC_QUAD)
