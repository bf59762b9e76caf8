// Diagnosis on Windows: the device namespace, the system's list of serial
// devices and its words for the error. Windows does not tell which program
// holds a port.
#include <windows.h>

#include "board/port_diagnosis.h"
#include "board/port/net_line.h"
#include "board/network_ports.h"
#include "board/port/port_names_win32.h"
#include "res/translation.h"
#include "res/wide_text.h"

namespace {

// In the user's language: the ANSI version would hand out code page 932 on
// Japanese Windows.
std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n != 0 && text != nullptr ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
    if (text != nullptr) LocalFree(text);
    // The end of a sentence, in English or Japanese ("。"), goes: the
    // callers put the message inside one of their own.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view end : {"\n", "\r", " ", ".", "\u3002"}) {
            if (message.ends_with(end)) {
                message.erase(message.size() - end.size());
                trimmed = true;
            }
        }
    }
    return message.empty() ? "error " + std::to_string(error) : message + " (error " + std::to_string(error) + ")";
}

}  // namespace

PortDiagnosis DiagnosePort(std::string_view name, int openError) {
    std::string namesProblem;
    const std::string mapped = NetPortTarget(name, &namesProblem);
    if (const auto net = ParseNetPortName(mapped)) return DiagnoseNetPort(name, mapped, *net, openError);
    PortDiagnosis d;
    d.name = std::string(name);
    d.resolved = Win32PortPath(name);
    char target[1024];
    if (QueryDosDeviceA(d.name.c_str(), target, sizeof target) != 0) d.device = target;
    const std::vector<SerialCommEntry> known = SerialCommPorts();
    for (const SerialCommEntry& entry : known) {
        if (entry.port == d.name && d.device.empty()) d.device = entry.device;
    }
    d.exists = !d.device.empty();
    d.mayOpen = d.exists;
    if (d.exists) d.latency = LookAtLatency(d.name);

    d.error = openError != 0 ? openError : d.exists ? 0 : ERROR_FILE_NOT_FOUND;
    if (d.error != 0) d.reason = SystemMessage(static_cast<DWORD>(d.error));
    switch (PortFailureOf(d.error)) {
        case PortFailure::Missing:
            d.exists = false;
            for (const SerialCommEntry& entry : known) d.available.push_back(entry.port);
            d.fix = Tr("plug the adapter in and choose its COM port from the list");
            d.advice = TrFormat("{0} does not exist. Plug the adapter in and choose its COM port from the list.",
                                {d.name});
            break;
        case PortFailure::Busy:
            d.busy = true;
            d.fix = Tr("another program has the port open: close it (Windows does not say which)");
            d.advice = TrFormat("{0} is in use by another program. Close it or choose another port.", {d.name});
            break;
        default: break;
    }
    if (d.advice.empty() && d.error != 0) d.advice = TrFormat("{0}: {1}.", {d.name, d.reason});
    NoteUnreadPortNames(d, namesProblem);
    return d;
}

std::string SystemErrorReason(int error) { return error != 0 ? SystemMessage(static_cast<DWORD>(error)) : std::string(); }

void WriteDiagnosticLine(const std::string& line) {
    const std::string text = line + "\r\n";
    OutputDebugStringW(WideFromUtf8(text).c_str());
    // A console shows it in Unicode; a file or pipe gets UTF-8.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE && !WriteConsoleText(err, text)) {
        DWORD written = 0;
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}
