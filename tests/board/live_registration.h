#pragma once
// A port directory entry as a running virtual board keeps it: the link
// COMn -> target and COMn.lock, locked and naming the target, for as long as
// this object lives.
#include <fcntl.h>
#include <unistd.h>

#include <string>

class LiveRegistration {
public:
    // lockNames: what the lock file names (normally the target itself).
    LiveRegistration(const std::string& entry, const std::string& target, std::string lockNames = {}) {
        if (lockNames.empty()) lockNames = target;
        if (symlink(target.c_str(), entry.c_str()) != 0) return;
        fd_ = open((entry + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd_ < 0 || fcntl(fd_, F_OFD_SETLK, &lock) != 0 ||
            write(fd_, lockNames.data(), lockNames.size()) != static_cast<ssize_t>(lockNames.size()))
            Die();
    }
    ~LiveRegistration() { Die(); }
    LiveRegistration(const LiveRegistration&) = delete;
    LiveRegistration& operator=(const LiveRegistration&) = delete;

    bool Holding() const { return fd_ >= 0; }
    // The board is gone; its entry stays behind.
    void Die() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};
