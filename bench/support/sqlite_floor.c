/* sqlite_floor SCRIPT
 *
 * The floor the timed tools are measured against: the statements a case ran, stepped with the
 * SQLite C API on connections opened and tuned as the application opens its files, every value
 * of every row read in the form it is stored in and then dropped. Nothing is printed per row.
 *
 * The script (written by floor_reference.cpp):
 *   runs R                    timed repetitions; with "runs on-request", one timed repetition
 *                             each time a line is read from the standard input (after the
 *                             warm-up repetitions and a line "ready"), until it ends
 *   warmups W                 repetitions run first and not timed
 *   open N ro|rw PATH         connection N (0, 1, ...): read-only and unlocked, as the application
 *                             opens a bank, or read-write and serialized, as it opens the snapshot
 *   setup N LEN               LEN bytes of SQL on the next line, run once on connection N
 *   stmt N LEN                LEN bytes of SQL on the next line, one statement of a repetition
 *   reset N LEN               LEN bytes of SQL on the next line, run before every repetition and
 *                             neither timed nor counted (under callgrind): it puts back what the
 *                             repetition's writes changed
 *   # ...                     a comment
 * Printed: one line "run MS ROWS" per timed repetition (wall milliseconds, rows stepped).
 * Exit status 1 with a message on stderr when a statement fails.
 */
#include <sqlite3.h>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_CONNECTIONS 8

struct statement
{
    int connection;
    const char *sql;
    int length;
};

/* Appends a statement to a list that grows as needed. */
static void append_statement(struct statement **list, int *count, int *capacity, int connection, const char *sql,
                             int length)
{
    if (*count == *capacity) {
        *capacity = *capacity ? *capacity * 2 : 16;
        *list = realloc(*list, sizeof **list * (size_t)*capacity);
    }
    (*list)[*count].connection = connection;
    (*list)[*count].sql = sql;
    (*list)[*count].length = length;
    ++*count;
}

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static char *read_file(const char *path, long *size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *bytes = malloc((size_t)*size + 1);
    if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    if (bytes)
        bytes[*size] = 0;
    return bytes;
}

/* Steps one statement to its end, reading every value; the rows it gave, or -1 on failure. */
static long long run_statement(sqlite3 *db, const char *sql, int length, unsigned long long *sink)
{
    sqlite3_stmt *st = NULL;
    if (sqlite3_prepare_v2(db, sql, length, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "sqlite_floor: %s\n  in: %.*s\n", sqlite3_errmsg(db), length > 400 ? 400 : length, sql);
        return -1;
    }
    long long rows = 0;
    int rc;
    const int n = sqlite3_column_count(st);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: *sink += (unsigned long long)sqlite3_column_int64(st, i); break;
            case SQLITE_FLOAT: *sink += (unsigned long long)sqlite3_column_double(st, i); break;
            case SQLITE_TEXT: *sink += (unsigned long long)sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i) != NULL); break;
            case SQLITE_BLOB: *sink += (unsigned long long)sqlite3_column_bytes(st, i) + (sqlite3_column_blob(st, i) != NULL); break;
            default: break;
            }
        }
    }
    if (rc != SQLITE_DONE) {
        fprintf(stderr, "sqlite_floor: %s\n  in: %.*s\n", sqlite3_errmsg(db), length > 400 ? 400 : length, sql);
        sqlite3_finalize(st);
        return -1;
    }
    sqlite3_finalize(st);
    return rows;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: sqlite_floor SCRIPT\n");
        return 2;
    }
    long size = 0;
    char *text = read_file(argv[1], &size);
    if (!text) {
        fprintf(stderr, "sqlite_floor: cannot read %s\n", argv[1]);
        return 2;
    }
    sqlite3 *dbs[MAX_CONNECTIONS] = {0};
    struct statement *statements = NULL, *resets = NULL;
    int count = 0, capacity = 0, resetCount = 0, resetCapacity = 0, runs = 1, warmups = 1;
    char *p = text, *end = text + size;
    while (p < end) {
        char *eol = memchr(p, '\n', (size_t)(end - p));
        if (!eol)
            eol = end;
        *eol = 0;
        int n = -1, length = 0, offset = 0;
        char mode[4] = {0};
        if (strcmp(p, "runs on-request") == 0) {
            runs = -1;
            p = eol + 1;
        } else if (sscanf(p, "runs %d", &runs) == 1 || sscanf(p, "warmups %d", &warmups) == 1 || *p == 0 || *p == '#') {
            p = eol + 1;
        } else if (sscanf(p, "open %d %3s %n", &n, mode, &offset) == 2 && offset > 0) {
            if (n < 0 || n >= MAX_CONNECTIONS) {
                fprintf(stderr, "sqlite_floor: connection %d out of range\n", n);
                return 2;
            }
            const int flags = strcmp(mode, "rw") == 0 ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX
                                                        : SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
            if (sqlite3_open_v2(p + offset, &dbs[n], flags, NULL) != SQLITE_OK) {
                fprintf(stderr, "sqlite_floor: cannot open %s: %s\n", p + offset, sqlite3_errmsg(dbs[n]));
                return 1;
            }
            p = eol + 1;
        } else if (sscanf(p, "setup %d %d", &n, &length) == 2 || sscanf(p, "stmt %d %d", &n, &length) == 2
                   || sscanf(p, "reset %d %d", &n, &length) == 2) {
            const int setup = p[0] == 's' && p[1] == 'e', reset = p[0] == 'r';
            char *sql = eol + 1;
            if (n < 0 || n >= MAX_CONNECTIONS || !dbs[n] || length < 0 || sql + length > end) {
                fprintf(stderr, "sqlite_floor: bad statement header: %s\n", p);
                return 2;
            }
            if (setup) {
                unsigned long long sink = 0;
                if (run_statement(dbs[n], sql, length, &sink) < 0)
                    return 1;
            } else if (reset) {
                append_statement(&resets, &resetCount, &resetCapacity, n, sql, length);
            } else {
                append_statement(&statements, &count, &capacity, n, sql, length);
            }
            p = sql + length + 1;
        } else {
            fprintf(stderr, "sqlite_floor: cannot read the line: %s\n", p);
            return 2;
        }
    }
    unsigned long long sink = 0;
    const int onRequest = runs < 0;
    char line[64];
    for (int r = 0; onRequest || r < warmups + runs; ++r) {
        if (onRequest && r == warmups) {
            printf("ready\n");
            fflush(stdout);
        }
        if (onRequest && r >= warmups && !fgets(line, sizeof line, stdin))
            break;
        if (resetCount > 0) {
            CALLGRIND_TOGGLE_COLLECT;
            for (int i = 0; i < resetCount; ++i)
                if (run_statement(dbs[resets[i].connection], resets[i].sql, resets[i].length, &sink) < 0)
                    return 1;
            CALLGRIND_TOGGLE_COLLECT;
        }
        const double start = now_ms();
        long long rows = 0;
        for (int i = 0; i < count; ++i) {
            const long long got = run_statement(dbs[statements[i].connection], statements[i].sql, statements[i].length, &sink);
            if (got < 0)
                return 1;
            rows += got;
        }
        const double ms = now_ms() - start;
        if (r >= warmups) {
            printf("run %.4f %lld\n", ms, rows);
            fflush(stdout);
        }
    }
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
        if (dbs[i])
            sqlite3_close(dbs[i]);
    free(statements);
    free(resets);
    free(text);
    return sink == 42 ? 0 : 0;
}
