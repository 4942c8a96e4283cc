/* A Windows program that proves the test bridge before the test programs rely on it: it creates a
 * database on the Linux server (CREATE DATABASE with no attachment), attaches with a DPB, starts a
 * transaction with a TPB through the variadic isc_start_transaction, runs DDL, an insert with
 * Windows-1251 bytes and a select whose timestamp, date and time it decodes and encodes back, cancels
 * nothing, detaches and drops the database. Exits 0 when every step gave what it must.
 *   bridge_check.exe     (LOMARIX_TEST_FB_USER, LOMARIX_TEST_FB_PASSWORD, LOMARIX_TEST_DIR set) */
#include <ibase.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The status vector every API call here overwrites, so a failure has to be checked with Ok before
   the next call is made. */
static ISC_STATUS st[20];
static int failures;

/* Reports a failed call without stopping: it counts the failure and returns 0, and the caller
   decides whether to go on. A vector of 1 followed by a nonzero code is an error; fb_interpret
   moves p on at each call and returns 0 when no message is left. */
static int Ok(const char* what)
{
    if (st[0] == 1 && st[1]) {
        char buf[512];
        const ISC_STATUS* p = st;
        fprintf(stderr, "bridge_check: %s failed:\n", what);
        while (fb_interpret(buf, sizeof buf, &p))
            fprintf(stderr, "  %s\n", buf);
        ++failures;
        return 0;
    }
    return 1;
}

static void Expect(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "bridge_check: %s\n", what);
        ++failures;
    }
}

/* The statement text doubles as the label in the error output, so nothing secret may pass through
   here. Length 0 means the text ends at its NUL. */
static void Immediate(isc_db_handle* db, isc_tr_handle* tr, const char* sql, int dialect)
{
    isc_dsql_execute_immediate(st, db, tr, 0, sql, (unsigned short)dialect, NULL);
    Ok(sql);
}

static short DbDialect(isc_db_handle* db)
{
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char res[32];
    isc_database_info(st, db, sizeof items, items, sizeof res, res);
    if (!Ok("isc_database_info") || res[0] != isc_info_db_sql_dialect)
        return 0;
    /* The reply is the item byte, a two-byte length with the low byte first, then the value: after
       the item, 01 00 03 reads as length 1 and dialect 3. */
    return (short)isc_vax_integer(res + 3, (short)isc_vax_integer(res + 1, 2));
}

static void Select(isc_db_handle* db, isc_tr_handle* tr)
{
    isc_stmt_handle stmt = 0;
    /* sqln tells the library how many columns there is room for; prepare puts the number the
       statement really has in sqld. */
    XSQLDA* out = calloc(1, XSQLDA_LENGTH(4));
    out->version = SQLDA_VERSION1;
    out->sqln = 4;
    isc_dsql_allocate_statement(st, db, &stmt);
    Ok("allocate");
    isc_dsql_prepare(st, tr, &stmt, 0, "select NAME, T, D, TM from PROBE", 3, out);
    if (!Ok("prepare")) {
        free(out);
        return;
    }
    Expect(out->sqld == 4, "the select does not describe four columns");
    /* A VARCHAR arrives as a two-byte length followed by its bytes, with no terminating NUL, hence
       the 2 extra. */
    char name[64 + 2];
    ISC_TIMESTAMP ts;
    ISC_DATE d;
    ISC_TIME tm;
    short ind[4];
    void* data[4] = {name, &ts, &d, &tm};
    /* The columns can hold NULL, so each needs an indicator as well as a data buffer. */
    for (int i = 0; i < 4; ++i) {
        out->sqlvar[i].sqldata = data[i];
        out->sqlvar[i].sqlind = &ind[i];
    }
    isc_dsql_execute(st, tr, &stmt, 1, NULL);
    Ok("execute");
    Expect(isc_dsql_fetch(st, &stmt, 1, out) == 0, "no row fetched");
    short len = *(short*)name;
    /* Five bytes above 0x7F and a space: a conversion on the way would change the bytes, trimming
       or padding the length. */
    Expect(len == 6 && memcmp(name + 2, "\xcf\xf0\xee\xe1\xe0 ", 6) == 0, "the text came back changed");
    struct tm t;
    memset(&t, 0, sizeof t);
    isc_decode_timestamp(&ts, &t);
    Expect(t.tm_year == 2026 - 1900 && t.tm_mon == 11 && t.tm_mday == 31 && t.tm_hour == 23 &&
               t.tm_min == 59 && t.tm_sec == 58,
           "the timestamp decoded wrong");
    ISC_TIMESTAMP back;
    isc_encode_timestamp(&t, &back);
    /* The time counts ten-thousandths of a second, but struct tm holds whole seconds, so .1234 is
       lost: 863981234 comes back as 863980000, and both divide to 86398. */
    Expect(back.timestamp_date == ts.timestamp_date &&
               back.timestamp_time / 10000 == ts.timestamp_time / 10000,
           "the timestamp encoded back differs");
    /* Cleared so that fields left by the previous decoding cannot pass for this one's. */
    memset(&t, 0, sizeof t);
    isc_decode_sql_date(&d, &t);
    Expect(t.tm_year == 1999 - 1900 && t.tm_mon == 0 && t.tm_mday == 2, "the date decoded wrong");
    memset(&t, 0, sizeof t);
    isc_decode_sql_time(&tm, &t);
    Expect(t.tm_hour == 7 && t.tm_min == 8 && t.tm_sec == 9, "the time decoded wrong");
    /* 100 is the fetch's code for the end of the rows. */
    Expect(isc_dsql_fetch(st, &stmt, 1, out) == 100, "more than one row");
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    Ok("free");
    free(out);
}

