// Reads the windows of the current Wine desktop from inside and prints them as JSON for the Wine tests.
//
//   probe windows          every top-level window with its descendants, the focus and the taskbar
//   probe terminate PID    ends the Windows process PID the hard way, as a task manager would
//   probe show-taskbar     shows the taskbar again, for a test that left it hidden
//   probe minimize HWND    minimises a window, as the shell's "show desktop" does
//   probe raise HWND       brings another program's window to the front and activates it,
//                          as picking it in a task switcher does
//   probe serve DIR        answers those commands from files in DIR until it is ended; while
//                          it runs, the virtual desktop it was started on stays up too
//
// The probe is a console program: Wine hands its standard output straight to the
// caller.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string number(unsigned long long value)
{
    return std::to_string(value);
}

std::string handle(HWND window)
{
    return number(reinterpret_cast<ULONG_PTR>(window));
}

std::string rect(const RECT &r)
{
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "]";
}

std::string className(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return utf8(name);
}

// The text as the window itself answers WM_GETTEXT, which for an edit control is its
// contents; a window that does not answer in time falls back to its stored title.
std::string windowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) {
        wchar_t title[1024] = {};
        InternalGetWindowText(window, title, 1024);
        return utf8(title);
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 1000, &copied);
    text.resize(copied);
    return utf8(text);
}

std::string imageName(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    std::string name;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        std::wstring full(path, size);
        size_t slash = full.find_last_of(L"\\/");
        name = utf8(slash == std::wstring::npos ? full : full.substr(slash + 1));
    }
    CloseHandle(process);
    return name;
}

std::string describe(HWND window)
{
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(window, &pid);
    RECT outer = {}, client = {};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x, origin.y);
    std::string out = "{";
    out += "\"hwnd\":" + handle(window);
    out += ",\"class\":" + quoted(className(window));
    out += ",\"text\":" + quoted(windowText(window));
    out += ",\"style\":" + number(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
    out += ",\"exstyle\":" + number(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    out += ",\"owner\":" + handle(GetWindow(window, GW_OWNER));
    out += ",\"parent\":" + handle(GetAncestor(window, GA_PARENT));
    out += ",\"id\":" + number(static_cast<ULONG_PTR>(GetWindowLongPtrW(window, GWLP_ID)));
    out += ",\"visible\":" + std::string(IsWindowVisible(window) ? "true" : "false");
    out += ",\"enabled\":" + std::string(IsWindowEnabled(window) ? "true" : "false");
    out += ",\"rect\":" + rect(outer);
    out += ",\"client\":" + rect(client);
    out += ",\"pid\":" + number(pid);
    out += ",\"tid\":" + number(tid);
    out += "}";
    return out;
}

BOOL CALLBACK collect(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

struct Result {
    int code = 0;
    std::string output;
};

Result windows()
{
    std::vector<HWND> tops;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&tops));

    HWND foreground = GetForegroundWindow();
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    if (foreground)
        GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &gui);
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    std::string out = "{";
    out += "\"screen\":[" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," +
           std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "]";
    out += ",\"work_area\":" + rect(work);
    out += ",\"dpi\":" + std::to_string(dpi);
    out += ",\"foreground\":" + handle(foreground);
    out += ",\"active\":" + handle(gui.hwndActive);
    out += ",\"focus\":" + handle(gui.hwndFocus);
    out += ",\"tray\":" + handle(tray);
    out += ",\"tray_visible\":" + std::string(tray && IsWindowVisible(tray) ? "true" : "false");
    out += ",\"windows\":[";
    bool firstTop = true;
    for (HWND top : tops) {
        std::string entry = describe(top);
        DWORD pid = 0;
        GetWindowThreadProcessId(top, &pid);
        entry.pop_back();
        entry += ",\"image\":" + quoted(imageName(pid));
        entry += ",\"children\":[";
        std::vector<HWND> children;
        EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&children));
        for (size_t i = 0; i < children.size(); ++i)
            entry += (i ? "," : "") + describe(children[i]);
        entry += "]}";
        out += (firstTop ? "" : ",") + entry;
        firstTop = false;
    }
    out += "]}\n";
    return {0, out};
}

