/* Demo game program for Windows (built with mingw-w64 into a PE file).
 *
 * Like the demo's script games it records how it was started, then exits: one JSON line
 * {"productId", "version", "program", "args", "cwd", "time"} appended to the file named by
 * DEMO_GAME_RECORD, or else to launches.jsonl beside the program. Under Wine, "program" and "cwd" are
 * the Unix paths (Wine's own path conversion), so they compare with what the launcher started; the
 * record file may be a Unix path as well. With DEMO_GAME_LINGER_MS set it stays running that long after
 * recording, for tests that end running games.
 *
 * PRODUCT_ID and GAME_VERSION come from the compiler's command line.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#ifndef PRODUCT_ID
#define PRODUCT_ID "0"
#endif
#ifndef GAME_VERSION
#define GAME_VERSION "0"
#endif

typedef char *(CDECL *UnixFileName)(LPCWSTR);
typedef WCHAR *(CDECL *DosFileName)(LPCSTR);

/* Wine's path conversions; absent on Windows itself. */
static UnixFileName unixFileName(void)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? (UnixFileName)(void *)GetProcAddress(kernel, "wine_get_unix_file_name") : NULL;
}

static DosFileName dosFileName(void)
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? (DosFileName)(void *)GetProcAddress(kernel, "wine_get_dos_file_name") : NULL;
}

static char *utf8(const wchar_t *text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char *out = malloc(size > 0 ? size : 1);
    if (size <= 0 || !WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, NULL, NULL))
        out[0] = 0;
    return out;
}

/* A Windows path as the host names it: the Unix path under Wine, else unchanged (UTF-8). */
static char *hostPath(const wchar_t *path)
{
    UnixFileName convert = unixFileName();
    if (convert) {
        char *unixPath = convert(path);
        if (unixPath) {
            char *copy = _strdup(unixPath);
            HeapFree(GetProcessHeap(), 0, unixPath);
            return copy;
        }
    }
    return utf8(path);
}

static void writeJsonString(FILE *out, const char *text)
{
    fputc('"', out);
    for (const unsigned char *c = (const unsigned char *)text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            fprintf(out, "\\%c", *c);
        else if (*c < 0x20)
            fprintf(out, "\\u%04x", *c);
        else
            fputc(*c, out);
    }
    fputc('"', out);
}

static FILE *openRecord(const wchar_t *program)
{
    wchar_t path[4096];
    DWORD length = GetEnvironmentVariableW(L"DEMO_GAME_RECORD", path, 4096);
    if (length > 0 && length < 4096) {
        if (path[0] == L'/') {
            /* A Unix path from the launcher's environment. */
            DosFileName convert = dosFileName();
            char *unixPath = utf8(path);
            WCHAR *dosPath = convert ? convert(unixPath) : NULL;
            free(unixPath);
            if (dosPath) {
                FILE *out = _wfopen(dosPath, L"ab");
                HeapFree(GetProcessHeap(), 0, dosPath);
                return out;
            }
        }
        return _wfopen(path, L"ab");
    }
    wcsncpy(path, program, 4095);
    path[4095] = 0;
    wchar_t *slash = wcsrchr(path, L'\\');
    if (!slash)
        return NULL;
    wcscpy(slash + 1, L"launches.jsonl");
    return _wfopen(path, L"ab");
}

int wmain(int argc, wchar_t **argv)
{
    wchar_t program[4096];
    wchar_t cwd[4096];
    if (!GetModuleFileNameW(NULL, program, 4096) || !GetCurrentDirectoryW(4096, cwd))
        return 2;
    /* Unix time in seconds from the 100-ns ticks since 1601. */
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG ticks = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
    double seconds = (double)(ticks - 116444736000000000ULL) / 1e7;

    FILE *out = openRecord(program);
    if (!out)
        return 3;
    fputs("{\"productId\": ", out);
    writeJsonString(out, PRODUCT_ID);
    fputs(", \"version\": ", out);
    writeJsonString(out, GAME_VERSION);
    fputs(", \"program\": ", out);
    char *text = hostPath(program);
    writeJsonString(out, text);
    free(text);
    fputs(", \"args\": [", out);
    for (int i = 1; i < argc; ++i) {
        text = utf8(argv[i]);
        if (i > 1)
            fputs(", ", out);
        writeJsonString(out, text);
        free(text);
    }
    fputs("], \"cwd\": ", out);
    text = hostPath(cwd);
    writeJsonString(out, text);
    free(text);
    fprintf(out, ", \"system\": \"windows\", \"time\": %.3f}\n", seconds);
    fclose(out);

    wchar_t linger[32];
    if (GetEnvironmentVariableW(L"DEMO_GAME_LINGER_MS", linger, 32) > 0)
        Sleep((DWORD)wcstoul(linger, NULL, 10));
    return 0;
}