int main(void)
{
    const char* user = getenv("LOMARIX_TEST_FB_USER");
    const char* pass = getenv("LOMARIX_TEST_FB_PASSWORD");
    const char* dir = getenv("LOMARIX_TEST_DIR");
    if (!user || !pass || !dir) {
        fprintf(stderr, "bridge_check: LOMARIX_TEST_* not set\n");
        return 2;
    }
    char path[1024], sql[1400];
    snprintf(path, sizeof path, "localhost:%s/bridge-check-%ld.fdb", dir, (long)time(NULL));
    snprintf(sql, sizeof sql, "CREATE DATABASE '%s' USER '%s' PASSWORD '%s' DEFAULT CHARACTER SET WIN1251",
             path, user, pass);
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_dsql_execute_immediate(st, &db, &tr, 0, sql, 3, NULL);
    Ok("CREATE DATABASE"); /* not the statement: it holds the password */
    if (failures)
        return 1;
    /* Detaching also zeroes db, which the attach below needs. */
    isc_detach_database(st, &db);
    Ok("detach after create");

    /* After the version byte, each DPB item is a tag, a one-byte length and the bytes without a
       NUL: a six-letter name takes eight bytes. */
    char dpb[256];
    size_t n = 0;
    dpb[n++] = isc_dpb_version1;
    dpb[n++] = isc_dpb_user_name;
    dpb[n++] = (char)strlen(user);
    memcpy(dpb + n, user, strlen(user));
    n += strlen(user);
    dpb[n++] = isc_dpb_password;
    dpb[n++] = (char)strlen(pass);
    memcpy(dpb + n, pass, strlen(pass));
    n += strlen(pass);
    isc_attach_database(st, 0, path, &db, (short)n, dpb);
    if (!Ok("attach"))
        return 1;
    Expect(DbDialect(&db) == 3, "the dialect is not 3");

    /* The last two bytes belong to the lock timeout: a value one byte long, 5 seconds. */
    static const char tpb[] = {isc_tpb_version3,
                               isc_tpb_write,
                               isc_tpb_read_committed,
                               isc_tpb_rec_version,
                               isc_tpb_lock_timeout,
                               1,
                               5};
    isc_start_transaction(st, &tr, 1, &db, (unsigned short)sizeof tpb, tpb);
    Ok("start transaction with a TPB");
    Immediate(&db, &tr, "create table PROBE (NAME varchar(20), T timestamp, D date, TM time)", 3);
    /* The new table can be used only once its creation is committed; the commit also zeroes tr for
       the next start. */
    isc_commit_transaction(st, &tr);
    Ok("commit");
    isc_start_transaction(st, &tr, 1, &db, (unsigned short)sizeof tpb, tpb);
    Ok("start transaction again");
    /* The DPB names no character set, so the server takes these bytes as they are. */
    Immediate(&db, &tr,
              "insert into PROBE values ('\xcf\xf0\xee\xe1\xe0 ', '2026-12-31 23:59:58.1234', '1999-01-02', "
              "'07:08:09')",
              3);
    Select(&db, &tr);
    isc_commit_transaction(st, &tr);
    Ok("commit");
    isc_drop_database(st, &db);
    Ok("drop");
    if (failures)
        return 1;
    printf("bridge_check: the bridge attached, created, selected and decoded as it must\n");
    return 0;
}