Result terminate(const std::string &pidText)
{
    char *end = nullptr;
    unsigned long pid = std::strtoul(pidText.c_str(), &end, 10);
    if (pidText.empty() || *end || pid == 0)
        return {2, "not a process id: " + pidText + "\n"};
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process)
        return {1, "cannot open process " + pidText + " (error " + std::to_string(GetLastError()) + ")\n"};
    BOOL ended = TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    return {ended ? 0 : 1, ""};
}

Result showTaskbar()
{
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!tray)
        return {1, "no taskbar\n"};
    ShowWindow(tray, SW_SHOW);
    return {0, ""};
}

HWND windowFrom(const std::string &text)
{
    char *end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end || !IsWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value))))
        return nullptr;
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
}

Result minimize(const std::string &text)
{
    HWND window = windowFrom(text);
    if (!window)
        return {2, "not a window: " + text + "\n"};
    ShowWindow(window, SW_MINIMIZE);
    return {0, ""};
}

Result raise(const std::string &text)
{
    HWND window = windowFrom(text);
    if (!window)
        return {2, "not a window: " + text + "\n"};
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    return {0, ""};
}

Result run(const std::vector<std::string> &words)
{
    if (words.size() == 1 && words[0] == "windows")
        return windows();
    if (words.size() == 2 && words[0] == "terminate")
        return terminate(words[1]);
    if (words.size() == 1 && words[0] == "show-taskbar")
        return showTaskbar();
    if (words.size() == 2 && words[0] == "minimize")
        return minimize(words[1]);
    if (words.size() == 2 && words[0] == "raise")
        return raise(words[1]);
    return {2, "usage: probe windows | probe terminate PID | probe show-taskbar | probe minimize HWND | "
               "probe raise HWND | probe serve DIR\n"};
}

std::wstring wide(const std::string &text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Answers requests from files, so that a test pays for starting a Windows
// process once per desktop rather than once per look.  The caller renames a
// complete "request" file into DIR ("ID COMMAND ARGS..."); the answer appears
// as "response", renamed into place only when complete: a line "ID CODE",
// then the command's output.
int serve(const std::string &dir)
{
    const std::wstring folder = wide(dir) + L"\\";
    const std::wstring request = folder + L"request", part = folder + L"response.part",
                       response = folder + L"response";
    for (;;) {
        HANDLE in = CreateFileW(request.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) {
            Sleep(10);
            continue;
        }
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0 && text.size() < 65536)
            text.append(buffer, got);
        CloseHandle(in);
        DeleteFileW(request.c_str());

        std::vector<std::string> words;
        size_t at = 0;
        while (at < text.size()) {
            size_t next = text.find_first_of(" \r\n", at);
            if (next == std::string::npos)
                next = text.size();
            if (next > at)
                words.push_back(text.substr(at, next - at));
            at = next + 1;
        }
        if (words.empty())
            continue;
        std::string id = words.front();
        words.erase(words.begin());
        Result result = run(words);
        std::string answer = id + " " + std::to_string(result.code) + "\n" + result.output;
        HANDLE out = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            continue;
        DWORD written = 0;
        WriteFile(out, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
        CloseHandle(out);
        MoveFileExW(part.c_str(), response.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
}

} // namespace

int main(int argc, char **argv)
{
    SetProcessDPIAware();
    if (argc == 3 && std::string(argv[1]) == "serve")
        return serve(argv[2]);
    Result result = run(std::vector<std::string>(argv + 1, argv + argc));
    std::fwrite(result.output.data(), 1, result.output.size(), result.code ? stderr : stdout);
    return result.code;
}
