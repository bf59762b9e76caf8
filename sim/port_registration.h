#pragma once
// The pty's entry in the per-user port directory, as the program resolves
// "COMn" (board/port/port_names_posix.h): the link COMn -> pty and COMn.lock,
// locked for as long as this object (and so the process) lives.
#include <optional>
#include <string>

namespace sim {

class PortRegistration {
public:
    // Registers target as COMn in UserPortDirectory(), creating the directory
    // 0700 when absent. n == 0 takes the first free one of COM1 to COM9, the
    // names the program always offers. An entry is free when it is absent or
    // stale (its board is gone); a live registration or the user's own
    // mapping is never replaced.
    static std::optional<PortRegistration> Claim(int n, const std::string& target, std::string* error);

    PortRegistration(PortRegistration&& other) noexcept;
    PortRegistration& operator=(PortRegistration&& other) noexcept;
    PortRegistration(const PortRegistration&) = delete;
    PortRegistration& operator=(const PortRegistration&) = delete;
    ~PortRegistration();  // removes the entry if it still points at the target

    // Points the entry at target (a fresh pty, or kUnpluggedTarget while the
    // line is unplugged), keeping the name. False, with the reason in *error,
    // when the directory refuses (the entry is then left stale), or when the
    // entry points elsewhere now: that one is left alone, and the name given up.
    bool PointAt(const std::string& target, std::string* error);

    const std::string& Name() const { return name_; }    // "COMn"
    const std::string& Entry() const { return entry_; }  // the link's path

private:
    PortRegistration(std::string name, std::string entry, std::string target, int lockFd);
    void Release();

    std::string name_, entry_, target_;
    int lockFd_ = -1;
};

}  // namespace sim
